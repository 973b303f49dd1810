// Execution side of the probe engine: go, step and stop requests, stop reports, the break
// controller's channels, soft breaks, run timers, external triggers, the dual-core run and poll
// requests and the probe-collected branch trace.
//
// The cores run in slices: a go or step request runs the core at once for a while (so that a
// step or a short run answers within the request), and every Poll() runs the running cores a
// little further. Between slices the probe serves requests, so the host can poll back to back
// while a core runs.

#include "sim/ProbeEngine.h"

#include <algorithm>
#include <chrono>

namespace {

// Assembles four bytes most significant first, whatever the host's byte order. There is no length
// check, so the caller must hand over at least four bytes.
uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// Appends the low size bytes of value, most significant first: value 0x1234 with size 4 gives 00
// 00 12 34. Higher bytes are dropped, and the 48-bit run counters use size 6.
void PutBe(std::vector<uint8_t>& out, uint64_t value, unsigned size)
{
    for (unsigned i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (size - 1 - i))));
}

// Stop-reason bytes of the single-core stop report.
constexpr uint8_t kReasonSoftBreak = 0;
constexpr uint8_t kReasonHardBreak = 4;
constexpr uint8_t kReasonStep = 5;
constexpr uint8_t kReasonForced = 8;
constexpr uint8_t kReasonHalted = 9;  // the core stopped by itself: TRAPA, SLEEP, a fault
constexpr uint8_t kReasonTrigger = 10;
constexpr uint8_t kReasonSynchronised = 0xF8;  // internal only: dual-core cause 8

// Translates a single-core reason into the cause byte a dual-core poll returns: a hard break (4)
// stays 4, a step (5) becomes 1, a forced stop (8) becomes 2. The synchronised reason lies beyond
// the table, so it is tested before the lookup; other values past the table give 0.
uint8_t CauseOfReason(uint8_t reason)
{
    static const uint8_t kCauses[13] = {3, 3, 3, 3, 4, 1, 4, 1, 2, 2, 5, 5, 4};
    if (reason == kReasonSynchronised)
        return 8;
    return reason < 13 ? kCauses[reason] : 0;
}

// Run at once by a go, step or run request: so many rounds, but never longer than the time
// limit, so that the next request is served while the cores run, whatever the build's speed.
constexpr uint64_t kFirstSliceRounds = 200000;
constexpr uint32_t kFirstSliceMicroseconds = 5000;
// The time limit is looked at only at multiples of this count, which keeps clock reads rare
// compared with instructions. A slice can therefore overrun its limit by up to this many rounds.
constexpr uint64_t kRoundsBetweenClockReads = 256;
// Both cores share this one buffer, so a core that branches often pushes out the other's older
// entries.
constexpr size_t kTraceKeep = 1024;  // branches kept for the trace read
constexpr uint32_t kCoreHitStatus[2] = {0xFFFC08F0, 0xFFFC08F4};
constexpr uint32_t kSoftBreakTrigger = 0xFFFC08E0;
constexpr uint32_t kSoftBreakTriggerBits[2] = {1u << 13, 1u << 29};
constexpr uint32_t kInterCoreBreak[2] = {0xFC100884, 0xFC100880};
constexpr uint32_t kInterCoreSync[2] = {0x030E3020, 0x030D3020};

// Address bits left out of the compare by the 8-bit mask selector of channel type 2.
uint32_t SelectorMask(uint32_t selector)
{
    // Bit 2 of the selector is ignored, so 0x05 acts like 0x01 and leaves the low 10 address bits
    // out. Combinations not listed give a full mask, with which any address matches.
    switch (selector & 0x0B) {
    case 0x00: return 0;
    case 0x01: return 0x000003FF;
    case 0x02: return 0x00000FFF;
    case 0x08: return 0x0000FFFF;
    case 0x09: return 0x000FFFFF;
    default: return 0xFFFFFFFF;
    }
}

// Turns a size code into a byte count, where 0 means that any access size matches. Codes 4 to 7
// also give 0.
unsigned SizeOfCode(unsigned code)
{
    static const unsigned kSizes[8] = {0, 1, 2, 4, 0, 0, 0, 0};
    return kSizes[code & 7];
}

// Width of the status register that holds a channel type's hit bit.
unsigned StatusWidth(unsigned type) { return (type == 0 || type == 2 || type == 4) ? 2 : 4; }

}  // namespace

