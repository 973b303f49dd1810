// Edited watch values to target stores: the parsers' text forms and ranges, the bit-field range
// test and merge into the bits around the field, the halves of 64-bit values in pairs of places,
// the change notices per location type, and a location with no place to write, which fails
// instead of reporting a store that did not happen.

#include "views/watch/core/WatchStore.h"
#include "support/DecimalCommaLocale.h"
#include "views/watch/core/ValueParsers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Memory as bytes (big-endian) and registers as numbers; every access is journaled.
class CRecordingTarget : public IWatchTarget {
public:
    void AcquireLink() override { ++acquired; }
    void ReleaseLink() override { ++released; }
    // Builds the value from the most significant byte down: bytes 0x12, 0x34 give 0x12 << 8 | 0x34
    // = 0x1234. The map's operator[] creates a zero entry for an address not yet stored, so an
    // unwritten place reads as 0 and even a read leaves an entry behind. Calls made straight from
    // a test are not journaled.
    uint64_t Get(uint32_t address, int size)
    {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | memory[address + static_cast<uint32_t>(i)];
        return v;
    }
    void Put(uint32_t address, int size, uint64_t v)
    {
        // Runs from the last byte to the first, taking the low byte of v each time: Put(0x100, 2,
        // 0x1234) stores 0x34 at 0x101, then 0x12 at 0x100. Bits of v above the given size are
        // dropped.
        for (int i = size - 1; i >= 0; --i, v >>= 8)
            memory[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v);
    }
    // The comma operator logs the access before the value is fetched. The journal tag gives
    // direction and width, so a test can tell a byte access from a long one at the same address.
    uint8_t ReadMemoryByte(uint32_t a) override { return Log("rb", a), static_cast<uint8_t>(Get(a, 1)); }
    uint16_t ReadMemoryWord(uint32_t a) override { return Log("rw", a), static_cast<uint16_t>(Get(a, 2)); }
    uint32_t ReadMemoryLong(uint32_t a) override { return Log("rl", a), static_cast<uint32_t>(Get(a, 4)); }
    uint64_t ReadMemoryQuad(uint32_t a) override { return Log("rq", a), Get(a, 8); }
    void WriteMemoryByte(uint32_t a, uint8_t v) override { Log("wb", a), Put(a, 1, v); }
    void WriteMemoryWord(uint32_t a, uint16_t v) override { Log("ww", a), Put(a, 2, v); }
    void WriteMemoryLong(uint32_t a, uint32_t v) override { Log("wl", a), Put(a, 4, v); }
    // Takes the float's bits, not a float. Its own tag keeps it distinct from WriteMemoryLong,
    // which stores the same four bytes.
    void WriteMemoryFloat(uint32_t a, uint32_t v) override { Log("wf", a), Put(a, 4, v); }
    void WriteMemoryDouble(uint32_t a, uint64_t v) override { Log("wd", a), Put(a, 8, v); }
    void WriteMemoryQuad(uint32_t a, uint64_t v) override { Log("wq", a), Put(a, 8, v); }
    uint32_t ReadRegister(uint32_t i) override { return Log("rr", i), static_cast<uint32_t>(registers[i]); }
    void WriteRegister(uint32_t i, uint32_t v) override { Log("wr", i), registers[i] = v; }
    uint64_t ReadRegister64(uint32_t i) override { return Log("rr64", i), registers64[i]; }
    // The low half comes before the high half in the parameters, the reverse of the order in a
    // register pair.
    void WriteRegister64(uint32_t i, uint32_t low, uint32_t high) override
    {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        Log("wr64", i), registers64[i] = uint64_t{high} << 32 | low;
    }
    void NotifyRegisterWritten(bool is64, int index) override
    {
        notices.push_back(std::string(is64 ? "reg64 " : "reg ") + std::to_string(index));
    }
    void NotifyMemoryWritten(uint32_t address, uint32_t length) override
    {
        notices.push_back("mem " + std::to_string(address) + " " + std::to_string(length));
    }

