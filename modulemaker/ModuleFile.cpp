#include "modulemaker/ModuleFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/Numbers.h"
#include "foundation/PlainFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// How often the long copies look at the stop request.
constexpr uint32_t kStopCheckInterval = 64 * 1024;
// No valid S-record line is longer: "S", type, 255 bytes as hex digits and a line end.
constexpr size_t kMaxSRecordLineLength = 1024;

struct _SInputFile {
    FILE* file = nullptr;
    explicit _SInputFile(const std::string& path)
        : file(path.empty() ? nullptr : OpenRegularFileForReading(path.c_str()))
    {
    }
    ~_SInputFile()
    {
        if (file)
            std::fclose(file);
    }
    _SInputFile(const _SInputFile&) = delete;
    _SInputFile& operator=(const _SInputFile&) = delete;

    // The file's size; the position is set back to the start. -1 when it cannot be taken.
    int64_t Size()
    {
        if (std::fseek(file, 0, SEEK_END) != 0)
            return -1;
        const long size = std::ftell(file);
        if (std::fseek(file, 0, SEEK_SET) != 0)
            return -1;
        return size;
    }
};

// Appends the characters' low bytes: the CPU text is written one byte per character. UTF-8 is
// decoded; a byte that does not start a valid sequence stands for itself.
std::string LowBytesOfCharacters(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 6      ? 2
            : (lead >> 4) == 14     ? 3
            : (lead >> 3) == 30     ? 4
                                    : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(static_cast<char>(code & 0xFF));
        i += length;
    }
    return out;
}

