#pragma once
// A scripted user interface for the execution control's tests: a main window whose message
// handler runs the execution control's message bodies (as the real main window does), scripted
// dialogs and message boxes, and a stand-in for the program slots that reads the fixture ELF
// files with the simulator's loader. The probe is the simulated one over TCP on an ephemeral port.

#include "execution/BackEnd.h"
#include "execution/BranchTrace.h"
#include "execution/BreakTable.h"
#include "execution/ExecutionControl.h"
#include "execution/Neighbours.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"
#include "foundation/AppMessages.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/FramePanes.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"
#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace execution_test {

// The main window of one core: the execution control's message bodies, and a journal.
class CScriptedFrame : public IMainFrame {
public:
    explicit CScriptedFrame(int cpu) : m_cpu(cpu)
    {
        m_queue->SetHandler([this](const SMessage& message) -> intptr_t { return Handle(message); });
        RegisterMainFrame(cpu, this);
        SetMainFrameWindowCreated(cpu, true);
    }
    ~CScriptedFrame() override
    {
        UnregisterMainFrame(m_cpu);
        m_queue->Close();
    }

    intptr_t Handle(const SMessage& message)
    {
        messages.push_back(message.message);
        switch (message.message) {
        case UWM_TARGET_RUNNING: return OnTargetRunning();
        case UWM_TARGET_STOPPED: return OnTargetStopped();
        case UWM_TARGET_REFRESH: RefreshAfterStop(); return 1;
        case UWM_SHOW_ERROR: errors.push_back(static_cast<int>(message.wParam)); return 1;
        default: return 1;
        }
    }

    std::shared_ptr<CMessageQueue> GetMessageQueue() override { return m_queue; }
    intptr_t SendToPanes(const SMessage& message) override
    {
        paneMessages.push_back(message);
        return 1;
    }
    void AppendLogLine(const std::string& text) override { log.push_back(text); }
    void EnterRunningState() override { states.push_back("running"); }
    void EnterStoppedState() override { states.push_back("stopped"); }
    intptr_t NotifyBreakChanged(int, int) override { return 1; }
    void ShowLinkType(int transportKind) override { linkType = transportKind; }
    void ShowCaretPosition(int, int) override { }
    void UpdateExecutionToolBar() override { }
    bool IsDisassemblyMode() override { return false; }
    void SetDualCoreBehaviour(bool) override { }
    void SetTitleBase(const std::string&) override { }
    bool IsWindowEnabled() override { return true; }
    void EnableWindow(bool) override { }

    size_t DispatchPosted() { return m_queue->DispatchAll(); }

    std::vector<uint32_t> messages;
    std::vector<SMessage> paneMessages;
    std::vector<std::string> log;
    std::vector<std::string> states;
    std::vector<int> errors;
    int linkType = -1;

private:
    int m_cpu;
    std::shared_ptr<CMessageQueue> m_queue = std::make_shared<CMessageQueue>();
};

// A main window whose only pane is one view: the relayed pane messages and the running and stopped
// states reach it; stops counts the stopped states.
template <class View> class COnePaneFrame : public CScriptedFrame {
public:
    using CScriptedFrame::CScriptedFrame;
    intptr_t SendToPanes(const SMessage& message) override
    {
        CScriptedFrame::SendToPanes(message);
        return view ? Relay().SendToPanes(message) : 0;
    }
    void EnterRunningState() override
    {
        CScriptedFrame::EnterRunningState();
        if (view)
            view->OnTargetRunning();
    }
    void EnterStoppedState() override
    {
        CScriptedFrame::EnterStoppedState();
        ++stops;
        if (view)
            Relay().EnterStoppedState();
    }
    View* view = nullptr;
    int stops = 0;

private:
    // The window's own relay with the view in its one slot.
    CFramePanes Relay()
    {
        CFramePanes panes;
        panes.SetCodeView(view);
        return panes;
    }
};

class CScriptedDialogs : public IExecutionDialogs {
public:
    CScriptedDialogs() { SetExecutionDialogs(this); }
    ~CScriptedDialogs() override { SetExecutionDialogs(nullptr); }