    void Log(const char* what, uint32_t where)
    {
        // Addresses are journaled in decimal, so an access at 0x200 reads "rb 512"; the notices
        // follow the same rule.
        journal.push_back(std::string(what) + " " + std::to_string(where));
    }

    std::map<uint32_t, uint8_t> memory;
    std::map<uint32_t, uint64_t> registers;
    // Kept apart from the 32-bit registers: a value written through WriteRegister64 does not show
    // up in `registers`.
    std::map<uint32_t, uint64_t> registers64;
    std::vector<std::string> journal;
    std::vector<std::string> notices;
    int acquired = 0, released = 0;
};

// With bitSize left at 0 the whole value is stored. Otherwise bitOffset counts from the most
// significant bit of the storage unit.
SWatchLocation Memory(uint32_t address, uint8_t bitSize = 0, uint8_t bitOffset = 0)
{
    SWatchLocation where;
    where.type = SWatchLocation::TYPE_MEMORY;
    where.first = address;
    where.bitSize = bitSize;
    where.bitOffset = bitOffset;
    return where;
}

SWatchLocation Pair(uint8_t type, uint32_t first, uint32_t second)
{
    SWatchLocation where;
    where.type = type;
    where.first = first;
    where.second = second;
    return where;
}

struct SParseCase {
    const char* text;
    bool accepted;
    // Compared when the text is accepted; the 0 in refused rows is a filler.
    int64_t value;
};

