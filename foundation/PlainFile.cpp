#include "foundation/PlainFile.h"

#include "foundation/ByteOrder.h"

#include <sys/types.h>

bool CPlainFile::Open(const char* path, bool write)
{
    Close();
    if (!path)
        return false;
    file = std::fopen(path, write ? "wb" : "rb");
    return file != nullptr;
}

bool CPlainFile::Close()
{
    if (!file)
        return true;
    const bool flushed = std::fclose(file) == 0;
    file = nullptr;
    return flushed;
}

int64_t CPlainFile::GetSize()
{
    if (!file || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

int64_t CPlainFile::Tell() const { return file ? ftello(file) : -1; }

bool CPlainFile::ReadLine(char* buffer, int size)
{
    return file && size > 1 && std::fgets(buffer, size, file) != nullptr;
}

bool CPlainFile::Read(void* buffer, size_t count)
{
    return file && std::fread(buffer, 1, count, file) == count;
}

bool CPlainFile::Write(const void* buffer, size_t count)
{
    return file && std::fwrite(buffer, 1, count, file) == count;
}

bool CBinaryFile::ReadLong(uint32_t& value)
{
    uint8_t bytes[4];
    if (!Read(bytes, sizeof bytes))
        return false;
    value = DecodeBigEndian32(bytes);
    return true;
}

bool CBinaryFile::WriteLong(uint32_t value)
{
    uint8_t bytes[4];
    EncodeBigEndian32(bytes, value);
    return Write(bytes, sizeof bytes);
}