    bool RunEtherSetup(uint32_t& address, uint32_t& port) override
    {
        ++etherShown;
        if (etherAnswers.empty())
            return false;
        const uint32_t answer = etherAnswers.front();
        etherAnswers.pop_front();
        if (answer == 0)
            return false;
        address = htonl(INADDR_LOOPBACK);
        port = answer;
        return true;
    }
    bool RunSystemSetup(const SSystemSetupValues& opening, SSystemSetupValues& chosen) override
    {
        ++systemSetupShown;
        openingValues = opening;
        if (!systemSetupAnswer)
            return false;
        chosen = *systemSetupAnswer;
        return true;
    }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override
    {
        if (!cancelAtPosition)
            return nullptr;
        auto dialog = std::make_unique<CBasicProgressDialog>();
        dialog->CancelAtPosition(cancelAtPosition);
        return dialog;
    }

    std::deque<uint32_t> etherAnswers;  // a port; 0 answers Cancel
    int etherShown = 0;
    std::optional<SSystemSetupValues> systemSetupAnswer;
    SSystemSetupValues openingValues;
    int systemSetupShown = 0;
    uint32_t cancelAtPosition = 0;
};

// --- The program slots, stood in for by the simulator's ELF loader -------------------------------------

struct SProgramStandIn {
    SSimElfImage image;
    bool loaded = false;
};
inline SProgramStandIn& Program()
{
    static SProgramStandIn program;
    return program;
}

// The PC written as a pane writes it (with the link held) and the write told to the windows.
inline void WritePcAsAPane(uint32_t address)
{
    CLinkGuard link(ELinkOnError::Release);
    WritePc(address);
    link.Release();
    NotifyRegisterWritten(false, GetPcRegisterIndex());
}

inline void LoadProgramStandIn(IProgressMonitor*, const char* path)
{
    std::string error;
    Program().loaded = false;
    if (!ReadSimElf(path, Program().image, error))
        throw CError(ERR_BAD_DATA);
    Program().loaded = true;
}

inline void ReadImageStandIn(CMemoryChunk* image, IProgressMonitor*)
{
    image->Clear();
    for (const auto& segment : Program().image.segments) {
        uint8_t* data = image->InsertRange(segment.address, static_cast<uint32_t>(segment.bytes.size()));
        std::copy(segment.bytes.begin(), segment.bytes.end(), data);
    }
}

inline bool AddressRangeStandIn(SCodeRange* range)
{
    if (!Program().loaded || Program().image.segments.empty())
        return false;
    const auto& first = Program().image.segments.front();
    const auto& last = Program().image.segments.back();
    range->start = first.address;
    range->length = last.address + static_cast<uint32_t>(last.bytes.size()) - first.address;
    return true;
}

class CProgramStandInSlots : public IProgramSlots {
public:
    void LoadProgramFile(IProgressMonitor* monitor, const char* path) override
    {
        LoadProgramStandIn(monitor, path);
    }
    void ReadProgramImage(CMemoryChunk& image, IProgressMonitor* monitor) override
    {
        ReadImageStandIn(&image, monitor);
    }
    bool GetProgramAddressRange(SCodeRange& range) override { return AddressRangeStandIn(&range); }
    void UnloadCurrentProgram() override { Program().loaded = false; }
    void UnloadAllPrograms() override { Program().loaded = false; }
    bool IsProgramLoaded() override { return Program().loaded; }
    bool IsSlotProgramLoaded(int slot) override { return slot == 0 && Program().loaded; }
};
inline CProgramStandInSlots& ProgramStandInSlots()
{
    static CProgramStandInSlots standIn;
    return standIn;
}

// --- Environment ---------------------------------------------------------------------------------------

