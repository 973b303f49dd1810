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

// A file that replaces path is written beside it and renamed over it when whole. Its name is one
// only this program makes: "." + path's name + ".tevrin-tmp-" + six letters or digits, created
// exclusively (mkstemp), readable and writable by the owner only. A write killed before the
// rename leaves that file behind: the next write of the same path removes it first.
//
// Removes what earlier writes of path left, then creates the temporary: its descriptor (close on
// exec) and, in *temporary, its path; -1 with errno set when it cannot be created.
int CreateTemporaryBeside(const std::string& path, std::string* temporary);
// Removes the temporaries of path's folder that writes of path left: regular files of this user
// with exactly that form of name only, never what a link names, never any other file.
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