bool CProbeEngine::CoreRunning(int core) const { return core >= 0 && core < 2 && m_run[core].running; }

// Rebuilds the channel list from the current register contents. This invalidates pointers into
// m_channels such as m_operandHit, so it must not run while an instruction is being stepped.
// Register writes made by the running program take effect at the next slice, when RunCores decodes
// again. User channels come before step channels, and StepCore's searches take the first match.
void CProbeEngine::DecodeChannels()
{
    m_channels.clear();
    CSimMemory& memory = m_target.Memory();
    // Address 0 in the board description stands for a register the channel lacks. It reads as 0,
    // so a missing mask register means that all address bits are compared.
    auto rd = [&](uint32_t address, unsigned size) -> uint32_t {
        return address ? memory.ReadValue(address, size) : 0;
    };
    const bool dual = m_target.CoreCount() > 1;
    const size_t userCount = m_board.userChannels.size();

    auto decode = [&](const SSimBreakChannel& ch, size_t index) {
        SChannelState s;
        s.channel = &ch;
        // The first step channel belongs to CPU0; the second and any later one belong to CPU1.
        if (ch.step) {
            s.cores = 1u << std::min<size_t>(index, 1);
        } else if (ch.type == 11 || ch.type == 12) {
            s.cores = 1;
        } else if (ch.type == 13 || ch.type == 14) {
            s.cores = 2;
        } else if (dual && m_dualCoreMode == 2) {
            // Split channels: the first half serves CPU0, the second CPU1, an odd last one nobody.
            const size_t half = userCount / 2;
            // With five user channels half is 2: indexes 0 and 1 go to CPU0, 2 and 3 to CPU1, and
            // index 4 gets no core and is disarmed below.
            s.cores = index < half ? 1 : index < 2 * half ? 2 : 0;
        }
        s.address = rd(ch.address, 4);
        // Channel types without a condition register keep these defaults and so compare
        // instruction fetches.
        unsigned kind = 1, cycle = 0;
        switch (ch.type) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 8:
        case 9: {
            const uint32_t condition = rd(ch.condition, 2);
            // For these types a condition of zero switches the channel off. Otherwise 0x2A, for
            // example, decodes to kind 2 (operand), cycle 2 (writes only) and size code 2 (two
            // bytes).
            s.armed = condition != 0;
            kind = (condition >> 4) & 3;
            cycle = (condition >> 2) & 3;
            s.size = SizeOfCode(condition & 3);
            s.mask = ch.type == 2 ? SelectorMask(rd(ch.mask, 1)) : rd(ch.mask, 4);
            if (ch.type == 0 || ch.type == 2)
                s.stepAny = (rd(ch.type == 2 ? ch.control2 : ch.control, 2) & ch.stepBits) != 0;
            else if (ch.type == 1 || ch.type == 8)
                s.stepAny = (rd(ch.control, 4) & ch.stepBits) != 0;
            s.compareData = ch.data != 0;
            if (s.compareData) {
                s.data = rd(ch.data, 4);
                s.dataMask = rd(ch.dataMask, 4);
            }
            // Type 9 names its cores in a register of its own, which replaces whatever the split
            // mode assigned above.
            if (ch.type == 9)
                s.cores = rd(ch.coreEnable, 2) & 3;
            break;
        }
        case 4:
        case 5:
        case 10: {
            const uint32_t enable = rd(ch.enable, 4);
            // All the enable bits must be set together. A channel described with no enable bits
            // stays disarmed, since the masked comparison alone would be true for it.
            s.armed = ch.enableBits != 0 && (enable & ch.enableBits) == ch.enableBits;
            // An address of all ones counts as switched off for type 5, even when its enable bits
            // are set.
            if (ch.type == 5)
                s.armed = s.armed && s.address != 0xFFFFFFFF;
            s.stepAny = (rd(ch.control, 4) & ch.stepBits) != 0;
            s.mask = rd(ch.mask, 4);
            if (ch.type == 10)
                s.cores = rd(ch.coreEnable, 2) & 3;
            break;
        }
        case 6:
        case 11:
        case 13: {
            s.armed = (rd(ch.control, 4) & 1) != 0;
            // The same three properties sit at other bit positions here: 0x2024 gives kind 2
            // (operand), cycle 2 (writes only) and size code 2 (two bytes).
            const uint32_t condition = rd(ch.condition, 4);
            kind = (condition >> 4) & 3;
            cycle = (condition >> 1) & 3;
            s.size = SizeOfCode((condition >> 12) & 7);
            s.mask = rd(ch.mask, 4);
            break;
        }
        case 7:
        case 12:
        case 14: {
            const uint32_t control = rd(ch.control, 4);
            s.armed = (control & 1) != 0;
            s.stepAny = (control & 2) != 0;
            s.mask = rd(ch.mask, 4);
            break;
        }
        }
        // A channel that stops after any instruction takes no part in the address compares.
        // Otherwise StepCore could stop on it before the instruction had run.
        if (s.stepAny) {
            s.instruction = s.operand = false;
        } else {
            // Access kind 0 compares nothing about the kind, so both kinds match.
            s.instruction = kind == 0 || kind == 1 || kind == 3;
            // Step channels are kept out of the operand compare whatever their access kind says.
            s.operand = !ch.step && (kind == 0 || kind == 2 || kind == 3);
            s.read = cycle != 2;
            s.write = cycle != 1;
        }
        s.armed = s.armed && s.cores != 0;
        m_channels.push_back(s);
    };
    for (size_t i = 0; i < userCount; ++i)
        decode(m_board.userChannels[i], i);
    // The index starts again at 0 here because decode derives a step channel's core from its
    // position in this list.
    for (size_t i = 0; i < m_board.stepChannels.size(); ++i)
        decode(m_board.stepChannels[i], i);
}

