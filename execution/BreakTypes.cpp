// The fifteen break channel types. Each row of BreakChannelTypes is built from small register
// programs; the comments name the rows they serve. "Control" and friends are the channel's own
// registers from its CPU definition line.

#include "execution/BreakTypes.h"

#include "execution/BreakStatus.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"

using SParam = CTargetBreakHard::SParam;

// Bits 7-6 of the 16-bit condition value, indexed by option1.
const uint16_t BreakOption1Bits[4] = {0x00, 0x40, 0x80, 0xC0};
// Bits 5-4, indexed by accessKind; entries 2 and 3 are the ones RefusesOperandAccess turns down.
const uint16_t BreakAccessBits[4] = {0x00, 0x10, 0x20, 0x30};
// Bits 3-2, indexed by cycleKind.
const uint16_t BreakCycleBits[4] = {0x00, 0x04, 0x08, 0x0C};
// Quadword lies outside the two size bits. Type 2 does not use option 1, and its read-back takes
// the size from bits 6 and 1-0, so there bit 6 carries it; types whose bits 7-6 hold option 1 (or
// the fixed 0x40) cannot encode it and break on any size instead (see SizeBits).
const uint16_t BreakSizeBits[5] = {0x00, 0x01, 0x02, 0x03, 0x40};
// Bit 2 of type 2's mask register is the "ASID not compared" bit and the read-back compares bits 3
// and 1-0 only, so the two middle widths use bit 3.
const uint16_t BreakMaskWidthBits[6] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x03};
const uint16_t BreakAccessBits32[4] = {0x0000, 0x0010, 0x0020, 0x0030};
// The 32-bit layout keeps the cycle kind in bits 2-1, one place lower than the 16-bit one, because
// bit 0 is set separately in ConditionValue32.
const uint16_t BreakCycleBits32[4] = {0x0000, 0x0002, 0x0004, 0x0006};
// Bits 14-12, wide enough for all five sizes, so this layout needs no special case for the last
// one.
const uint16_t BreakSizeBits32[5] = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000};

