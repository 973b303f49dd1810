// libFuzzer target for program loading: each input is a whole program file, read through every
// reader the program loader uses (headers, sections, symbols, abbreviations, units with their
// entries, address ranges, frames) and then through every line program. A load may succeed or end
// with CError 8 or 9; anything else (another code, an escaping exception, a sanitizer report)
// stops the run with the input saved. Built only in the fuzzing build (TEVRIN_FUZZ); see
// run_program_load_fuzz.sh.

#include "ProgramFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    const int code = fixture::LoadAndWalkCode(bytes);
    if (code != 0 && code != ERR_BAD_DATA && code != ERR_NOT_SUPPORTED) {
        std::fprintf(stderr, "program load ended with code %d\n", code);
        std::abort();
    }
    return 0;
}