void AppendWord(std::string& out, uint32_t value)
{
    uint8_t bytes[4];
    EncodeBigEndian32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Two hexadecimal digits at text[at], or -1.
int HexByte(const std::string& text, size_t at)
{
    if (at + 2 > text.size())
        return -1;
    const int high = HexDigitValue(text[at]);
    const int low = HexDigitValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Posts a progress value only when it differs from the last one posted.
class _CProgressPoster {
public:
    explicit _CProgressPoster(IModuleMakeReport& report) : m_report(report) { }
    void Post(int percent)
    {
        if (percent != m_last) {
            m_last = percent;
            m_report.OnMakeProgress(percent);
        }
    }
    // base + done / total x span, whole percent; total 0 counts as done.
    void PostShare(int base, int span, uint64_t done, uint64_t total)
    {
        Post(base + static_cast<int>(total == 0 ? span : done * span / total));
    }

private:
    IModuleMakeReport& m_report;
    int m_last = -1;
};

// One run: the output stream and the three section writers.
class _CModuleFileWriter {
public:
    _CModuleFileWriter(const SModuleSettings& settings, FILE* out, _CProgressPoster& progress,
                       const std::atomic<bool>* stopRequest)
        : m_settings(settings),
          m_out(out),
          m_progress(progress),
          m_stopRequest(stopRequest)
    {
    }

    // Each returns 0 on success, else the failure code.
    int WriteMonitorImageSection();
    int WriteRawFileSection(int which);
    int WriteSRecordSection(int which);

    bool StopRequested() const { return m_stopRequest && m_stopRequest->load(); }
    bool PutWord(uint32_t value)
    {
        uint8_t bytes[4];
        EncodeBigEndian32(bytes, value);
        return std::fwrite(bytes, 1, 4, m_out) == 4;
    }
    // Writes the word at an earlier position and returns to the end.
    bool PatchWord(long position, uint32_t value)
    {
        return std::fseek(m_out, position, SEEK_SET) == 0 && PutWord(value) &&
            std::fseek(m_out, 0, SEEK_END) == 0;
    }

private:
    struct _SBlock {
        uint32_t start = 0;
        std::vector<uint8_t> bytes;
    };
    bool WriteBlock(const _SBlock& block)
    {
        return PutWord(block.start) && PutWord(static_cast<uint32_t>(block.bytes.size())) &&
            std::fwrite(block.bytes.data(), 1, block.bytes.size(), m_out) == block.bytes.size();
    }

    const SModuleSettings& m_settings;
    FILE* m_out;
    _CProgressPoster& m_progress;
    const std::atomic<bool>* m_stopRequest;
};

int _CModuleFileWriter::WriteMonitorImageSection()
{
    _SInputFile input(m_settings.monitorImagePath);
    if (!input.file)
        return kModuleMakeMonitorImage;
    const int64_t size = input.Size();
    const long sectionPosition = std::ftell(m_out);
    if (size < 0 || sectionPosition < 0)
        return kModuleMakeMonitorImage;
    if (!PutWord(0) || !PutWord(0) || !PutWord(0))
        return kModuleMakeOutputFile;

    uint64_t consumed = 0;
    uint32_t loadAddress = 0;
    uint64_t running = 0;  // the next address the image holds; 64 bits so the top of memory cannot wrap
    uint32_t imageBytes = 0;
    bool first = true;
    while (consumed < static_cast<uint64_t>(size)) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, input.file) != 8)
            return kModuleMakeMonitorImage;  // a truncated record head
        const uint32_t address = DecodeBigEndian32(head);
        const uint32_t length = DecodeBigEndian32(head + 4);
        consumed += 8;
        if (length > static_cast<uint64_t>(size) - consumed)
            return kModuleMakeMonitorImage;  // the record's bytes run past the end of the file
        if (first) {
            loadAddress = address;
            running = address;
            first = false;
        } else if (address < running) {
            return kModuleMakeMonitorImage;  // overlapping or out of order
        }
        if (uint64_t{address} + length > 0x100000000ull)
            return kModuleMakeMonitorImage;  // runs past the top of the address space
        if (uint64_t{imageBytes} + (address - running) + length > kMaxMonitorImageBytes)
            return kModuleMakeMonitorImage;
        for (; running < address; ++running, ++imageBytes) {
            if (std::fputc(0xFF, m_out) == EOF)
                return kModuleMakeOutputFile;
            if (imageBytes % kStopCheckInterval == 0 && StopRequested())
                return kModuleMakeOutputFile;
        }
        for (uint32_t i = 0; i < length; ++i, ++running, ++imageBytes) {
            const int byte = std::fgetc(input.file);
            if (byte == EOF)
                return kModuleMakeMonitorImage;
            if (std::fputc(byte, m_out) == EOF)
                return kModuleMakeOutputFile;
            if (imageBytes % kStopCheckInterval == 0 && StopRequested())
                return kModuleMakeOutputFile;
        }
        consumed += length;
        m_progress.PostShare(0, 40, consumed, static_cast<uint64_t>(size));
        if (StopRequested())
            return kModuleMakeOutputFile;
    }
    if (!PatchWord(sectionPosition, 8 + imageBytes) || !PatchWord(sectionPosition + 4, loadAddress) ||
        !PatchWord(sectionPosition + 8, imageBytes))
        return kModuleMakeOutputFile;
    m_progress.Post(40);
    return 0;
}

int _CModuleFileWriter::WriteRawFileSection(int which)
{
    const bool present = which == 1 ? m_settings.commandFile1Present : m_settings.commandFile2Present;
    if (!present)
        return PutWord(0) ? 0 : kModuleMakeOutputFile;
    _SInputFile input(which == 1 ? m_settings.commandFile1Path : m_settings.commandFile2Path);
    if (!input.file)
        return kModuleMakeCommandFile;
    const int64_t size = input.Size();
    if (size < 0 || size > 0xFFFFFFFFll)
        return kModuleMakeCommandFile;
    if (!PutWord(static_cast<uint32_t>(size)))
        return kModuleMakeOutputFile;
    for (int64_t copied = 0; copied < size;) {
        const int byte = std::fgetc(input.file);
        if (byte == EOF)
            return kModuleMakeCommandFile;  // the file shrank under us
        if (std::fputc(byte, m_out) == EOF)
            return kModuleMakeOutputFile;
        ++copied;
        m_progress.PostShare(40, 10, static_cast<uint64_t>(copied), static_cast<uint64_t>(size));
        if (copied % kStopCheckInterval == 0 && StopRequested())
            return kModuleMakeOutputFile;
    }
    m_progress.Post(50);
    return 0;
}

