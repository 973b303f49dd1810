#pragma once
// The shell's tests against the simulated probe: a folder of the test's own holding its settings
// file and the runtime folder of the local sockets, the CPU folder of this build, a board's
// simulated probe on an ephemeral port, and the back end's globals reset before and after.

#include "QtTestSupport.h"

#include "probe/CpuDefinition.h"
#include "probe/Transport.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "sim/ProbeSimulator.h"
#include "support/StoredProbeSetup.h"

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

class SimulatedAppTest : public ::testing::Test {
protected:
    // From SetUp (under ASSERT_NO_FATAL_FAILURE): the folder /tmp/<prefix>-XXXXXX, the settings
    // and program folders in the environment, the board's probe listening.
    void StartBoard(const char* board, const char* prefix)
    {
        TestApplication();
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        settingsFile = folder + "/Tevrin.tvi";
        setenv("TEVRIN_SETTINGS_FILE", settingsFile.c_str(), 1);
        setenv("TEVRIN_PROGRAM_FOLDER", (std::string(TEVRIN_BINARY_DIR) + "/bin").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        std::string error;
        simulator = CProbeSimulator::Create(board, error);
        ASSERT_TRUE(simulator) << error;
        port = simulator->StartServer(0, &error);
        ASSERT_NE(port, 0) << error;
        ResetFrameFacade();
        ResetProbeTransport();
        ResetCpuSettings();
    }
    // From TearDown, also after a StartBoard that stopped half way: the probe stopped, the
    // globals and the profile reset, the environment and the folder gone.
    void StopBoard()
    {
        if (simulator)
            simulator->StopServer();
        ResetFrameFacade();
        ResetProbeTransport();
        ResetCpuSettings();
        GetProfile().Clear();
        for (const char* name : {"TEVRIN_SETTINGS_FILE", "TEVRIN_PROGRAM_FOLDER", "XDG_RUNTIME_DIR"})
            unsetenv(name);
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // A settings file that points at the simulated probe with the big-endian SH-4 sample CPU.
    void WriteBigEndianSetupFile(const std::string& path)
    {
        CProfileStore& profile = GetProfile();
        profile.Clear();
        WriteBigEndianProbeSetup(profile, port);
        ASSERT_TRUE(SaveSettingsFile(path));
    }

    std::string folder;
    std::string settingsFile;
    std::unique_ptr<CProbeSimulator> simulator;
    uint16_t port = 0;
};

// The back end's setup dialogs answered with Cancel while it lives, counting the System Setup ones.
class CCancellingDialogs : public IExecutionDialogs {
public:
    CCancellingDialogs() { SetExecutionDialogs(this); }
    ~CCancellingDialogs() override { SetExecutionDialogs(nullptr); }
    bool RunEtherSetup(uint32_t&, uint32_t&) override { return false; }
    bool RunSystemSetup(const SSystemSetupValues&, SSystemSetupValues&) override
    {
        ++systemSetupShown;
        return false;
    }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override { return nullptr; }
    int systemSetupShown = 0;
};