// A CPU folder of the build tree: the sample CPU folder plus the test's own definitions.
inline std::string MakeCpuFolder(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& extra)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TEVRIN_BINARY_DIR) / name;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(fs::path(TEVRIN_SOURCE_DIR) / "cpu"))
        fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
    for (const auto& [file, text] : extra)
        std::ofstream(folder / file) << text;
    return folder.string() + "/";
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A board file: a built-in board's file with lines appended.
inline std::string MakeBoard(const std::string& name, const std::string& base, const std::string& extraLines)
{
    const std::string path = std::string(TEVRIN_BINARY_DIR) + "/" + name + ".board";
    std::ofstream(path) << ReadTextFile(std::string(TEVRIN_SOURCE_DIR) + "/sim/boards/" + base + ".board")
                        << "\n"
                        << extraLines << "\n";
    return path;
}

// Serves the worker's notices until the predicate holds (at most 10 s).
template <class Predicate> bool ServeUntil(CScriptedFrame& frame, Predicate done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done())
            return true;
        ServeWorkerMessages();
        frame.DispatchPosted();
        SleepMilliseconds(1);
    }
    return done();
}

class CExecutionTest : public ::testing::Test {
protected:
    void StartSimulator(const std::string& boardNameOrPath)
    {
        std::string error;
        simulator = CProbeSimulator::Create(boardNameOrPath, error);
        ASSERT_TRUE(simulator) << error;
        port = simulator->StartServer(0, &error);
        ASSERT_NE(port, 0) << error;
    }

    void SetUp() override
    {
        ResetFrameFacade();
        ResetProbeTransport();
        ResetCpuSettings();
        ResetRunControlState();
        ResetBranchTrace();
        ClearBreakTable();
        Program() = SProgramStandIn();
        frame = std::make_unique<CScriptedFrame>(0);
        // The back end's wiring, with the program slots stood in for and no Linux awareness.
        WireBackEnd();
        SetProgramSlots(&ProgramStandInSlots());
        SetLinuxAwareness(nullptr);
    }

    void TearDown() override
    {
        if (IsTargetControlStarted()) {
            DetachTarget();
            DisconnectLink();
            TerminateTargetControl();
        }
        CloseProbeLink();
        ResetProbeTransport();
        UnwireBackEnd();
        frame.reset();
        ResetFrameFacade();
        if (simulator)
            simulator->StopServer();
    }

    void UseSimulatorPort() { SetEtherAddress(htonl(INADDR_LOOPBACK), port); }

    // Start, connect, stored setup and link, as the application's start-up does.
    void StartLinked(const std::string& cpuName, bool bigEndian)
    {
        ASSERT_TRUE(InitializeTargetControl());
        UseSimulatorPort();
        ASSERT_TRUE(ConnectLink());
        ASSERT_TRUE(ApplyStoredSystemSetup(cpuName.c_str(), bigEndian, SKeyCode{}, 0, 33333333));
        RelinkAfterExternalProgram();
        ASSERT_TRUE(IsTargetReady());
    }

    // The board's simulated probe, the sample CPUs, the whole back end started, connected, the
    // stored setup of the CPU in the board's byte order applied and linked (under
    // ASSERT_NO_FATAL_FAILURE).
    void StartBackEndLinked(const std::string& board, const char* cpu, SKeyCode key = {},
                            uint32_t systemClock = 33333333)
    {
        ASSERT_NO_FATAL_FAILURE(StartSimulator(board));
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        ASSERT_TRUE(InitializeBackEnd());
        UseSimulatorPort();
        ASSERT_TRUE(ConnectLink());
        ASSERT_TRUE(ApplyStoredSystemSetup(cpu, simulator->Board().bigEndian, key, 0, systemClock));
        RelinkAfterExternalProgram();
    }

    uint32_t Symbol(const std::string& name) const
    {
        auto it = Program().image.symbols.find(name);
        EXPECT_NE(it, Program().image.symbols.end()) << name;
        return it == Program().image.symbols.end() ? 0 : it->second;
    }

    std::unique_ptr<CProbeSimulator> simulator;
    uint16_t port = 0;
    std::unique_ptr<CScriptedFrame> frame;
    CScriptedMessageBox messageBox;
    CScriptedDialogs dialogs;
};

}  // namespace execution_test