// Sets the channel's hit bit by read-modify-write, so that hits of other channels in the same
// register survive. Types 9 and 10 record the hit in a status register per core, the others in the
// register the board names, if there is one.
void CProbeEngine::MarkHit(int core, const SChannelState& state)
{
    const SSimBreakChannel& ch = *state.channel;
    CSimMemory& memory = m_target.Memory();
    if (ch.type == 9 || ch.type == 10) {
        memory.WriteValue(kCoreHitStatus[core], 4, memory.ReadValue(kCoreHitStatus[core], 4) | ch.hitMask);
    } else if (ch.status) {
        const unsigned width = StatusWidth(ch.type);
        memory.WriteValue(ch.status, width, memory.ReadValue(ch.status, width) | ch.hitMask);
    }
}

// Removes hits left from an earlier run before the core starts again. It walks m_channels, so
// DecodeChannels must have run first. Shared status registers are touched only for channels that
// serve this core, which leaves hits belonging only to the other core in place.
void CProbeEngine::ClearHits(int core)
{
    CSimMemory& memory = m_target.Memory();
    for (const SChannelState& s : m_channels) {
        const SSimBreakChannel& ch = *s.channel;
        if (ch.type == 9 || ch.type == 10) {
            memory.WriteValue(kCoreHitStatus[core], 4,
                              memory.ReadValue(kCoreHitStatus[core], 4) & ~ch.hitMask);
        } else if (ch.status && (s.cores & (1u << core))) {
            const unsigned width = StatusWidth(ch.type);
            memory.WriteValue(ch.status, width, memory.ReadValue(ch.status, width) & ~ch.hitMask);
        }
    }
}

// Tells whether a stop of core from also stops the other core. A hard break (cause 4) needs the
// whole inter-core register to equal the expected word, a soft break (cause 3) needs one trigger
// bit. Other causes do not spread, including 8, so a synchronised stop cannot bounce back.
bool CProbeEngine::SyncStops(int from, uint8_t cause)
{
    CSimMemory& memory = m_target.Memory();
    if (cause == 4)
        return memory.ReadValue(kInterCoreBreak[from], 4) == kInterCoreSync[from];
    if (cause == 3)
        return (memory.ReadValue(kSoftBreakTrigger, 4) & kSoftBreakTriggerBits[from]) != 0;
    return false;
}

void CProbeEngine::StartCore(int core, ERunMode mode, uint8_t command)
{
    SCoreRun& run = m_run[core];
    // Decoding comes before ClearHits, which works from the decoded list and must see the
    // registers as the host has just left them.
    DecodeChannels();
    ClearHits(core);
    // Starting afresh also discards a stop that was never collected by a poll.
    run = SCoreRun();
    run.running = true;
    run.mode = mode;
    run.command = command;
    // This number ties a later stop report to the request that started the run; StopCore compares
    // it with the current request and searches the log for it.
    run.requestSequence = m_current ? m_current->sequence : 0;
    run.runStart = m_ticks;
    // The slice advances every running core, not just this one, and may already stop the core
    // through StopCore before it returns.
    RunCores(kFirstSliceRounds, m_nowMs, kFirstSliceMicroseconds);
    // Still running after the first slice, so the stop report will be queued later and the request
    // gets no reply now. A dual run never defers, as its stops are collected by polls.
    if (run.running && mode == ERunMode::Single)
        m_deferReply = true;
}