namespace {

// As an address mask it leaves no address bit compared, which makes a channel break anywhere;
// types 5 and 10 also use it as an address at which a channel is parked.
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kControlOff = 0x2000;
constexpr uint32_t kControlOn = 0x2001;
constexpr uint32_t kControlAnyAddress = 0x2003;

// An option's encoding; an index outside the table (never given by the dialog or a checked
// "BreakInfo" string) encodes as "not compared".
template <size_t N> uint32_t Encode(const uint16_t (&table)[N], uint32_t index)
{
    // Every table starts with 0, so an index that is too large gives the same bits as option 0.
    return index < N ? table[index] : 0;
}

// The option index of a register field: its position among the first n table entries, the first
// entry always compared; n (at least 1) when nothing matches.
template <size_t N> uint32_t Decode(const uint16_t (&table)[N], uint32_t field, uint32_t n)
{
    // The count comes from the channel's CPU definition and may exceed the table, so it is cut to
    // the table's size.
    if (n > N)
        n = N;
    uint32_t i = 0;
    // Testing after the first comparison lets a count of 0 still recognise entry 0. With
    // BreakAccessBits, a field of 0x20 and n = 4 the result is 2; with n = 1 only 0x00 is compared
    // and the result is 1, the no-match value.
    do {
        if (field == table[i])
            return i;
        ++i;
    } while (i < n);
    return i;
}

// The form tells how many choices each option has on this support type; Decode uses these counts
// as its limit.
const SBreakForm& FormOf(const _CUserBreak& channel) { return GetSupportType(channel.supportType).form; }

// Option 4 for the types whose condition bits 7-6 are not free.
uint32_t SizeBits(uint32_t operandSize) { return Encode(BreakSizeBits, operandSize) & 0x03; }

// With option1, accessKind and cycleKind at 1 and operandSize at 0 this gives 0x40 | 0x10 | 0x04 =
// 0x54, the value T018Init uses for stepping.
uint32_t ConditionValue(const SParam& c)
{
    return Encode(BreakOption1Bits, c.option1) | Encode(BreakAccessBits, c.accessKind) |
        Encode(BreakCycleBits, c.cycleKind) | SizeBits(c.operandSize);
}

// Bit 0 is set whatever the options are, and option1 has no place here. Access 1, cycle 1 and size
// 2 give 0x10 | 0x02 | 0x2000 | 1 = 0x2013, from which ReadOptions234From32 gets back 1, 1 and 2.
uint32_t ConditionValue32(const SParam& c)
{
    return Encode(BreakSizeBits32, c.operandSize) | Encode(BreakCycleBits32, c.cycleKind) |
        Encode(BreakAccessBits32, c.accessKind) | 1;
}

// Leaves option1 as the caller had it, since only some types keep that option in bits 7-6.
void ReadOptions234(const _CUserBreak& channel, uint32_t value, SParam& c)
{
    const SBreakForm& form = FormOf(channel);
    c.accessKind = Decode(BreakAccessBits, value & 0x30, form.count[3]);
    c.cycleKind = Decode(BreakCycleBits, value & 0x0C, form.count[4]);
    c.operandSize = Decode(BreakSizeBits, value & 0x03, form.count[5]);
}

void ReadOptions234From32(const _CUserBreak& channel, uint32_t value, SParam& c)
{
    const SBreakForm& form = FormOf(channel);
    c.accessKind = Decode(BreakAccessBits32, value & 0x30, form.count[3]);
    c.cycleKind = Decode(BreakCycleBits32, value & 0x06, form.count[4]);
    c.operandSize = Decode(BreakSizeBits32, value & 0x7000, form.count[5]);
}

// The address-only channels: no mask, data or options beyond an instruction-access read.
void ReadAddressOnly(const _CUserBreak& channel, SParam& c)
{
    c.address = ReadMemoryLong(channel.addressRegister);
    c.addressMask = 0;
    c.data = 0;
    c.dataMask = 0;
    // These options are fixed values, not read from the target. They match the 0x54 stepping
    // condition: options 1, 1, 1 and any size.
    c.option1 = 1;
    c.accessKind = 1;
    c.cycleKind = 1;
    c.operandSize = 0;
}

// Fills the CanHold column, so true means the channel accepts the condition. Access kinds 2 and 3
// are refused and the channel search has to place them on another channel.
bool RefusesOperandAccess(const _CUserBreak&, const SParam& c)
{
    return c.accessKind != 2 && c.accessKind != 3;
}
bool HoldsAny(const _CUserBreak&, const SParam&) { return true; }
// Fills a step column for types without stepping, so callers can call through any column without a
// null test.
void Nothing(_CUserBreak&) { }
void NothingAt(_CUserBreak&, uint32_t) { }

bool Status16(_CUserBreak& ch) { return (ReadMemoryWord(ch.statusRegister) & ch.hitMask) != 0; }
bool Status32(_CUserBreak& ch) { return (ReadMemoryLong(ch.statusRegister) & ch.hitMask) != 0; }
// Writes the value that an Init or SetCondition left in the channel record, so one of them has to
// run first. The write itself switches the channel on, and 0 switches it off.
void ConditionOn(_CUserBreak& ch) { WriteMemoryWord(ch.conditionRegister, ch.conditionValue); }
void ConditionOff(_CUserBreak& ch) { WriteMemoryWord(ch.conditionRegister, 0); }
// Changes only this channel's bits and keeps the rest of the register.
void EnableBitsOn(_CUserBreak& ch) { OrMemoryLong(ch.enableRegister, ch.enableBits); }
void EnableBitsOff(_CUserBreak& ch) { AndMemoryLong(ch.enableRegister, ~ch.enableBits); }
void ControlOn(_CUserBreak& ch) { WriteMemoryLong(ch.controlRegister, kControlOn); }
void ControlOff(_CUserBreak& ch) { WriteMemoryLong(ch.controlRegister, kControlOff); }
void EnableFieldTo21(_CUserBreak& ch) { ch.enableBits = 21; }
void SetStepAddressWithEnableBits(_CUserBreak& ch, uint32_t address)
{
    // The address goes in before the enable bits, so the channel does not become active on its
    // former address.
    WriteMemoryLong(ch.addressRegister, address);
    EnableBitsOn(ch);
}

// --- Types 0, 1 and 8: a 16-bit condition register that also enables the channel ------------------
// Type 0 sets and clears control bits 16 bits wide, types 1 and 8 32 bits; type 1 has an ASID.

template <int Type> void ControlOr(uint32_t address, uint32_t bits)
{
    if constexpr (Type == 0)
        OrMemoryWord(address, static_cast<uint16_t>(bits));
    else
        OrMemoryLong(address, bits);
}

template <int Type> void ControlAndNot(uint32_t address, uint32_t bits)
{
    // The cast drops the upper half of the complement, so the remaining mask keeps all other bits
    // of the 16-bit register.
    if constexpr (Type == 0)
        AndMemoryWord(address, static_cast<uint16_t>(~bits));
    else
        AndMemoryLong(address, ~bits);
}

template <int Type> void T018Init(_CUserBreak& ch)
{
    if constexpr (Type == 1)
        WriteMemoryByte(ch.asidRegister, 0);
    // A zero mask compares every address bit, the state in which a step to one address works.
    WriteMemoryLong(ch.maskRegister, 0);
    // Only remembered here; the condition register stays unwritten until ConditionOn, so Init does
    // not start the channel.
    ch.conditionValue = 0x54;
    ControlOr<Type>(ch.controlRegister, ch.controlBits);
    ControlAndNot<Type>(ch.controlRegister, ch.stepBits);
}

void T018SetStepAddress(_CUserBreak& ch, uint32_t address)
{
    WriteMemoryLong(ch.addressRegister, address);
    // Comes last because writing the condition register activates the channel.
    ConditionOn(ch);
}

// Undone by T018DisarmStep, which restores the mask and the step bits. The condition register is
// left to DisableStep, which is ConditionOff for these types.
template <int Type> void T018StepAnyAddress(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, kAllOnes);
    ConditionOn(ch);
    ControlOr<Type>(ch.controlRegister, ch.stepBits);
}

