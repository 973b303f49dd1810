#pragma once
// The condition of a hard break, the option counts of the CPU's break controller, one hardware
// break channel as its CPU definition line describes it, and the constant table of the fifteen
// channel types that turn a condition into register writes.
//
// A channel copies its type's row of operations when its line is read and calls them with itself
// as the first argument; the registers they touch are the channel's own. Writes only append to the
// probe command buffer: whoever calls an operation flushes.

#include <cstdint>

class CTargetBreakHard {
public:
    // The condition of one hard break: ten 32-bit words and two bytes, in this order.
    struct SParam {
        uint32_t address = 0;
        uint32_t asid = 0;  // low 8 bits used by the types with an ASID register
        // Bits set are not compared. When the CPU's address mask is chosen from a list of widths
        // (count 1 of the break form not 0) this word instead holds, in its first (lowest) byte,
        // the ASID-compare flag.
        uint32_t addressMask = 0;
        uint32_t maskSelector = 0;  // index into the type's list of mask widths
        uint32_t data = 0;
        uint32_t dataMask = 0;
        uint32_t option1 = 0;      // 0-3: bits 7-6 of the condition value
        uint32_t accessKind = 0;   // option 2: 1 instruction, 2 operand, 3 both, 0 not compared
        uint32_t cycleKind = 0;    // option 3: 1 read, 2 write, 3 both, 0 not compared
        uint32_t operandSize = 0;  // option 4: 0 any, 1 byte, 2 word, 3 longword, 4 quadword
        uint8_t triggerCores = 0;  // 1 CPU0, 2 CPU1, 3 both
        uint8_t breakCores = 0;    // same coding

        uint8_t GetAsidCompareFlag() const { return static_cast<uint8_t>(addressMask & 0xFF); }

        friend bool operator==(const SParam&, const SParam&) = default;
    };
};

// The limits of the condition options that the breakpoint dialog offers (BRK_FORM) or that one
// channel type holds (BRK_TYPE); each count includes the value 0.
struct SBreakForm {
    uint32_t count[6] = {0, 0, 0, 0, 0, 0};
};
// The bounds of the six counts, in line order.
constexpr uint32_t kBreakFormBounds[6] = {2, 6, 4, 4, 4, 5};

// One BRK_TYPE line: the channel type and its option counts.
struct SSupportType {
    uint32_t type = 0;
    SBreakForm form;
};

// The number of channel types; the type numbers are 0 to kBreakChannelTypeCount - 1.
constexpr uint32_t kBreakChannelTypeCount = 15;

struct _CUserBreak;

// The eleven operations of a channel type, in table order. Operations 0-4 serve the step channel,
// 5-10 user hard breaks.
struct BreakChannelOps {
    void (*Init)(_CUserBreak& channel);
    void (*SetStepAddress)(_CUserBreak& channel, uint32_t address);
    void (*DisableStep)(_CUserBreak& channel);
    void (*StepAnyAddress)(_CUserBreak& channel);
    void (*DisarmStep)(_CUserBreak& channel);
    void (*SetCondition)(_CUserBreak& channel, const CTargetBreakHard::SParam& condition);
    // Fills the members the type keeps in its registers; the others are left as they were.
    void (*ReadCondition)(_CUserBreak& channel, CTargetBreakHard::SParam& condition);
    void (*Enable)(_CUserBreak& channel);
    void (*Disable)(_CUserBreak& channel);
    bool (*IsHit)(_CUserBreak& channel);
    bool (*CanHold)(const _CUserBreak& channel, const CTargetBreakHard::SParam& condition);
};

extern const BreakChannelOps BreakChannelTypes[kBreakChannelTypeCount];

// One hardware break channel (a BRK_USER or BRK_STEP line).
struct _CUserBreak {
    uint32_t supportType = 0;  // index into the BRK_TYPE list
    BreakChannelOps ops{};
    uint32_t addressRegister = 0;
    uint32_t asidRegister = 0;
    uint32_t maskRegister = 0;
    uint32_t dataRegister = 0;
    uint32_t dataMaskRegister = 0;
    uint32_t conditionRegister = 0;
    uint32_t enableRegister = 0;
    uint32_t controlRegister = 0;
    uint32_t secondControlRegister = 0;
    uint32_t statusRegister = 0;
    uint32_t coreEnableRegister = 0;
    uint32_t enableBits = 0;
    uint32_t controlBits = 0;
    uint32_t stepBits = 0;
    uint32_t hitMask = 0;
    uint16_t coreMask = 0;        // types 9 and 10: from the line, later the condition's trigger cores
    uint16_t conditionValue = 0;  // the last value computed for the condition register
    uint32_t keptAddress = 0;     // types that enable by writing the address
    uint32_t keptRouting = 0;     // types that route breaks to cores
    uint8_t used = 0;             // the channel holds a hard break
    uint8_t changed = 0;          // programmed since it was last enabled or disabled
    uint32_t pendingEnable = 0;   // bit 0 CPU0, bit 1 CPU1: cores still to enable the channel for
};

// The encodings of the condition options (index = option value).
extern const uint16_t BreakOption1Bits[4];    // T1, bits 7-6
extern const uint16_t BreakAccessBits[4];     // T2, bits 5-4
extern const uint16_t BreakCycleBits[4];      // T3, bits 3-2
extern const uint16_t BreakSizeBits[5];       // T4, bits 1-0 (quadword: see BreakTypes.cpp)
extern const uint16_t BreakMaskWidthBits[6];  // MS, type 2's mask register bits 3 and 1-0
extern const uint16_t BreakAccessBits32[4];   // S2, types 6, 11, 13
extern const uint16_t BreakCycleBits32[4];    // S3
extern const uint16_t BreakSizeBits32[5];     // S4, bits 14-12

// The inter-core break registers of the dual-core targets with one break block per core.
constexpr uint32_t kBreakSyncRegisterCpu0 = 0xFC100884;
constexpr uint32_t kBreakSyncRegisterCpu1 = 0xFC100880;
constexpr uint32_t kBreakSyncNone = 0x030F3020;
constexpr uint32_t kBreakSyncCpu1WithCpu0 = 0x030E3020;
constexpr uint32_t kBreakSyncCpu0WithCpu1 = 0x030D3020;
