#pragma once
// The probe's protocol engine: takes the request byte stream in whatever pieces it arrives, cuts
// it into requests by the opcode index, carries each out on the simulated target and queues the
// reply bytes with the time they may leave. Not thread-safe: CProbeSimulator serialises access.

#include "sim/SimTarget.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// One request as the probe understood it.
struct SSimRequest {
    uint64_t sequence = 0;
    uint8_t opcode = 0;
    int subcode = -1;                                      // second byte of the 0x2D exchanges, else -1
    std::string name;                                      // what the request is, e.g. "write long"
    std::vector<uint8_t> bytes;                            // the request as received, without bulk data
    std::vector<uint8_t> data;                             // bulk data of block writes and the monitor upload
    std::vector<std::pair<std::string, uint32_t>> fields;  // decoded fields, in request order
    std::vector<uint8_t> reply;                            // the reply as queued (after fault injection)
    bool inGroup = false;                                  // inside a 0xCA/0xCB group
    int core = 0;                                          // core selected when the request ran
    std::string note;                                      // what went wrong or what a fault did

    bool HasField(const std::string& field) const;
    uint32_t Field(const std::string& field, uint32_t otherwise = 0) const;
    std::string ToString() const;
};

// A fault to inject: matched against requests by opcode (and the 0x2D sub-opcode).
struct SSimFault {
    enum class EAction { Withhold, Delay, Replace, Short, Garbage, Close };
    uint8_t opcode = 0;
    int subcode = -1;
    unsigned occurrence = 1;  // fires on the n-th matching request (counted from 1)
    bool repeat = false;      // ... and on every later one
    EAction action = EAction::Withhold;
    uint32_t delayMs = 0;
    std::vector<uint8_t> bytes;  // Replace
    size_t keep = 0;             // Short: bytes of the reply kept
    unsigned seen = 0;           // matching requests so far
};

// Parses "<match> <action> [arguments]" (sim/README.md); false with a message on bad text.
bool ParseSimFault(const std::string& text, SSimFault& fault, std::string& error);

class CProbeEngine : private IShAccessWatch {
public:
    explicit CProbeEngine(const SSimBoard& board);

    CSimTarget& Target() { return m_target; }

    // Takes received bytes and carries out every request they complete.
    void Feed(const uint8_t* data, size_t count, uint64_t nowMs);
    // Lets time-dependent decisions happen (the end of a lone resynchronisation pattern).
    void Poll(uint64_t nowMs);
    // Reply bytes whose time has come, at most maximum; sets closeNow when an injected fault
    // closes the link after them.
    std::vector<uint8_t> TakeReady(uint64_t nowMs, size_t maximum, bool& closeNow);
    // True when TakeReady would hand out bytes now (or close the link).
    bool ReplyReady(uint64_t nowMs) const { return !m_output.empty() && m_output.front().releaseMs <= nowMs; }
    // Earliest time something may happen (a queued reply, a pending pattern); UINT64_MAX if none.
    uint64_t NextEventTime() const;
    // A new connection: unparsed input, queued output and group state are dropped (the target
    // and the monitor keep their state, as a probe does when the host reconnects).
    void ResetStream();

    void AddFault(const SSimFault& fault) { m_faults.push_back(fault); }
    void ClearFaults() { m_faults.clear(); }
    void SetResetBusyTime(uint32_t ms) { m_resetBusyMs = ms; }

    const std::deque<SSimRequest>& Log() const { return m_log; }
    void ClearLog()
    {
        m_log.clear();
        m_logBytes = 0;
    }
    uint64_t RequestCount() const { return m_sequence; }
    void SetLogEcho(bool echo) { m_logEcho = echo; }

    bool MonitorRunning() const { return m_monitor == EMonitor::Running; }

    // Execution of the target's cores (sim/README.md, "Execution").
    bool CoreRunning(int core) const;
    bool AnyCoreRunning() const { return m_run[0].running || m_run[1].running; }
    // Runs the running cores for at most this many instruction rounds (each running core executes
    // one instruction per round), and when a time limit is given for no longer than that (checked
    // every few hundred rounds); stop reports are queued as the cores stop.
    void RunCores(uint64_t rounds, uint64_t nowMs, uint32_t limitMicroseconds = 0);
    // A pulse on external trigger input 0-3: stops the cores its setting (0xE2) routes it to.
    // False when the input is not enabled or no core it breaks is running.
    bool FireExternalTrigger(unsigned input, uint64_t nowMs);
    // Instruction rounds since power-on: the probe's run timer (one tick per round).
    uint64_t Ticks() const { return m_ticks; }
    // The monitor saves the stopped program's context: from now on the probe's R0-R7 of the core
    // are the bank its SR selects, until the core runs again. Called at every stop and reset, and
    // by the library when a test changes a stopped core's SR from outside.
    void TakeStopContext(int core);

private:
    enum class EMonitor { Stopped, Starting, Loaded, Running, Refused };
    struct SChunk {
        std::vector<uint8_t> bytes;
        size_t taken = 0;  // bytes already sent
        uint64_t releaseMs = 0;
        bool closeAfter = false;
    };