void CProbeEngine::StopCore(int core, uint8_t reason, uint32_t pc, const SChannelState* hit)
{
    SCoreRun& run = m_run[core];
    // A core that has already stopped must not produce a second report or overwrite its stop data.
    if (!run.running)
        return;
    CSimMemory& memory = m_target.Memory();
    run.running = false;
    TakeStopContext(core);
    run.runEnd = m_ticks;
    run.stopPc = pc;
    // For a single-core soft break pc is already the adjusted address, so this word is read from
    // there and not from where the break word was found.
    run.stopWord = static_cast<uint16_t>(memory.ReadValue(pc, 2));
    if (hit)
        MarkHit(core, *hit);
    const uint8_t cause = CauseOfReason(reason);
    UpdateTraceCount();

    if (run.mode == ERunMode::Single) {
        std::vector<uint8_t> report{reason};
        PutBe(report, pc, 4);
        // These two commands add the instruction word, making the report 7 bytes (reason, four of
        // pc, two of word) instead of 5.
        if (run.command == 0xA2 || run.command == 0xA6)
            PutBe(report, run.stopWord, 2);
        if (m_current && m_current->sequence == run.requestSequence) {
            // Stopped within its own request: the report is that request's reply.
            m_current->reply = report;
            m_deferReply = false;
            return;
        }
        // The go or step request is long finished, so a stand-alone request carries the report
        // under the old sequence number and opcode.
        SSimRequest late;
        late.sequence = run.requestSequence;
        late.opcode = run.command;
        late.reply = report;
        // Queue may change the reply through fault injection, so the log entry is updated from
        // late only afterwards and shows what was really sent.
        Queue(late, m_nowMs);
        // The search runs backwards because the entry is likely to be recent. The log is bounded
        // and can be cleared, so finding nothing is normal and the report has gone out anyway.
        for (auto entry = m_log.rbegin(); entry != m_log.rend(); ++entry) {
            if (entry->sequence == run.requestSequence) {
                // m_logBytes must follow the size of the replaced reply: an empty reply turned
                // into a 5-byte report adds 5.
                m_logBytes = m_logBytes - entry->reply.size() + late.reply.size();
                entry->reply = late.reply;
                entry->note += (entry->note.empty() ? "" : "; ") + std::string("stop report sent later");
                if (!late.note.empty())
                    entry->note += "; " + late.note;
                break;
            }
        }
        return;
    }

    run.cause = cause;
    // Nothing is sent for a dual run; the stop waits here until a 0x5D to 0x5F poll fetches it.
    run.reportPending = true;
    const int other = 1 - core;
    // The partner is stopped where it stands, and only if it is itself in a dual run. Its cause
    // becomes 8, for which SyncStops answers false, so the recursion ends after one level.
    if (other < m_target.CoreCount() && m_run[other].running && m_run[other].mode == ERunMode::Dual &&
        SyncStops(core, cause))
        StopCore(other, kReasonSynchronised, m_target.Core(other).Regs().pc, nullptr);
}

// Ends a run without sending a report or marking one for a poll; only the log entry of the
// starting request tells why. The context is still taken, so register reads afterwards see the
// stopped program's bank.
void CProbeEngine::EndRunQuietly(int core, const char* why)
{
    SCoreRun& run = m_run[core];
    if (!run.running)
        return;
    run.running = false;
    TakeStopContext(core);
    run.runEnd = m_ticks;
    run.stopPc = m_target.Core(core).Regs().pc;
    for (auto entry = m_log.rbegin(); entry != m_log.rend(); ++entry) {
        if (entry->sequence == run.requestSequence) {
            entry->note += (entry->note.empty() ? "" : "; ") + std::string(why);
            break;
        }
    }
}

