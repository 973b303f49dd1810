/*
 * Takes paths apart, rewrites their separators, joins them and works out one directory relative to
 * another. Except for SetWorkingDirectory and FileExists, which ask the system, everything here is
 * pure text work, so links are not resolved and the paths need not exist. FindFileName is the base
 * for GetDirectoryPart and FindExtension, while MakeRelativePath compares the component lists that
 * SplitPath builds.
 */
#include "foundation/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Length of a drive prefix "X:" at the start of the path, else 0.
size_t DrivePrefixLength(const char* path)
{
    // The second character is read only after a letter was found, so an empty path is not read
    // past its NUL. The cast is needed because isalpha is undefined for negative char values.
    return (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') ? 2 : 0;
}

struct SSplitPath {
    // Kept in upper case so that c: and C: compare equal in MakeRelativePath; the components keep
    // their case and must match exactly.
    std::string drive;  // upper-case drive letter with its colon, or empty
    bool absolute = false;
    std::vector<std::string> parts;
};

// Splits a directory path into its components, dropping "." and folding ".." where it can.
SSplitPath SplitPath(const char* path)
{
    SSplitPath split;
    const size_t drive = DrivePrefixLength(path);
    if (drive)
        split.drive = {static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
    const char* p = path + drive;
    // Looked at after the drive, so C:\a is absolute and C:a is not.
    split.absolute = IsPathSeparator(*p);
    while (*p) {
        while (IsPathSeparator(*p))
            ++p;
        const char* begin = p;
        while (*p && !IsPathSeparator(*p))
            ++p;
        const std::string part(begin, p);
        if (part.empty() || part == ".")
            continue;
        // A ".." removes the component before it. With none left it is dropped in an absolute
        // path, as the root has no parent, and kept in a relative one: a/../../b becomes "..",
        // "b".
        if (part == ".." && !split.parts.empty() && split.parts.back() != "..")
            split.parts.pop_back();
        else if (part != ".." || !split.absolute)
            split.parts.push_back(part);
    }
    return split;
}

}  // namespace

int SetWorkingDirectory(const std::string& directory) { return chdir(directory.c_str()) == 0 ? 1 : 0; }

bool FileExists(const char* path)
{
    struct stat status;
    return path && *path && stat(path, &status) == 0;
}

void GetDirectoryPart(std::string& out, const std::string& path)
{
    out.assign(path, 0, static_cast<size_t>(FindFileName(path.c_str()) - path.c_str()));
}

const char* FindFileName(const char* path)
{
    const char* name = path + DrivePrefixLength(path);
    for (const char* p = name; *p; ++p)
        if (IsPathSeparator(*p))
            name = p + 1;
    return name;
}

char* FindFileName(char* path) { return const_cast<char*>(FindFileName(static_cast<const char*>(path))); }

const char* FindExtension(const char* path)
{
    const char* name = FindFileName(path);
    // Searched in the file name only, so a dot in a folder name is not taken for an extension:
    // a.b/c has none.
    const char* dot = std::strrchr(name, '.');
    return dot ? dot : name + std::strlen(name);
}

char* FindExtension(char* path) { return const_cast<char*>(FindExtension(static_cast<const char*>(path))); }

void ToForwardSlashes(std::string& out, const char* path)
{
    out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
}

void ToBackslashes(std::string& out, const char* path)
{
    out = path;
    for (char& c : out)
        if (c == '/')
            c = '\\';
}

bool JoinPath(std::string& out, const char* directory, const char* name)
{
    // Without a directory, out keeps what it held and the name is appended to that.
    if (directory) {
        out = directory;
        if (!out.empty() && !IsPathSeparator(out.back()))
            out += '/';
    }
    if (name)
        out += name;
    return true;
}

bool MakeRelativePath(std::string& out, const char* from, const char* to)
{
    if (!from || !to)
        return false;
    const SSplitPath base = SplitPath(from);
    const SSplitPath target = SplitPath(to);
    if (base.drive != target.drive || base.absolute != target.absolute)
        return false;
    size_t common = 0;
    while (common < base.parts.size() && common < target.parts.size() &&
           base.parts[common] == target.parts[common])
        ++common;
    // A relative base that climbs above its start cannot be walked back down by name.
    for (size_t i = common; i < base.parts.size(); ++i)
        if (base.parts[i] == "..")
            return false;
    std::string relative;
    // With from /a/b/c and to /a/d one component is common: two remain in the base, giving
    // "../..", and the target's rest makes it "../../d".
    if (common == base.parts.size()) {
        relative = ".";
    } else {
        for (size_t i = common; i < base.parts.size(); ++i)
            relative += i == common ? ".." : "/..";
    }
    for (size_t i = common; i < target.parts.size(); ++i)
        relative += "/" + target.parts[i];
    // Stored last, so the failures above leave out untouched and from or to may point into its
    // text.
    out = relative;
    return true;
}