template <int Type> void T018DisarmStep(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, 0);
    ControlAndNot<Type>(ch.controlRegister, ch.stepBits);
}

template <int Type> void T018SetCondition(_CUserBreak& ch, const SParam& c)
{
    WriteMemoryLong(ch.addressRegister, c.address);
    if constexpr (Type == 1)
        WriteMemoryByte(ch.asidRegister, static_cast<uint8_t>(c.asid));
    WriteMemoryLong(ch.maskRegister, c.addressMask);
    WriteMemoryLong(ch.dataRegister, c.data);
    WriteMemoryLong(ch.dataMaskRegister, c.dataMask);
    // Kept in the record only. A new condition takes effect when Enable writes it, after address,
    // mask and data are in place.
    ch.conditionValue = static_cast<uint16_t>(ConditionValue(c));
    ControlOr<Type>(ch.controlRegister, ch.controlBits);
}

// The options come from the remembered conditionValue because ConditionOff zeroes the register
// while the channel is disabled. Without an ASID register, types 0 and 8 leave c.asid as it was.
template <int Type> void T018ReadCondition(_CUserBreak& ch, SParam& c)
{
    c.address = ReadMemoryLong(ch.addressRegister);
    if constexpr (Type == 1)
        c.asid = ReadMemoryByte(ch.asidRegister);
    c.addressMask = ReadMemoryLong(ch.maskRegister);
    c.data = ReadMemoryLong(ch.dataRegister);
    c.dataMask = ReadMemoryLong(ch.dataMaskRegister);
    c.option1 = Decode(BreakOption1Bits, ch.conditionValue & 0xC0, FormOf(ch).count[2]);
    ReadOptions234(ch, ch.conditionValue, c);
}

// --- Type 2: 8-bit ASID and mask registers, a second control register for stepping -----------------

void T2Init(_CUserBreak& ch)
{
    WriteMemoryByte(ch.asidRegister, 0);
    // Bit 2 alone: the ASID is not compared and the width is option 0.
    WriteMemoryByte(ch.maskRegister, 4);
    // Access 1 and cycle 1 without option 1, which this type does not use.
    ch.conditionValue = 0x14;
    OrMemoryWord(ch.controlRegister, static_cast<uint16_t>(ch.controlBits));
    AndMemoryWord(ch.secondControlRegister, static_cast<uint16_t>(~ch.stepBits));
}

