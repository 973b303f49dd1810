#pragma once
// Path helpers shared by the whole system. Paths read from files may come from the original
// Windows tools and carry backslashes, so both '/' and '\' count as separators wherever a path is
// taken apart, and a drive prefix "X:" is recognised; paths this system builds use '/'.

#include <string>

// Makes the directory the process's current directory; nonzero on success.
int SetWorkingDirectory(const std::string& directory);
// A file or directory exists at the path.
bool FileExists(const char* path);
// The path up to and including its last separator; empty when it has no directory part.
void GetDirectoryPart(std::string& out, const std::string& path);
// The file-name part, inside the same text: after the last '/', '\' or drive colon; the whole text
// when there is none. Callers may write a NUL there to cut the path.
char* FindFileName(char* path);
const char* FindFileName(const char* path);
// The extension's '.' (the last dot of the file name), or the terminating NUL when there is none.
char* FindExtension(char* path);
const char* FindExtension(const char* path);
// Copies the path replacing every '\' by '/' (respectively '/' by '\').
void ToForwardSlashes(std::string& out, const char* path);
void ToBackslashes(std::string& out, const char* path);
// When directory is given: out = directory, plus '/' unless it already ends with '/' or '\' (an
// empty directory gets none, so the name stays relative); then, when name is given, appends it.
// Always true.
bool JoinPath(std::string& out, const char* directory, const char* name);
// The directory to relative to the directory from: "." when they are the same, "./sub" below it,
// "../x" otherwise. False, with out untouched, when no relative path exists (different drives, or
// one path absolute and the other not).
bool MakeRelativePath(std::string& out, const char* from, const char* to);
