#pragma once
// How many times longer a test may take than in the release build: TEVRIN_TEST_TIME_SCALE, which
// the sanitizer test presets set, or 1. A wait or a time-bounded loop meant for the release build
// is multiplied by it.

#include <cstdlib>

inline int TestTimeScale()
{
    const char* text = std::getenv("TEVRIN_TEST_TIME_SCALE");
    const int scale = text ? std::atoi(text) : 1;
    return scale >= 1 && scale <= 100 ? scale : 1;
}