int _CModuleFileWriter::WriteSRecordSection(int which)
{
    if (which == 2 && !m_settings.programImage2Present)
        return PutWord(0) ? 0 : kModuleMakeOutputFile;
    _SInputFile input(which == 1 ? m_settings.programImage1Path : m_settings.programImage2Path);
    if (!input.file)
        return kModuleMakeProgramImage;
    const int64_t inputLength = input.Size();
    const long sectionPosition = std::ftell(m_out);
    if (inputLength < 0 || sectionPosition < 0)
        return kModuleMakeProgramImage;
    if (!PutWord(0))
        return kModuleMakeOutputFile;

    _SBlock block;
    bool blockOpen = false;
    bool terminated = false;
    uint64_t inputPosition = 0;
    std::string line;
    while (!terminated) {
        if (StopRequested())
            return kModuleMakeOutputFile;
        // One line without its line end.
        line.clear();
        int c;
        bool tooLong = false;
        while ((c = std::fgetc(input.file)) != EOF) {
            ++inputPosition;
            if (c == '\n')
                break;
            if (line.size() < kMaxSRecordLineLength)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        if (c == EOF && line.empty())
            break;  // the file ended before the termination record
        if (line.empty() || line[0] != 'S')
            break;  // text that is no S-record ends the reading
        if (tooLong)
            return kModuleMakeProgramImage;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const char type = line.size() > 1 ? line[1] : '\0';
        if (type == '7' || type == '8' || type == '9') {
            terminated = true;
            break;
        }
        if (type != '1' && type != '2' && type != '3')
            continue;  // header, count and unknown records carry nothing of the image

        const int addressBytes = type - '0' + 1;
        const int count = HexByte(line, 2);
        if (count < addressBytes + 1 || line.size() < 4 + 2 * static_cast<size_t>(count))
            return kModuleMakeProgramImage;
        uint32_t address = 0;
        for (int i = 0; i < addressBytes; ++i) {
            const int byte = HexByte(line, 4 + 2 * i);
            if (byte < 0)
                return kModuleMakeProgramImage;
            address = (address << 8) | static_cast<uint32_t>(byte);
        }
        const int dataBytes = count - addressBytes - 1;
        if (uint64_t{address} + static_cast<uint64_t>(dataBytes) > 0x100000000ull)
            return kModuleMakeProgramImage;

        if (blockOpen &&
            (uint64_t{address} != block.start + block.bytes.size() ||
             block.bytes.size() + dataBytes > kMaxProgramBlockBytes)) {
            if (!WriteBlock(block))
                return kModuleMakeOutputFile;
            blockOpen = false;
        }
        if (!blockOpen) {
            block.start = address;
            block.bytes.clear();
            blockOpen = true;
            m_progress.PostShare(50, 50, inputPosition, static_cast<uint64_t>(inputLength));
        }
        const size_t dataAt = 4 + 2 * static_cast<size_t>(addressBytes);
        for (int i = 0; i < dataBytes; ++i) {
            const int byte = HexByte(line, dataAt + 2 * static_cast<size_t>(i));
            if (byte < 0)
                return kModuleMakeProgramImage;
            block.bytes.push_back(static_cast<uint8_t>(byte));
        }
    }
    if (!terminated)
        return kModuleMakeProgramImage;
    if (blockOpen && !WriteBlock(block))
        return kModuleMakeOutputFile;
    const long end = std::ftell(m_out);
    if (end < 0 || !PatchWord(sectionPosition, static_cast<uint32_t>(end - sectionPosition - 4)))
        return kModuleMakeOutputFile;
    return 0;
}

}  // namespace

