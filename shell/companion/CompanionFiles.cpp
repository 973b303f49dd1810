/*
 * Every writer here clears the target name, creates the file anew, writes it whole and removes it
 * again when a later step fails, so that a reader finds a complete file or none.
 * RemoveStaleHandOverFile comes first because the exclusive open refuses a name that still exists.
 */
#include "shell/companion/CompanionFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    // One write may take only part of the data: with 60 of 100 bytes taken, the loop goes on at
    // byte 60 with 40 left. An empty text writes nothing and succeeds.
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool RemoveStaleHandOverFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool WriteHandOverImage(const CProgramChunk& image, const std::string& path)
{
    if (!RemoveStaleHandOverFile(path))
        return false;
    if (image.WriteSRecordFile(path.c_str()))
        return true;
    RemoveStaleHandOverFile(path);
    return false;
}

bool WriteHandOverText(const std::string& text, const std::string& path)
{
    if (!RemoveStaleHandOverFile(path))
        return false;
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    bool written = WriteAll(out, text.data(), text.size());
    // A write error may show only at close, so its result counts too.
    if (close(out) != 0)
        written = false;
    if (!written)
        RemoveStaleHandOverFile(path);
    return written;
}

bool CopyHandOverFile(const std::string& source, const std::string& path)
{
    if (!RemoveStaleHandOverFile(path))
        return false;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // Created here and now: a link planted at the path is not followed.
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = out >= 0;
    char buffer[64 * 1024];
    while (copied) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the source, the one good way out; a negative count is a failed read.
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = WriteAll(out, buffer, static_cast<size_t>(got));
    }
    if (out >= 0 && close(out) != 0)
        copied = false;
    close(in);
    // After a failed open, whatever is at the path was not made here and stays.
    if (!copied && out >= 0)
        RemoveStaleHandOverFile(path);
    return copied;
}
