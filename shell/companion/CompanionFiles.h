#pragma once
// The hand-over files of the companion programs, written fresh on every start into the user's
// private hand-over folder: a file left by an earlier run is removed before the new one is
// written, so that a failed write never leaves the old content behind for the program to take.
// Toolkit-free.

#include "foundation/ProgramChunk.h"

#include <string>

// The flash writer's files.
constexpr const char* kFlashWriterImageName = "MVtoFW.mot";
constexpr const char* kFlashWriterCommandFileName = "MVtoFW.tvc";
// The module-file maker's files.
constexpr const char* kModuleMakerMonitorName = "MVtoCD.bin";
constexpr const char* kModuleMakerImageName = "MVtoCD.mot";
constexpr const char* kModuleMakerCommandFileName = "MVtoCD.tvc";
constexpr const char* kModuleMakerCommandFile2Name = "MVtoCD2.tvc";
constexpr const char* kModuleMakerImage2Name = "MVtoCD2.mot";
// The target's key code for the module-file maker: 16 hex digits, readable by the owner only, so
// that it is never on a command line other local users can read.
constexpr const char* kModuleMakerKeyCodeName = "MVtoCD.key";

// Removes what an earlier run left at the path; true when nothing is there any more.
bool RemoveStaleHandOverFile(const std::string& path);
// Writes the image as an S-record file (S3 records) at the path, fresh; false when it could not be
// written whole (nothing is left at the path then).
bool WriteHandOverImage(const CProgramChunk& image, const std::string& path);
// Writes the text to the path, fresh and readable by the owner only; false when it could not be
// written whole (nothing is left at the path then).
bool WriteHandOverText(const std::string& text, const std::string& path);
// Copies the source byte for byte to the path, fresh; false when the source cannot be read or the
// copy not written whole (nothing is left at the path then).
bool CopyHandOverFile(const std::string& source, const std::string& path);