// Called back for accesses the CPU makes during StepCore. It only remembers the first matching
// channel; StepCore makes the stop once the instruction has finished, so the access itself takes
// effect.
void CProbeEngine::OnAccess(uint32_t address, unsigned size, uint32_t value, bool write)
{
    if (m_operandHit || m_watchCore < 0)
        return;
    for (const SChannelState& s : m_channels) {
        if (!s.armed || !s.operand || !(s.cores & (1u << m_watchCore)))
            continue;
        if ((write && !s.write) || (!write && !s.read))
            continue;
        if (s.size && s.size != size)
            continue;
        // Set mask bits are left out. With address 0x1000 and mask 0x3FF, an access at 0x1234
        // differs by 0x234 and matches, while 0x1400 differs by 0x400 and does not.
        if (((address ^ s.address) & ~s.mask) != 0)
            continue;
        if (s.compareData && ((value ^ s.data) & ~s.dataMask) != 0)
            continue;
        m_operandHit = &s;
        return;
    }
}

// Executes one instruction, or stops the core and returns false. The order of the checks sets the
// priority: instruction breaks and the soft break come before execution, then a halt, an operand
// hit and last the stop after any instruction.
bool CProbeEngine::StepCore(int core)
{
    CShCpu& cpu = m_target.Core(core);
    const uint32_t pc = cpu.Regs().pc;
    // An instruction break fires before the instruction runs.
    for (const SChannelState& s : m_channels) {
        // Nothing has executed at this point, so a core started on an address whose channel is
        // still armed stops again at once.
        if (s.armed && s.instruction && (s.cores & (1u << core)) && ((pc ^ s.address) & ~s.mask) == 0) {
            StopCore(core, s.channel->step ? kReasonStep : kReasonHardBreak, pc, &s);
            return false;
        }
    }
    uint16_t word = 0;
    if (m_target.Memory().Read16(pc, word) && word == m_board.softBreak) {
        // A single-core report adds the CPU definition's adjustment; the host takes it off again.
        const uint32_t at = m_run[core].mode == ERunMode::Single ? pc + m_board.softBreakAdjust : pc;
        // The register is moved as well, so that a later read of pc agrees with the reported
        // address.
        cpu.Regs().pc = at;
        StopCore(core, kReasonSoftBreak, at, nullptr);
        return false;
    }
    // The watch is installed only around this one step, so that memory accesses the probe makes
    // for itself are not taken for the program's.
    m_watchCore = core;
    m_operandHit = nullptr;
    cpu.SetAccessWatch(this);
    const EShStop stop = cpu.Step();
    cpu.SetAccessWatch(nullptr);
    m_watchCore = -1;
    // A halt ends the step here, so neither a branch nor an operand hit of the same instruction is
    // recorded.
    if (stop != EShStop::None) {
        StopCore(core, kReasonHalted, cpu.Regs().pc, nullptr);
        return false;
    }
    if (cpu.LastStepBranched()) {
        m_target.LogBranch(core, cpu.LastBranchSource(), cpu.LastBranchTarget());
        m_trace.push_back({core, cpu.LastBranchSource(), cpu.LastBranchTarget()});
        if (m_trace.size() > kTraceKeep)
            m_trace.pop_front();
    }
    // This comes before the step check: an instruction that hits an operand channel while being
    // single-stepped is reported as a hard break.
    if (m_operandHit) {
        StopCore(core, kReasonHardBreak, cpu.Regs().pc, m_operandHit);
        return false;
    }
    for (const SChannelState& s : m_channels) {
        if (s.armed && s.stepAny && (s.cores & (1u << core))) {
            StopCore(core, s.channel->step ? kReasonStep : kReasonHardBreak, cpu.Regs().pc, &s);
            return false;
        }
    }
    return true;
}

void CProbeEngine::RunCores(uint64_t rounds, uint64_t nowMs, uint32_t limitMicroseconds)
{
    // StopCore has no time parameter and queues late reports with this value, so it must be set
    // before any core steps.
    m_nowMs = nowMs;
    DecodeChannels();
    const int cores = m_target.CoreCount();
    const auto start = std::chrono::steady_clock::now();
    // Declared outside the loop because the rounds really run, not those asked for, advance the
    // timers afterwards.
    uint64_t round = 0;
    for (; round < rounds && AnyCoreRunning(); ++round) {
        // The first clock read comes after 256 rounds, so even a very small limit lets the cores
        // make some progress.
        if (limitMicroseconds != 0 && round != 0 && round % kRoundsBetweenClockReads == 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::microseconds(limitMicroseconds))
            break;
        // Counted before the cores step, so a core that stops in its first round shows a run time
        // of 1, even if a break kept the instruction from executing.
        ++m_ticks;
        // CPU0 goes first in each round. If its stop also stops CPU1, CPU1 no longer executes in
        // that round, whereas in the opposite case CPU0 has already had its turn.
        for (int core = 0; core < cores; ++core) {
            if (m_run[core].running)
                StepCore(core);
        }
    }
    // The timers count on once per slice: the probe sees their new values at the next request,
    // a program that polls one sees it change from slice to slice.
    m_target.AdvanceTimers(round);
}

