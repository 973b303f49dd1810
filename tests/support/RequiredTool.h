#pragma once
// Oracle tests need real tools (binutils, gdb, srecord) and data files (the kernel image). On a
// developer's machine a missing one skips the test; in CI (CI=true) it fails the test, so that a
// missing install step cannot hide behind a green run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool IsContinuousIntegration()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

#define TEVRIN_SKIP_WITHOUT(reason)                                                                          \
    do {                                                                                                     \
        if (IsContinuousIntegration()) {                                                                     \
            FAIL() << reason << " (every oracle is required in CI)";                                         \
        } else {                                                                                             \
            GTEST_SKIP() << reason;                                                                          \
        }                                                                                                    \
    } while (0)
