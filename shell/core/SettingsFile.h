#pragma once
// The settings file (".tvi") and the session files (".tvs"): binary images of the whole profile.
//
// Records, each starting with a tag byte: 0 begin sub-key {name length 1..255, name, the
// sub-key's records, tag 1}; 1 end of sub-key; 2 value {name length 0..255, name, type byte,
// data length as a variable-length number, data}; 3 end of file. Within a key all sub-keys come
// first, then all values. The variable-length number is 7-bit groups, least significant first,
// each with bit 7 set, then always a final 00 byte.

#include "shell/core/ProfileStore.h"

#include <cstdint>
#include <string>
#include <vector>

void WriteVarLength(std::vector<uint8_t>* out, uint32_t value);

// The file image of a profile tree. Throws CError 3 for a name or value the format cannot hold.
std::vector<uint8_t> SerializeProfile(const SProfileKey& root);
// The profile tree of a file image. The whole image must be one profile: every record well
// formed, every sub-key closed by its tag 1, the profile key by the final tag 3, and nothing after
// it. Throws CError 5 for anything else (a record cut short, a value longer than 2048 bytes, an
// unknown tag, a missing closing tag, bytes after the end: a file that is not a settings or
// session file), CError 3 for a key the profile cannot hold.
SProfileKey ParseProfile(const uint8_t* data, size_t size);

// Writes the application's profile to the file, then empties the profile. The file is written
// beside its final name and renamed over it, readable by the owner only, so a failed save leaves
// any previous file whole; the profile is then kept. Errors are shown, never raised; true when
// the file was written.
bool SaveSettingsFile(const std::string& path);
// The profile tree of a settings or session file, read whole. False when the file cannot be opened;
// CError for one that cannot be read whole or is no profile (see ParseProfile).
bool ReadProfileFile(const std::string& path, SProfileKey* root);
// Start-up's read of the settings file into the application's profile. A file that is there but
// cannot be read whole (cut short, a value too long, keys nested too deep, no read permission) is
// never written over: it is renamed aside to path + ".unreadable" (".unreadable.2", ".3" ... when
// that name is taken; no file is ever replaced), the error box names where it was kept, and the
// profile stays as it was, so the program goes on with its defaults and the exit writes a new
// file at path. False when something at path could not be read and could not be moved aside
// either: the settings file must then not be written at exit.
bool LoadSettingsFileAtStart(const std::string& path);
// Replaces the application's profile by the file's contents. A file that cannot be opened
// changes nothing and shows nothing; a file that cannot be read whole shows the error and keeps
// the profile as it was. True when the profile was replaced.
bool LoadSettingsFile(const std::string& path);