void T2StepAnyAddress(_CUserBreak& ch)
{
    // Bit 2 for no ASID comparison plus 0x03, the last entry of BreakMaskWidthBits, which here
    // serves to break at any address.
    WriteMemoryByte(ch.maskRegister, 7);
    ConditionOn(ch);
    OrMemoryWord(ch.secondControlRegister, static_cast<uint16_t>(ch.stepBits));
}

void T2DisarmStep(_CUserBreak& ch)
{
    WriteMemoryByte(ch.maskRegister, 4);
    AndMemoryWord(ch.secondControlRegister, static_cast<uint16_t>(~ch.stepBits));
}

void T2SetCondition(_CUserBreak& ch, const SParam& c)
{
    WriteMemoryLong(ch.addressRegister, c.address);
    WriteMemoryByte(ch.asidRegister, static_cast<uint8_t>(c.asid));
    const uint32_t noAsid = c.GetAsidCompareFlag() == 0 ? 4 : 0;
    // Selector 3 without ASID comparison gives 0x08 | 4 = 0x0C. T2ReadCondition sees bit 2 set, so
    // the flag is 0, and 0x0C & 0x0B = 0x08 leads back to selector 3.
    WriteMemoryByte(ch.maskRegister,
                    static_cast<uint8_t>(Encode(BreakMaskWidthBits, c.maskSelector) | noAsid));
    // A zero register address marks a channel without data comparison; writing anyway would go to
    // target address 0.
    if (ch.dataRegister != 0) {
        WriteMemoryLong(ch.dataRegister, c.data);
        WriteMemoryLong(ch.dataMaskRegister, c.dataMask);
    }
    // Uses the full size table rather than SizeBits, so size 4 survives as bit 6: access 1, cycle
    // 1 and size 4 give 0x54.
    ch.conditionValue =
        static_cast<uint16_t>(Encode(BreakAccessBits, c.accessKind) | Encode(BreakCycleBits, c.cycleKind) |
                              Encode(BreakSizeBits, c.operandSize));
    OrMemoryWord(ch.controlRegister, static_cast<uint16_t>(ch.controlBits));
}

void T2ReadCondition(_CUserBreak& ch, SParam& c)
{
    c.address = ReadMemoryLong(ch.addressRegister);
    c.asid = ReadMemoryByte(ch.asidRegister);
    const uint8_t mask = ReadMemoryByte(ch.maskRegister);
    // This type has no 32-bit address mask, so the low byte of the field carries the ASID
    // comparison flag, 1 when bit 2 is clear. The upper bytes stay as the caller had them.
    c.addressMask = (c.addressMask & ~0xFFu) | ((mask & 4) == 0 ? 1u : 0u);
    c.maskSelector = Decode(BreakMaskWidthBits, mask & 0x0B, 6);
    if (ch.dataRegister != 0) {
        c.data = ReadMemoryLong(ch.dataRegister);
        c.dataMask = ReadMemoryLong(ch.dataMaskRegister);
    }
    const SBreakForm& form = FormOf(ch);
    c.accessKind = Decode(BreakAccessBits, ch.conditionValue & 0x30, form.count[3]);
    c.cycleKind = Decode(BreakCycleBits, ch.conditionValue & 0x0C, form.count[4]);
    // The mask 0x43 includes bit 6, without which size 4 would read back as 0.
    c.operandSize = Decode(BreakSizeBits, ch.conditionValue & 0x43, form.count[5]);
}

// --- Type 3: user channel enabled by its condition register, an enable register ORed once ---------

uint32_t FixedOption1Value(const SParam& c)
{
    return Encode(BreakAccessBits, c.accessKind) | Encode(BreakCycleBits, c.cycleKind) |
        SizeBits(c.operandSize) | 0x40;
}

void T3SetCondition(_CUserBreak& ch, const SParam& c)
{
    WriteMemoryLong(ch.addressRegister, c.address);
    WriteMemoryLong(ch.maskRegister, c.addressMask);
    WriteMemoryLong(ch.dataRegister, c.data);
    WriteMemoryLong(ch.dataMaskRegister, c.dataMask);
    ch.conditionValue = static_cast<uint16_t>(FixedOption1Value(c));
    // The enable bits may be set already here because the condition register decides whether the
    // channel is active. Disable clears only that register and leaves these bits on.
    EnableBitsOn(ch);
}