bool CProbeEngine::FireExternalTrigger(unsigned input, uint64_t nowMs)
{
    // Either of the low two bits enables the input, and bits 2 and 3 route it to CPU0 and CPU1. A
    // setting of 0x05 therefore stops CPU0, and 0x0D stops both.
    if (input > 3 || (m_triggers[input] & 3) == 0)
        return false;
    m_nowMs = nowMs;
    bool stopped = false;
    for (int core = 0; core < m_target.CoreCount(); ++core) {
        if ((m_triggers[input] & (4u << core)) && m_run[core].running) {
            // Kept for the 0xC5 request, which lets the host ask which input caused the stop.
            m_lastTrigger = static_cast<uint16_t>(input);
            StopCore(core, kReasonTrigger, m_target.Core(core).Regs().pc, nullptr);
            stopped = true;
        }
    }
    return stopped;
}

void CProbeEngine::UpdateTraceCount()
{
    // The count register of the data-register trace (set up with the data register twice) sits
    // four bytes above it and tells how many entries of the read are valid.
    if (m_traceRegisters.size() != 2 || m_traceRegisters[0] != m_traceRegisters[1])
        return;
    const uint32_t countRegister = m_traceRegisters[0] + 4;
    CSimMemory& memory = m_target.Memory();
    // The register address comes from the host's set-up list and may lie outside the simulated
    // memory.
    if (!memory.IsMapped(countRegister))
        return;
    size_t entries = 0;
    for (const STraceEntry& e : m_trace)
        if (e.core == m_core)
            ++entries;
    // The count is a single byte and may not exceed what a read returns: 300 branches with
    // capacity 64 give 64.
    memory.WriteValue(countRegister, 1,
                      static_cast<uint32_t>(std::min<size_t>({entries, m_traceCapacity, 255})));
}

// Builds a reply of fixed size, capacity entries of 8 or 16 bytes, in one of three layouts chosen
// by the set-up registers. Four registers give wide entries covering both cores; the others cover
// only the selected core.
std::vector<uint8_t> CProbeEngine::TraceReply() const
{
    std::vector<uint8_t> reply;
    const size_t capacity = m_traceCapacity;
    const bool wide = m_traceRegisters.size() == 4;
    const bool counted = m_traceRegisters.size() == 2 && m_traceRegisters[0] == m_traceRegisters[1];
    std::vector<STraceEntry> entries;
    for (const STraceEntry& e : m_trace)
        if (wide || e.core == m_core)
            entries.push_back(e);
    // The oldest entries are dropped, so the newest branches remain. This also keeps the
    // subtraction for unused below from wrapping.
    if (entries.size() > capacity)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(capacity));
    // The one-byte count register cannot announce more than 255 entries, so no more are delivered
    // in this layout.
    if (counted && entries.size() > 255)
        entries.erase(entries.begin(), entries.end() - 255);
    // Oldest first; the unused entries come before them.
    const size_t unused = capacity - entries.size();
    // With capacity 8 and three narrow entries this writes 40 zero bytes, and the entries bring
    // the reply to 64.
    reply.assign(unused * (wide ? 16 : 8), 0);
    for (const STraceEntry& e : entries) {
        if (wide) {
            // Bit 4 tells the host which core made the branch, since this layout mixes both.
            PutBe(reply, 0x00300001u | (e.core ? 0x10u : 0u), 4);
            PutBe(reply, e.target, 4);
            PutBe(reply, e.source, 4);
            PutBe(reply, 0, 4);
        } else if (counted) {
            PutBe(reply, e.source, 4);
            PutBe(reply, e.target, 4);
        } else {
            // Addresses are cut to 28 bits and the top bit of the source word is set, which tells
            // a used entry from the zero filler: 0xAC001000 is sent as 0x8C001000.
            PutBe(reply, 0x80000000u | (e.source & 0x0FFFFFFFu), 4);
            PutBe(reply, e.target & 0x0FFFFFFFu, 4);
        }
    }
    return reply;
}