std::string BuildModuleFileHeader(const SModuleSettings& settings)
{
    const std::string cpuText = LowBytesOfCharacters(settings.cpuText);
    const auto n = static_cast<uint32_t>(cpuText.size());
    std::string header;
    AppendWord(header, 68 + n);
    AppendWord(header, settings.bootOptions);
    for (uint32_t word : settings.cpuId)
        AppendWord(header, word);
    AppendWord(header, settings.breakKind);
    AppendWord(header, settings.byteOrder);
    AppendWord(header, settings.jtagClock);
    AppendWord(header, settings.systemClock);
    AppendWord(header, settings.pllMultiplier);
    AppendWord(header, settings.keyCodePresent);
    AppendWord(header, static_cast<uint32_t>(settings.keyCode >> 32));
    AppendWord(header, static_cast<uint32_t>(settings.keyCode));
    AppendWord(header, settings.twoCores ? 1 : 0);
    AppendWord(header, settings.commandFile1Present ? 1 : 0);
    AppendWord(header, settings.commandFile2Present ? 1 : 0);
    AppendWord(header, settings.programImage2Present ? 1 : 0);
    AppendWord(header, n);
    header += cpuText;
    return header;
}

bool IsUsableOutputPath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.back() == '/')
        return false;
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.find_first_not_of(" \t") != std::string::npos && name != "." && name != "..";
}

namespace {

// The module file is written beside its destination and renamed over it only when whole: a run
// that fails, is stopped or killed leaves the previous file as it was, and a link at the path is
// replaced rather than its target written. Created readable by the owner only (it holds the
// target's key code), unless it replaces a file whose mode it then takes.
class _CReplacingOutput {
public:
    explicit _CReplacingOutput(const std::string& path) : m_path(path)
    {
        // Only a file (or a link, which is replaced itself) is replaced: never a device, a
        // folder or a pipe at the path.
        struct stat present { };
        if (::lstat(path.c_str(), &present) == 0 && !S_ISREG(present.st_mode) && !S_ISLNK(present.st_mode))
            return;
        const int descriptor = CreateTemporaryBeside(path, &m_temporary);
        if (descriptor < 0)
            return;
        struct stat existing { };
        if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(descriptor, existing.st_mode & 07777);
        file = ::fdopen(descriptor, "wb");
        if (!file) {
            ::close(descriptor);
            ::unlink(m_temporary.c_str());
        }
    }
    ~_CReplacingOutput()
    {
        if (file) {
            std::fclose(file);
            ::unlink(m_temporary.c_str());
        }
    }
    // False (and nothing replaced) unless every byte reached the disk and the rename took place.
    bool Commit()
    {
        std::FILE* written = file;
        file = nullptr;
        const bool synced =
            std::fflush(written) == 0 && !std::ferror(written) && ::fsync(fileno(written)) == 0;
        if (std::fclose(written) != 0 || !synced || std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            ::unlink(m_temporary.c_str());
            return false;
        }
        return true;
    }

    std::FILE* file = nullptr;

private:
    std::string m_path;
    std::string m_temporary;
};

}  // namespace

bool MakeModuleFile(const SModuleSettings& settings, const std::string& outputPath, IModuleMakeReport& report,
                    const std::atomic<bool>* stopRequest)
{
    _CProgressPoster progress(report);
    progress.Post(0);
    std::optional<_CReplacingOutput> output;
    if (IsUsableOutputPath(outputPath))
        output.emplace(outputPath);
    FILE* out = output ? output->file : nullptr;
    if (!out) {
        report.OnMakeDone(false, kModuleMakeOutputFile);
        return false;
    }
    _CModuleFileWriter writer(settings, out, progress, stopRequest);
    const std::string header = BuildModuleFileHeader(settings);
    int failure =
        std::fwrite(header.data(), 1, header.size(), out) == header.size() ? 0 : kModuleMakeOutputFile;
    if (!failure)
        failure = writer.WriteMonitorImageSection();
    if (!failure)
        failure = writer.WriteRawFileSection(1);
    if (!failure)
        failure = writer.WriteSRecordSection(1);
    if (!failure && settings.twoCores) {
        failure = writer.WriteRawFileSection(2);
        if (!failure)
            failure = writer.WriteSRecordSection(2);
    }
    if (!failure && std::ferror(out))
        failure = kModuleMakeOutputFile;
    if (!failure && !output->Commit())
        failure = kModuleMakeOutputFile;
    if (failure) {
        // The partial file is gone before the dialog hears of the failure; the previous file stays.
        output.reset();
        report.OnMakeDone(false, failure);
        return false;
    }
    report.OnMakeDone(true, 0);
    return true;
}