void ReadAddressMaskData(_CUserBreak& ch, SParam& c)
{
    c.address = ReadMemoryLong(ch.addressRegister);
    c.addressMask = ReadMemoryLong(ch.maskRegister);
    c.data = ReadMemoryLong(ch.dataRegister);
    c.dataMask = ReadMemoryLong(ch.dataMaskRegister);
}

void T3ReadCondition(_CUserBreak& ch, SParam& c)
{
    ReadAddressMaskData(ch, c);
    ReadOptions234(ch, ch.conditionValue, c);
}

// --- Types 4 and 5: address-only channels ---------------------------------------------------------

void T4StepAnyAddress(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, kAllOnes);
    OrMemoryLong(ch.controlRegister, ch.stepBits);
    EnableBitsOn(ch);
}

void T4DisarmStep(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, 0);
    AndMemoryLong(ch.controlRegister, ~ch.stepBits);
}

void T4SetCondition(_CUserBreak& ch, const SParam& c) { WriteMemoryLong(ch.addressRegister, c.address); }
void T4ReadCondition(_CUserBreak& ch, SParam& c) { ReadAddressOnly(ch, c); }

void T5DisarmStep(_CUserBreak& ch)
{
    // Parks the channel at 0xFFFFFFFF before the mask is zeroed. If the mask were cleared first,
    // the channel would briefly compare against its previous address.
    WriteMemoryLong(ch.addressRegister, kAllOnes);
    WriteMemoryLong(ch.maskRegister, 0);
    AndMemoryLong(ch.controlRegister, ~ch.stepBits);
}

void T5SetCondition(_CUserBreak& ch, const SParam& c)
{
    // For this type the enable bits stay on and the address register is the switch: T5Enable
    // writes the kept address and T5Disable parks the register. The new address thus waits in
    // keptAddress until Enable.
    EnableBitsOn(ch);
    ch.keptAddress = c.address;
}

void T5Enable(_CUserBreak& ch) { WriteMemoryLong(ch.addressRegister, ch.keptAddress); }
void T5Disable(_CUserBreak& ch) { WriteMemoryLong(ch.addressRegister, kAllOnes); }

// --- Types 6 and 7: 32-bit condition register, control 0x2000 / 0x2001 ----------------------------

void T6SetCondition(_CUserBreak& ch, const SParam& c)
{
    WriteMemoryLong(ch.addressRegister, c.address);
    WriteMemoryLong(ch.maskRegister, c.addressMask);
    // The condition register can be written at once, because ControlOn and ControlOff switch the
    // channel through the control register.
    WriteMemoryLong(ch.conditionRegister, ConditionValue32(c));
}

void T6ReadCondition(_CUserBreak& ch, SParam& c)
{
    c.address = ReadMemoryLong(ch.addressRegister);
    c.addressMask = ReadMemoryLong(ch.maskRegister);
    // Read from the register itself, since disabling leaves it intact, unlike in the types
    // switched through their condition register.
    ReadOptions234From32(ch, ReadMemoryLong(ch.conditionRegister), c);
}

// The value 1 is what ConditionValue32 gives when all options are 0.
void T7Init(_CUserBreak& ch) { WriteMemoryLong(ch.conditionRegister, 1); }

void T7SetStepAddress(_CUserBreak& ch, uint32_t address)
{
    WriteMemoryLong(ch.addressRegister, address);
    WriteMemoryLong(ch.controlRegister, kControlOn);
}

void T7StepAnyAddress(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, kAllOnes);
    // The mask is opened before the control value goes in, so the channel is ready to match
    // everywhere once it is on.
    WriteMemoryLong(ch.controlRegister, kControlAnyAddress);
}

void T7DisarmStep(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, 0);
    WriteMemoryLong(ch.controlRegister, kControlOff);
}

void T7SetCondition(_CUserBreak& ch, const SParam& c)
{
    WriteMemoryLong(ch.addressRegister, c.address);
    // An address-only channel keeps no options, so the fixed 1 replaces the encoded condition and
    // T4ReadCondition reports fixed options.
    WriteMemoryLong(ch.conditionRegister, 1);
}

// --- Types 9 and 10: dual-core shared channels routed to cores ------------------------------------

