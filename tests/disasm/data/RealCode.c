/* Ordinary C code for the disassembler's comparison with objdump: loops,
   a jump table, calls, 64-bit and floating-point arithmetic, bit fields. */
#include <stdint.h>

/* Gathers small functions that depend little on each other: only Poll calls another one here,
   Describe, and hands its text to the external Report. SumRecords walks a linked list of Record
   until a null next. The remaining functions work on their arguments alone. */
struct Record {
  uint8_t kind;
  uint16_t flags : 5;
  uint16_t count : 11;
  int32_t values[8];
  struct Record* next;
};

extern int Report(const char* text, int value);
extern volatile uint32_t* const controlRegister;

static const char* const kNames[] = {"zero", "one", "two", "three", "four", "five", "six"};

int SumRecords(const struct Record* record) {
  int total = 0;
  for (; record; record = record->next) {
    /* The extra bound of 8 protects values, because the 11-bit count can hold up to 2047. */
    for (int i = 0; i < record->count && i < 8; ++i) total += record->values[i] * (i + 1);
    if (record->flags & 4) total ^= record->kind << 3;
  }
  return total;
}

const char* Describe(int kind) {
  switch (kind) {
    case 0: return kNames[0];
    case 1: return kNames[1];
    case 2: return kNames[2];
    case 3: return kNames[3];
    case 4: return kNames[4];
    case 5: return kNames[5];
    case 6: return kNames[6];
    case 9: return "nine";
    default: return "many";
  }
}

int64_t Scale(int64_t value, int32_t factor, uint32_t divisor) {
  /* The multiplication is done in 64 bits, since factor widens to value's type. Scale(100, 4, 5)
     gives 400, then 80, then 10 after the shift. */
  int64_t product = value * factor;
  if (divisor) product /= divisor;
  return product >> 3;
}

uint32_t Checksum(const uint8_t* data, unsigned length) {
  uint32_t sum = 0xFFFFFFFFu;
  while (length--) {
    sum ^= *data++;
    /* -(sum & 1) is all ones when the low bit is set and zero otherwise, so the constant is
       applied without a branch. */
    for (int bit = 0; bit < 8; ++bit) sum = (sum >> 1) ^ (0xEDB88320u & -(sum & 1));
  }
  return ~sum;
}

double Average(const float* samples, int count) {
  double total = 0.0;
  for (int i = 0; i < count; ++i) total += samples[i] * 0.5f;
  return count ? total / count : 0.0;
}

void Poll(int limit) {
  for (int i = 0; i < limit; ++i) {
    if (*controlRegister & 0x80u) {
      *controlRegister = (uint32_t)i << 16;
      Report(Describe(i % 10), i);
    }
  }
}
