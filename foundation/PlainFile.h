#pragma once
// Unbuffered-by-design wrappers of a C stream: the line files, the memory load and save files and the
// settings file are read and written through CPlainFile; binary block images through CBinaryFile,
// which adds 32-bit values stored most significant byte first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Opens a regular file for binary reading. Anything else (a folder, a named pipe, a device) is
// refused without waiting for a writer and without reading from it: null with errno set.
std::FILE* OpenRegularFileForReading(const char* path);

// A file that replaces path is written beside it as path + "." + six letters or digits (mkstemp)
// and renamed over it when whole. A write killed before the rename leaves that file behind; this
// removes those of path's folder: regular files of this user only, never what a link names.
void RemoveLeftoverTemporaries(const std::string& path);

class CPlainFile {
public:
    CPlainFile() = default;
    ~CPlainFile() { Close(); }
    CPlainFile(const CPlainFile&) = delete;
    CPlainFile& operator=(const CPlainFile&) = delete;

    // Opens for binary writing ("wb", the file is created or emptied) or reading ("rb", regular
    // files only); a file that was open is closed first.
    bool Open(const char* path, bool write);
    // False when the last buffered bytes could not be written out.
    bool Close();
    bool IsOpen() const { return file != nullptr; }

    // The file's size in bytes; the position is set back to the start. -1 when it cannot be taken.
    int64_t GetSize();
    int64_t Tell() const;
    // Reads one line, line end included, NUL-terminated, at most size - 1 characters (a longer line
    // comes in pieces). False at the end of the file or on an error.
    bool ReadLine(char* buffer, int size);
    // True only when all count bytes were read or written.
    bool Read(void* buffer, size_t count);
    bool Write(const void* buffer, size_t count);

protected:
    FILE* file = nullptr;
};

class CBinaryFile : public CPlainFile {
public:
    // A 32-bit value, most significant byte first; false when fewer than 4 bytes remain.
    bool ReadLong(uint32_t& value);
    bool WriteLong(uint32_t value);
};