void RouteToBreakCores(_CUserBreak& ch, const SParam& c)
{
    // Bits 25-16 of the channel's enable bits route its break to core 0 and bits 9-0 to core 1.
    // With enableBits 0x00030003, breakCores 1 keeps 0x00030000, breakCores 3 keeps both halves,
    // and 0 stops neither core.
    ch.keptRouting = ((c.breakCores & 1) ? (ch.enableBits & 0x03FF0000) : 0) |
        ((c.breakCores & 2) ? (ch.enableBits & 0x000003FF) : 0);
    // Clears all of this channel's bits before setting the chosen ones, so a core dropped from the
    // condition loses its route while other channels' bits stay.
    AndOrMemoryLong(ch.enableRegister, ~ch.enableBits, ch.keptRouting);
}

void ReadRoutedCores(const _CUserBreak& ch, SParam& c)
{
    // Recovered from the remembered routing, not from the shared register.
    c.breakCores = static_cast<uint8_t>(((ch.keptRouting & 0x03FF0000) ? 1 : 0) |
                                        ((ch.keptRouting & 0x000003FF) ? 2 : 0));
    c.triggerCores = static_cast<uint8_t>(ch.coreMask & 3);
}

void T9SetCondition(_CUserBreak& ch, const SParam& c)
{
    // SetCondition also records the routing and the trigger cores, because later steps and
    // ReadRoutedCores work from the record.
    ch.keptAddress = c.address;
    WriteMemoryLong(ch.addressRegister, c.address);
    WriteMemoryLong(ch.maskRegister, c.addressMask);
    WriteMemoryLong(ch.dataRegister, c.data);
    WriteMemoryLong(ch.dataMaskRegister, c.dataMask);
    ch.conditionValue = static_cast<uint16_t>(FixedOption1Value(c));
    WriteMemoryWord(ch.conditionRegister, ch.conditionValue);
    RouteToBreakCores(ch, c);
    ch.coreMask = c.triggerCores;
    // Zero keeps the fully programmed channel off; CoreEnableOn later writes coreMask to start it
    // for the trigger cores. With a mask of 0 it stays off even then.
    WriteMemoryWord(ch.coreEnableRegister, 0);
}

void T9ReadCondition(_CUserBreak& ch, SParam& c)
{
    ReadAddressMaskData(ch, c);
    ReadOptions234(ch, ch.conditionValue, c);
    ReadRoutedCores(ch, c);
}

void CoreEnableOn(_CUserBreak& ch) { WriteMemoryWord(ch.coreEnableRegister, ch.coreMask); }
void CoreEnableOff(_CUserBreak& ch) { WriteMemoryWord(ch.coreEnableRegister, 0); }
// A shared channel has no status register of its own in use here: the address is asked for at each
// call, so it follows the core being examined.
bool CurrentCoreStatus32(_CUserBreak& ch)
{
    return (ReadMemoryLong(GetBreakStatusRegister()) & ch.hitMask) != 0;
}

// Leaves the channel set to break at any address on the cores in coreMask, which therefore has to
// be filled in beforehand.
void T10Init(_CUserBreak& ch)
{
    T4StepAnyAddress(ch);
    CoreEnableOn(ch);
}

void T10SetCondition(_CUserBreak& ch, const SParam& c)
{
    ch.keptAddress = c.address;
    WriteMemoryLong(ch.addressRegister, c.address);
    RouteToBreakCores(ch, c);
    // Takes effect when CoreEnableOn writes it; unlike type 9, nothing is written to the core
    // enable register here.
    ch.coreMask = c.triggerCores;
}

void T10ReadCondition(_CUserBreak& ch, SParam& c)
{
    ReadAddressOnly(ch, c);
    ReadRoutedCores(ch, c);
}

// --- Types 11 to 14: one break block per core -----------------------------------------------------
// Core 0 is served by types 11 (user) and 12 (step), core 1 by 13 and 14. A core's break also
// stops the other core when the other core's sync flag is set.

constexpr uint32_t kSyncCpu0WithCpu1 = 1;
constexpr uint32_t kSyncCpu1WithCpu0 = 2;