// Handles the run-control opcodes and returns false for any other, leaving those to the caller.
// Arguments are read from p without a length check, so the request must be complete.
bool CProbeEngine::DispatchRunControl(SSimRequest& request, const uint8_t* p, size_t length)
{
    const uint8_t op = p[0];
    auto field = [&](const char* name, uint32_t value) { request.fields.emplace_back(name, value); };
    auto note = [&](const std::string& text) { request.note += (request.note.empty() ? "" : "; ") + text; };
    const int cores = m_target.CoreCount();
    // Finds the lowest-numbered core in a single run, or -1. Dual runs are left out because their
    // stops are polled for.
    auto singleRunCore = [&]() {
        for (int core = 0; core < cores; ++core)
            if (m_run[core].running && m_run[core].mode == ERunMode::Single)
                return core;
        return -1;
    };
    // The counter follows the live tick count while the core runs and stays at its end value after
    // the stop.
    auto ticks = [&](int core) { return m_run[core].running ? m_ticks : m_run[core].runEnd; };

    switch (op) {
    case 0xFE:
        request.name = "status";
        // 0x81: a go or step is still running; the host ends it with 0xFF.
        request.reply.push_back(singleRunCore() >= 0 ? 0x81 : 0x80);
        return true;
    case 0xFF: {
        request.name = "completion byte";
        const int core = singleRunCore();
        if (core >= 0) {
            EndRunQuietly(core, "run ended by the completion byte");
            note("run ended without a report");
        }
        return true;
    }
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA4:
    case 0xA5:
    case 0xA6: {
        static const char* kNames[3] = {"go", "step-go", "step-go with word"};
        // 0xA0 and 0xA4 share the first name, 0xA1 and 0xA5 the second, 0xA2 and 0xA6 the third:
        // for 0xA6, 6 % 4 is 2.
        request.name = kNames[(op & 0x0F) % 4];
        if (m_run[m_core].running) {
            note("the core is already running");
            return true;
        }
        StartCore(m_core, ERunMode::Single, op);
        if (m_deferReply)
            note("running");
        return true;
    }
    case 0xA8: {
        request.name = "force stop";
        const int core = singleRunCore();
        if (core < 0) {
            note("nothing runs");
            return true;
        }
        field("core", static_cast<uint32_t>(core));
        // The report belongs to the go or step that started the run, so StopCore queues it under
        // that request and this one has no reply of its own.
        StopCore(core, kReasonForced, m_target.Core(core).Regs().pc, nullptr);
        return true;
    }
    case 0x57:
    case 0x58:
    case 0x59: {
        static const char* kNames[3] = {"run CPU0", "run CPU1", "run both"};
        request.name = kNames[op - 0x57];
        const unsigned set = op == 0x57 ? 1 : op == 0x58 ? 2 : 3;
        // Both cores start together: the channels and hit bits are set up for both before either runs.
        for (int core = 0; core < 2; ++core) {
            if (!(set & (1u << core)))
                continue;
            if (core >= cores) {
                note("no such core");
                continue;
            }
            if (m_run[core].running) {
                note("CPU" + std::to_string(core) + " is already running");
                continue;
            }
            DecodeChannels();
            ClearHits(core);
            // This also drops an uncollected stop of the previous run, so the host has to poll
            // before restarting if it wants that report.
            m_run[core] = SCoreRun();
            m_run[core].running = true;
            m_run[core].mode = ERunMode::Dual;
            m_run[core].command = op;
            m_run[core].requestSequence = request.sequence;
            m_run[core].runStart = m_ticks;
        }
        // One slice serves both cores, which step in turn within it. The request itself is not
        // answered; stops are left for the polls.
        RunCores(kFirstSliceRounds, m_nowMs, kFirstSliceMicroseconds);
        return true;
    }
    case 0x5A:
    case 0x5B:
    case 0x5C: {
        static const char* kNames[3] = {"stop CPU0", "stop CPU1", "stop both"};
        request.name = kNames[op - 0x5A];
        const unsigned set = op == 0x5A ? 1 : op == 0x5B ? 2 : 3;
        for (int core = 0; core < cores; ++core) {
            if ((set & (1u << core)) && m_run[core].running)
                StopCore(core, kReasonForced, m_target.Core(core).Regs().pc, nullptr);
        }
        return true;
    }
    case 0x5D:
    case 0x5E:
    case 0x5F: {
        static const char* kNames[3] = {"poll CPU0", "poll CPU1", "poll both"};
        request.name = kNames[op - 0x5D];
        const unsigned set = op == 0x5D ? 1 : op == 0x5E ? 2 : 3;
        // Bit 0 stands for CPU0 and bit 1 for CPU1. The mark goes out first and announces which
        // 8-byte records follow, so the reply has 1, 9 or 17 bytes.
        uint8_t mark = 0;
        for (int core = 0; core < cores; ++core)
            if ((set & (1u << core)) && m_run[core].reportPending)
                mark |= static_cast<uint8_t>(1u << core);
        request.reply.push_back(mark);
        for (int core = 0; core < cores; ++core) {
            if (!(mark & (1u << core)))
                continue;
            SCoreRun& run = m_run[core];
            // The word fills the upper half and the cause the byte below it: word 0x1234 with
            // cause 4 is sent as 12 34 04 00.
            PutBe(request.reply, (uint32_t(run.stopWord) << 16) | (uint32_t(run.cause) << 8), 4);
            PutBe(request.reply, run.stopPc, 4);
            // Clearing the flag hands out each stop once; the next poll shows the core as having
            // nothing new.
            run.reportPending = false;
        }
        return true;
    }
    case 0x53: {
        request.name = "run-time counters, two cores";
        PutBe(request.reply, m_run[m_core].runStart & 0xFFFFFFFFFFFFull, 6);
        PutBe(request.reply, ticks(m_core) & 0xFFFFFFFFFFFFull, 6);
        return true;
    }
    case 0xC9:
        request.name = "run-time counter";
        // A run started at tick 1000 and read at tick 1500 gives 500. A core that has not run
        // since power-on gives 0.
        PutBe(request.reply, (ticks(m_core) - m_run[m_core].runStart) & 0xFFFFFFFFFFFFull, 6);
        return true;
    case 0xC4:
        request.name = "run set-up";
        field("selector", p[1]);
        field("value", Be16(p + 2));
        // Stored only; value 2 splits the user channels between the cores when DecodeChannels next
        // runs.
        if (p[1] == 0)
            m_dualCoreMode = Be16(p + 2);
        else if (p[1] == 1)
            m_runWait = Be16(p + 2);
        else
            note("unknown selector");
        return true;
    case 0xC5:
        request.name = "trigger number";
        field("selector", p[1]);
        PutBe(request.reply, p[1] == 0 ? m_lastTrigger : 0, 2);
        return true;
    case 0xE2:
        request.name = "external trigger";
        // One byte per input, in input order, in the form FireExternalTrigger tests.
        std::copy(p + 1, p + 5, m_triggers);
        field("setting", Be32(p + 1));
        return true;
    case 0xEF:
        request.name = "free-running core mask";
        m_freeRunMask = p[1];
        field("mask", p[1]);
        return true;
    case 0xB4: {
        request.name = "trace set-up";
        field("length", Be16(p + 1));
        const size_t body = length - 3;
        const uint8_t* b = p + 3;
        // The list is 02 02, capacity, register count, four bytes per register and a closing 00.
        // Two registers make a body of 13 bytes and, with opcode and length field, a request of
        // 16. A bad list leaves the previous set-up in force.
        if (body < 5 || b[0] != 0x02 || b[1] != 0x02 || body != size_t(5) + 4 * size_t(b[3]) ||
            b[body - 1] != 0) {
            note("bad set-up list");
            return true;
        }
        m_traceCapacity = b[2];
        m_traceRegisters.clear();
        for (unsigned i = 0; i < b[3]; ++i)
            m_traceRegisters.push_back(Be32(b + 4 + 4 * i));
        field("capacity", m_traceCapacity);
        field("registers", b[3]);
        // Tracing starts afresh with each set-up.
        m_trace.clear();
        // With the trace just emptied, this writes 0 to the count register if the new set-up has
        // one.
        UpdateTraceCount();
        return true;
    }
    case 0xB5:
        request.name = "trace read";
        // Reading does not empty the trace, so a repeated read returns the same branches. Before
        // any set-up the capacity is 0 and the reply is empty.
        request.reply = TraceReply();
        return true;
    }
    return false;
}