TEST(ValueParsers, SignedAndUnsignedTextForms)
{
    // A decimal must lie within the signed range, while hex is taken as a bit pattern of the
    // type's width, so 0x80 is -128 but 128 is refused. Blank text means 0. A number may end at a
    // space, point or comma, but not at a letter or a sign.
    const SParseCase int8Cases[] = {
        {"-128", true, -128}, {"127", true, 127},   {"-129", false, 0},  {"128", false, 0},
        {"0x80", true, -128}, {"0xff", true, -1},   {"0x100", false, 0}, {"- 5", true, -5},
        {"12abc", false, 0},  {"12 abc", true, 12}, {"", true, 0},       {"   ", true, 0},
        {"  +7", true, 7},    {"-12.7", true, -12}, {"3,000", true, 3},  {"-", false, 0},
        {"+ ", false, 0},     {"0x", false, 0},     {"x1", false, 0},    {"1-", false, 0},
    };
    for (const SParseCase& c : int8Cases) {
        // No accepted case expects 99, so a parser that returns true without storing a value
        // fails, also for the blank texts that mean 0.
        int8_t v = 99;
        EXPECT_EQ(ParseSignedValue8(v, c.text), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // The unsigned form refuses a sign altogether, even the plus of "+1".
    const SParseCase uint8Cases[] = {{"255", true, 255},  {"256", false, 0}, {"-1", false, 0},
                                     {"0xFF", true, 255}, {"+1", false, 0},  {"", true, 0}};
    for (const SParseCase& c : uint8Cases) {
        uint8_t v = 99;
        EXPECT_EQ(ParseUnsignedValue8(v, c.text), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int16_t s16;
    uint16_t u16;
    int32_t s32;
    int64_t s64;
    EXPECT_TRUE(ParseSignedValue16(s16, "-32768"));
    EXPECT_EQ(s16, -32768);
    EXPECT_FALSE(ParseSignedValue16(s16, "32768"));
    EXPECT_TRUE(ParseSignedValue16(s16, "0xFFFF"));
    EXPECT_EQ(s16, -1);
    // 0x10000 needs 17 bits; 0xFFFF above still fits the 16-bit pattern and gives -1.
    EXPECT_FALSE(ParseSignedValue16(s16, "0x10000"));
    EXPECT_TRUE(ParseUnsignedValue16(u16, "65535"));
    EXPECT_FALSE(ParseUnsignedValue16(u16, "65536"));
    EXPECT_TRUE(ParseSignedValue32(s32, "-2147483648"));
    EXPECT_EQ(s32, INT32_MIN);
    EXPECT_FALSE(ParseSignedValue32(s32, "2147483648"));
    // The magnitude 9223372036854775808 is one more than INT64_MAX, so it is valid with the minus
    // sign and refused without it.
    EXPECT_TRUE(ParseSignedValue64(s64, "-9223372036854775808"));
    EXPECT_EQ(s64, INT64_MIN);
    EXPECT_FALSE(ParseSignedValue64(s64, "9223372036854775808"));
    EXPECT_TRUE(ParseSignedValue64(s64, "0xFFFFFFFFFFFFFFFF"));
    EXPECT_EQ(s64, -1);
}

TEST(ValueParsers, FloatsInTheCLocaleWhateverTheUserLocale)
{
    // With a comma as decimal sign, strtof would stop at the point of "1.5e3" and give 1, so the
    // 1500 below shows that the parser does not follow the user's locale.
    CDecimalCommaLocale comma(LC_NUMERIC);
    float f = -1;
    // Hex is the float's bit pattern, not a number: 0x3F800000 is 1.0f, where the numeric reading
    // would be 1065353216.
    EXPECT_TRUE(ParseFloatValue(f, "0x3F800000"));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(ParseFloatValue(f, "1.5e3"));
    EXPECT_EQ(f, 1500.0f);
    EXPECT_TRUE(ParseFloatValue(f, " -0.25 and more"));
    EXPECT_EQ(f, -0.25f);
    EXPECT_TRUE(ParseFloatValue(f, ""));
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(ParseFloatValue(f, "abc"));
    // 33 bits, one more than a float's pattern holds.
    EXPECT_FALSE(ParseFloatValue(f, "0x1FFFFFFFF"));
    // The mask has the field's width in ones when the value fits and is 0 when it does not. Three
    // signed bits hold -4 to 3, so -4 gives 7 and 4 gives 0.
    EXPECT_EQ(SignedBitFieldMask64(3, static_cast<uint64_t>(-4)), 7u);
    EXPECT_EQ(SignedBitFieldMask64(3, 4), 0u);
    // The full width is an edge case, because shifting a 64-bit one by 64 is undefined.
    EXPECT_EQ(SignedBitFieldMask64(64, 1), ~uint64_t{0});
}

TEST(WatchStore, BitFieldsAreRangeTestedAndMergedIntoTheirStorageUnit)
{
    CRecordingTarget target;
    // A 3-bit signed field at bit offset 5 of a 32-bit unit: bits 26 to 24.
    target.Put(0x100, 4, 0xFFFFFFFF);
    // -1 comes last: its three one bits bring the unit back to all ones, so the check after the
    // loop also shows that the earlier stores left the other 29 bits alone.
    for (const char* text : {"-4", "3", "0", "-1"})
        EXPECT_TRUE(StoreInt32Text(target, Memory(0x100, 3, 5), text)) << text;
    EXPECT_EQ(target.Get(0x100, 4), 0xFFFFFFFFu);
    ASSERT_TRUE(StoreInt32Text(target, Memory(0x100, 3, 5), "2"));
    // 2 is binary 010, which turns the top byte from 1111 1111 into 1111 1010, or 0xFA.
    EXPECT_EQ(target.Get(0x100, 4), 0xFAFFFFFFu);
    target.journal.clear();
    EXPECT_FALSE(StoreInt32Text(target, Memory(0x100, 3, 5), "4"));
    EXPECT_FALSE(StoreInt32Text(target, Memory(0x100, 3, 5), "-5"));
    EXPECT_TRUE(target.journal.empty());  // refused before the container is read

    // A 3-bit unsigned field of an 8-bit unit at offset 0 (the top bits); 7 fits, 8 does not.
    target.Put(0x200, 1, 0x15);
    EXPECT_FALSE(StoreUInt8Text(target, Memory(0x200, 3, 0), "8"));
    ASSERT_TRUE(StoreUInt8Text(target, Memory(0x200, 3, 0), "7"));
    // 0x15 is 0001 0101; setting the top three bits gives 1111 0101, or 0xF5.
    EXPECT_EQ(target.Get(0x200, 1), 0xF5u);
    // The merge is one read and one write of the unit's own width. The refused "8" has added
    // nothing to the journal.
    EXPECT_EQ(target.journal, (std::vector<std::string>{"rb 512", "wb 512"}));

    // A 64-bit field: 40 bits at offset 4.
    target.Put(0x300, 8, 0);
    ASSERT_TRUE(StoreInt64Text(target, Memory(0x300, 40, 4), "-1"));
    // The field covers bits 59 to 20, as 64 - 4 - 40 = 20 bits lie below it.
    EXPECT_EQ(target.Get(0x300, 8), 0x0FFFFFFFFFF00000u);
    // This is 2 to the power 40, one above the largest unsigned 40-bit value.
    EXPECT_FALSE(StoreUInt64Text(target, Memory(0x300, 40, 4), "0x10000000000"));

    // A register-held 16-bit signed value is widened with its sign.
    SWatchLocation r3;
    r3.type = SWatchLocation::TYPE_REGISTER;
    r3.first = 3;
    ASSERT_TRUE(StoreInt16Text(target, r3, "-2"));
    EXPECT_EQ(target.registers[3], 0xFFFFFFFEu);
    // An unsigned value is widened with zeros, which must also clear the upper half left by the
    // signed store before it.
    ASSERT_TRUE(StoreUInt16Text(target, r3, "0xFFFE"));
    EXPECT_EQ(target.registers[3], 0x0000FFFEu);
}

TEST(WatchStore, SixtyFourBitValuesInPairsAndTheirNotices)
{
    CRecordingTarget target;
    DebugValue int64;
    int64.SetInt64(true, uint64_t{0});
    CError error(ERR_NOT_SUPPORTED);

    // High half in the first register, low half in the second; only the first reported, 64-bit.
    EXPECT_EQ(StoreWatchValue(target, int64, Pair(SWatchLocation::TYPE_REGISTER_PAIR, 4, 5),
                              "0x0102030405060708", error),
              EWatchStore::Stored);
    // Both halves are found in the 32-bit registers, so the pair is written as two separate
    // registers although the notice names one 64-bit register.
    EXPECT_EQ(target.registers[4], 0x01020304u);
    EXPECT_EQ(target.registers[5], 0x05060708u);
    EXPECT_EQ(target.notices, (std::vector<std::string>{"reg64 4"}));
    EXPECT_EQ(target.acquired, 1);
    EXPECT_EQ(target.released, 1);

    // A value split between a register and memory gives two notices, in the order of the places,
    // with 4 bytes for the memory half. Plain memory gives one notice of 8 bytes.
    struct {
        SWatchLocation where;
        std::vector<std::string> notices;
    } const cases[] = {
        {Pair(SWatchLocation::TYPE_MEMORY_PAIR, 0x108, 0x100), {"mem 256 8"}},
        {Pair(SWatchLocation::TYPE_REGISTER_THEN_MEMORY, 2, 0x200), {"reg 2", "mem 512 4"}},
        {Pair(SWatchLocation::TYPE_MEMORY_THEN_REGISTER, 0x300, 6), {"mem 768 4", "reg 6"}},
        {Memory(0x400), {"mem 1024 8"}},
    };
    for (const auto& c : cases) {
        target.notices.clear();
        EXPECT_EQ(StoreWatchValue(target, int64, c.where, "-2", error), EWatchStore::Stored);
        EXPECT_EQ(target.notices, c.notices);
        // -2 is 0xFFFFFFFFFFFFFFFE; its halves differ, so a store and a read-back that disagreed
        // on their order would fail here.
        EXPECT_EQ(ReadWatchLocation64(target, c.where), ~uint64_t{1});
    }

    // A double through a register pair: its bits, high half first.
    DebugValue real;
    real.SetDouble(uint64_t{0});
    target.notices.clear();
    EXPECT_EQ(StoreWatchValue(target, real, Pair(SWatchLocation::TYPE_REGISTER_PAIR, 8, 9), "1.0", error),
              EWatchStore::Stored);
    EXPECT_EQ(target.registers[8], 0x3FF00000u);
    EXPECT_EQ(target.registers[9], 0u);

    // A pointer takes the unsigned 32-bit forms; a float its text or bits.
    DebugValue pointer;
    pointer.SetPointer(0);
    // The address is above INT32_MAX, so a decimal-style signed range would not hold it.
    EXPECT_EQ(StoreWatchValue(target, pointer, Memory(0x500), "0x8C001000", error), EWatchStore::Stored);
    EXPECT_EQ(target.Get(0x500, 4), 0x8C001000u);
    EXPECT_EQ(StoreWatchValue(target, pointer, Memory(0x500), "4096", error), EWatchStore::Stored);
    EXPECT_EQ(target.Get(0x500, 4), 4096u);
    DebugValue single;
    single.SetFloat(0);
    EXPECT_EQ(StoreWatchValue(target, single, Memory(0x600), "0x3F800000", error), EWatchStore::Stored);
    EXPECT_EQ(target.Get(0x600, 4), 0x3F800000u);
    EXPECT_EQ(StoreWatchValue(target, single, Memory(0x600), "1.5e3", error), EWatchStore::Stored);
    float f;
    const uint32_t bits = static_cast<uint32_t>(target.Get(0x600, 4));
    // The stored bits are copied into a float, since reading them through a cast pointer would
    // break the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    EXPECT_EQ(f, 1500.0f);

    // Refused texts: nothing written, no notice, the link released.
    target.notices.clear();
    target.journal.clear();
    EXPECT_EQ(StoreWatchValue(target, single, Memory(0x600), "x", error), EWatchStore::Refused);
    EXPECT_TRUE(target.journal.empty());
    EXPECT_TRUE(target.notices.empty());
    // The counts run over all stores of this test, so a refused store must balance its link use as
    // well.
    EXPECT_EQ(target.acquired, target.released);
}

TEST(WatchStore, ALocationWithNothingToWriteFailsInsteadOfReportingAStore)
{
    CRecordingTarget target;
    CError error(ERR_BAD_DATA);
    DebugValue int32;
    int32.SetInt32(true, 0);
    DebugValue single;
    single.SetFloat(0);
    DebugValue int64;
    int64.SetInt64(false, uint64_t{0});
    DebugValue aggregate;
    aggregate.SetAggregate(8);
    DebugValue invalid;
    invalid.SetState(DebugValue::STATE_NOT_IN_SCOPE);
    SWatchLocation none;
    SWatchLocation misaligned;
    misaligned.type = SWatchLocation::TYPE_MISALIGNED;
    // The text "1" used for these cases is a valid number, so the failure comes from the location
    // or the kind of value. A register pair, for one, cannot take a 32-bit integer.
    const struct {
        const DebugValue* value;
        SWatchLocation where;
    } cases[] = {
        {&int32, none},
        {&int32, misaligned},
        {&single, none},
        {&int64, none},
        {&int32, Pair(SWatchLocation::TYPE_REGISTER_PAIR, 1, 2)},
        {&aggregate, Memory(0x100)},
        {&invalid, Memory(0x100)},
    };
    for (const auto& c : cases) {
        target.notices.clear();
        // Reset to a different code on each turn; otherwise the code left by the previous case
        // would satisfy the check below.
        error = CError(ERR_BAD_DATA);
        EXPECT_EQ(StoreWatchValue(target, *c.value, c.where, "1", error), EWatchStore::Failed);
        EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
        EXPECT_TRUE(target.notices.empty());
    }
    // A read through the target would also create an entry, so an empty map shows that memory was
    // neither read nor written.
    EXPECT_TRUE(target.memory.empty());
    EXPECT_TRUE(target.registers.empty());
}

}  // namespace