// The cores follow from the block and the sync flags, not from the channel. For core 0, flag value
// 2 gives triggerCores 1 and breakCores 3; flag value 1 leaves breakCores at 1, because it
// concerns breaks of core 1.
template <int Core> void ReadBlockCores(SParam& c)
{
    const uint32_t otherSyncs = Core == 0 ? kSyncCpu1WithCpu0 : kSyncCpu0WithCpu1;
    c.triggerCores = Core == 0 ? 1 : 2;
    c.breakCores = (GetBreakSyncBits() & otherSyncs) ? 3 : c.triggerCores;
}

// The core is compared first, so the status register is read only when the hit status belongs to
// this block's core.
template <int Core> bool BlockStatus(_CUserBreak& ch) { return GetBreakStatusCore() == Core && Status32(ch); }

void T11SetCondition(_CUserBreak& ch, const SParam& c)
{
    ch.keptAddress = c.address;
    WriteMemoryLong(ch.addressRegister, c.address);
    WriteMemoryLong(ch.maskRegister, c.addressMask);
    WriteMemoryLong(ch.conditionRegister, ConditionValue32(c));
}

template <int Core> void T11ReadCondition(_CUserBreak& ch, SParam& c)
{
    T6ReadCondition(ch, c);
    ReadBlockCores<Core>(c);
}

template <int Core> constexpr uint32_t SyncRegister()
{
    return Core == 0 ? kBreakSyncRegisterCpu0 : kBreakSyncRegisterCpu1;
}

// Puts back the synchronisation that stepping switched off. If the other core does not sync with
// this one, nothing is written and the register keeps kBreakSyncNone from the step.
template <int Core> void WriteSyncAfterStep()
{
    if (Core == 0 && (GetBreakSyncBits() & kSyncCpu1WithCpu0))
        WriteMemoryLong(SyncRegister<Core>(), kBreakSyncCpu1WithCpu0);
    if (Core == 1 && (GetBreakSyncBits() & kSyncCpu0WithCpu1))
        WriteMemoryLong(SyncRegister<Core>(), kBreakSyncCpu0WithCpu1);
}

// Starts with the channel open to any address and synchronisation off, the same state
// T12StepAnyAddress sets up, plus the fixed condition value.
template <int Core> void T12Init(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, kAllOnes);
    WriteMemoryLong(ch.controlRegister, kControlAnyAddress);
    WriteMemoryLong(SyncRegister<Core>(), kBreakSyncNone);
    WriteMemoryLong(ch.conditionRegister, 1);
}

template <int Core> void T12SetStepAddress(_CUserBreak& ch, uint32_t address)
{
    WriteMemoryLong(ch.addressRegister, address);
    WriteMemoryLong(ch.controlRegister, kControlOn);
    // Stepping one core must not stop the other, so synchronisation is off until T12DisableStep or
    // T12DisarmStep restores it.
    WriteMemoryLong(SyncRegister<Core>(), kBreakSyncNone);
}

// Leaves the mask alone, as a step to one address does not open it; T12DisarmStep, the counterpart
// of T12StepAnyAddress, also zeroes it.
template <int Core> void T12DisableStep(_CUserBreak& ch)
{
    WriteMemoryLong(ch.controlRegister, kControlOff);
    WriteSyncAfterStep<Core>();
}

template <int Core> void T12StepAnyAddress(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, kAllOnes);
    WriteMemoryLong(ch.controlRegister, kControlAnyAddress);
    WriteMemoryLong(SyncRegister<Core>(), kBreakSyncNone);
}

template <int Core> void T12DisarmStep(_CUserBreak& ch)
{
    WriteMemoryLong(ch.maskRegister, 0);
    WriteMemoryLong(ch.controlRegister, kControlOff);
    // Runs after the channel is off, so the step break can no longer act on the other core.
    WriteSyncAfterStep<Core>();
}

// Does not touch the synchronisation register, so a breakpoint here stops the other core according
// to the current setting, as ReadBlockCores reports.
void T12SetCondition(_CUserBreak& ch, const SParam& c)
{
    ch.keptAddress = c.address;
    WriteMemoryLong(ch.addressRegister, c.address);
    WriteMemoryLong(ch.conditionRegister, 1);
}

template <int Core> void T12ReadCondition(_CUserBreak& ch, SParam& c)
{
    ReadAddressOnly(ch, c);
    ReadBlockCores<Core>(c);
}

}  // namespace