    // How a core was started, which decides how its stop is reported.
    enum class ERunMode { Single, Dual };
    struct SCoreRun {
        bool running = false;
        ERunMode mode = ERunMode::Single;
        uint8_t command = 0;           // single: the go or step request whose report is due
        uint64_t requestSequence = 0;  // ... and its log entry
        bool reportPending = false;    // dual: a stop not yet collected by a poll
        uint8_t cause = 0;             // dual: stop cause of the last stop
        uint32_t stopPc = 0;
        uint16_t stopWord = 0;
        uint64_t runStart = 0, runEnd = 0;
    };
    // A break channel as its registers program it at the moment.
    struct SChannelState {
        const SSimBreakChannel* channel = nullptr;
        bool armed = false;
        bool stepAny = false;      // step channel: stop after any one instruction
        bool instruction = false;  // compares instruction fetches (stop before execution)
        bool operand = false;      // compares operand accesses (stop after the instruction)
        bool read = true, write = true;
        unsigned size = 0;   // 0 any, else 1, 2, 4 (8 taken as 4)
        unsigned cores = 3;  // bit 0 CPU0, bit 1 CPU1
        uint32_t address = 0, mask = 0;
        bool compareData = false;
        uint32_t data = 0, dataMask = 0xFFFFFFFF;
    };
    struct STraceEntry {
        int core = 0;
        uint32_t source = 0, target = 0;
    };

    bool DispatchRunControl(SSimRequest& request, const uint8_t* p, size_t length);
    void StartCore(int core, ERunMode mode, uint8_t command);
    void StopCore(int core, uint8_t reason, uint32_t pc, const SChannelState* hit);
    void EndRunQuietly(int core, const char* why);
    bool StepCore(int core);
    void DecodeChannels();
    void ClearHits(int core);
    void MarkHit(int core, const SChannelState& state);
    bool SyncStops(int from, uint8_t cause);
    std::vector<uint8_t> TraceReply() const;
    void UpdateTraceCount();
    void OnAccess(uint32_t address, unsigned size, uint32_t value, bool write) override;

    size_t RequestLength(const uint8_t* p, size_t available, bool& complete) const;
    void Execute(const uint8_t* p, size_t length, uint64_t nowMs);
    void Dispatch(SSimRequest& request, const uint8_t* p, size_t length, uint64_t nowMs);
    void Queue(SSimRequest& request, uint64_t nowMs);

    // Target access in the probe's terms.
    unsigned ContextBank();
    bool ProbeRegister(unsigned number, uint32_t*& reg, const SShRegisters* saved);
    void BeginMonitorRun();
    void EndMonitorRun();
    bool RunMonitorWords(const std::vector<uint16_t>& words, std::string& note);
    uint32_t RunStoreCode(uint16_t code, std::string& note);
    void RunLoadCode(uint16_t code, uint32_t value, std::string& note);
    std::vector<uint8_t> ReadAllRegisters(const std::vector<uint8_t>& list, std::string& note);
    void MonitorExchangeWord(SSimRequest& request, uint64_t nowMs);
    uint32_t ExpectedRangeWord(uint32_t size) const;
    void MonitorUploaded(SSimRequest& request);
    void TryStartMonitor(SSimRequest& request);
    void ResetTarget(bool longPhase, uint64_t nowMs);

    CSimTarget m_target;
    const SSimBoard& m_board;
    std::vector<uint8_t> m_input;
    size_t m_inputStart = 0;  // where the unparsed input begins
    uint64_t m_patternSince = 0;
    bool m_patternPending = false;
    std::deque<SChunk> m_output;
    uint64_t m_lastReleaseMs = 0;
    std::vector<SSimFault> m_faults;
    std::deque<SSimRequest> m_log;
    size_t m_logBytes = 0;  // bytes the log's entries hold (bounded as their number is)
    uint64_t m_sequence = 0;
    bool m_logEcho = false;

    // Link and group state.
    bool m_inGroup = false;
    int m_core = 0;
    bool m_resetLong = false;
    uint64_t m_resetBusyUntil = 0;
    uint32_t m_resetBusyMs = 0;
    uint8_t m_triggers[4] = {};
    uint8_t m_freeRunMask = 0;
    std::vector<uint8_t> m_runParameters[2];

    // Execution.
    uint64_t m_nowMs = 0;
    SSimRequest* m_current = nullptr;  // the request being carried out
    bool m_deferReply = false;         // its reply (a stop report) comes when the core stops
    SCoreRun m_run[2];
    unsigned m_contextBank[2] = {0, 0};  // bank of R0-R7 that the program used at its stop
    uint64_t m_ticks = 0;
    uint16_t m_dualCoreMode = 0;
    uint16_t m_runWait = 0;
    uint16_t m_lastTrigger = 0;
    std::vector<SChannelState> m_channels;  // user channels, then step channels
    int m_watchCore = -1;                   // core whose operand accesses are compared
    const SChannelState* m_operandHit = nullptr;
    std::deque<STraceEntry> m_trace;
    unsigned m_traceCapacity = 0;
    std::vector<uint32_t> m_traceRegisters;

    // H-UDI engine and monitor start.
    bool m_linkChecked = false;
    int m_clockIndex = -1;
    uint8_t m_lastCode = 0;
    EMonitor m_monitor = EMonitor::Stopped;
    bool m_uploadDone = false;
    bool m_codeAfterUpload = false;
    bool m_keyAccepted = true;
    bool m_modeOk = true;
    bool m_rangeChecked = false;
    bool m_rangeOk = true;
    uint32_t m_rangeWord = 0;
    bool m_hasRangeWord = false;
    uint32_t m_uploadSum = 0;
    uint32_t m_uploadSize = 0;
    std::vector<uint32_t> m_exchangeWords;
    unsigned m_exchangeStage = 0;
    unsigned m_handshakeStage = 0;
    bool m_dualStarted = false;

    // Register read lists of 0xB0 and 0xB2.
    std::vector<uint8_t> m_readList[2];

    // Monitor runs.
    SShRegisters m_saved;
    uint32_t m_monitorStack = 0;
};
