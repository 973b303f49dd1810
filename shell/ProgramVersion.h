#pragma once
// The running program's version word (major, minor, build, revision, a byte each, most
// significant first), taken from the build.

#include <cstdint>

uint32_t GetProgramVersion();