// Rows in type order; columns: Init, SetStepAddress, DisableStep, StepAnyAddress, DisarmStep,
// SetCondition, ReadCondition, Enable, Disable, IsHit, CanHold.
const BreakChannelOps BreakChannelTypes[kBreakChannelTypeCount] = {
    /* 0 */ {T018Init<0>, T018SetStepAddress, ConditionOff, T018StepAnyAddress<0>, T018DisarmStep<0>,
             T018SetCondition<0>, T018ReadCondition<0>, ConditionOn, ConditionOff, Status16, HoldsAny},
    /* 1 */
    {T018Init<1>, T018SetStepAddress, ConditionOff, T018StepAnyAddress<1>, T018DisarmStep<1>,
     T018SetCondition<1>, T018ReadCondition<1>, ConditionOn, ConditionOff, Status32, HoldsAny},
    /* 2 */
    {T2Init, T018SetStepAddress, ConditionOff, T2StepAnyAddress, T2DisarmStep, T2SetCondition,
     T2ReadCondition, ConditionOn, ConditionOff, Status16, HoldsAny},
    /* 3 */
    {Nothing, NothingAt, Nothing, Nothing, Nothing, T3SetCondition, T3ReadCondition, ConditionOn,
     ConditionOff, Status32, HoldsAny},
    /* 4 */
    {Nothing, SetStepAddressWithEnableBits, EnableBitsOff, T4StepAnyAddress, T4DisarmStep, T4SetCondition,
     T4ReadCondition, EnableBitsOn, EnableBitsOff, Status16, RefusesOperandAccess},
    /* 5 */
    {Nothing, SetStepAddressWithEnableBits, EnableBitsOff, T4StepAnyAddress, T5DisarmStep, T5SetCondition,
     T4ReadCondition, T5Enable, T5Disable, Status32, RefusesOperandAccess},
    /* 6 */
    {EnableFieldTo21, NothingAt, Nothing, Nothing, Nothing, T6SetCondition, T6ReadCondition, ControlOn,
     ControlOff, Status32, HoldsAny},
    /* 7 */
    {T7Init, T7SetStepAddress, ControlOff, T7StepAnyAddress, T7DisarmStep, T7SetCondition, T4ReadCondition,
     ControlOn, ControlOff, Status32, RefusesOperandAccess},
    /* 8 */
    {T018Init<8>, T018SetStepAddress, ConditionOff, T018StepAnyAddress<8>, T018DisarmStep<8>,
     T018SetCondition<8>, T018ReadCondition<8>, ConditionOn, ConditionOff, Status32, HoldsAny},
    /* 9 */
    {Nothing, NothingAt, Nothing, Nothing, Nothing, T9SetCondition, T9ReadCondition, CoreEnableOn,
     CoreEnableOff, CurrentCoreStatus32, HoldsAny},
    /* 10 */
    {T10Init, SetStepAddressWithEnableBits, EnableBitsOff, T4StepAnyAddress, T5DisarmStep, T10SetCondition,
     T10ReadCondition, CoreEnableOn, CoreEnableOff, CurrentCoreStatus32, RefusesOperandAccess},
    /* 11 */
    {EnableFieldTo21, NothingAt, Nothing, Nothing, Nothing, T11SetCondition, T11ReadCondition<0>, ControlOn,
     ControlOff, BlockStatus<0>, HoldsAny},
    /* 12 */
    {T12Init<0>, T12SetStepAddress<0>, T12DisableStep<0>, T12StepAnyAddress<0>, T12DisarmStep<0>,
     T12SetCondition, T12ReadCondition<0>, ControlOn, ControlOff, BlockStatus<0>, RefusesOperandAccess},
    /* 13 */
    {EnableFieldTo21, NothingAt, Nothing, Nothing, Nothing, T11SetCondition, T11ReadCondition<1>, ControlOn,
     ControlOff, BlockStatus<1>, HoldsAny},
    /* 14 */
    {T12Init<1>, T12SetStepAddress<1>, T12DisableStep<1>, T12StepAnyAddress<1>, T12DisarmStep<1>,
     T12SetCondition, T12ReadCondition<1>, ControlOn, ControlOff, BlockStatus<1>, RefusesOperandAccess},
};
