#pragma once
// The compiler family of a compilation unit, taken from its DW_AT_producer text. It selects the
// location-list entry format, the call-frame handler table and the DWARF register numbering.

#include <cstring>

enum ProducerClass : int { PRODUCER_GNU = 0, PRODUCER_HITACHI = 1, PRODUCER_OTHER = 2 };

// "GNU" anywhere in the text gives GNU; then "hitachi", "Hitachi" or "HITACHI"; else other. The
// comparison is case-sensitive and the first match in that order wins.
inline ProducerClass ClassifyProducer(const char* producer)
{
    if (!producer)
        return PRODUCER_OTHER;
    if (std::strstr(producer, "GNU"))
        return PRODUCER_GNU;
    if (std::strstr(producer, "hitachi") || std::strstr(producer, "Hitachi") ||
        std::strstr(producer, "HITACHI"))
        return PRODUCER_HITACHI;
    return PRODUCER_OTHER;
}
