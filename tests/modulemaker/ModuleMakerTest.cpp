// The module-file maker without its window: the status reports and their order, the single
// instance, the dialog's decisions after a run, and when the hand-over files are deleted.

#include "modulemaker/ModuleMaker.h"

#include "ScratchEnvironment.h"
#include "platform/LocalMessages.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TEVRIN_FIXTURES) + "/modulemaker/";

class ModuleMakerTest : public ::testing::Test {
protected:
    // The hand-over files as the debugger leaves them (the monitor image read-only).
    std::string WriteHandOverFiles()
    {
        const std::string folder = GetUserHandOverFolder();
        EXPECT_FALSE(folder.empty());
        fs::copy_file(kFixtures + "monitor.bin", folder + "MVtoCD.bin", fs::copy_options::overwrite_existing);
        fs::copy_file(kFixtures + "core1.mot", folder + "MVtoCD.mot", fs::copy_options::overwrite_existing);
        fs::copy_file(kFixtures + "core1.tvc", folder + "MVtoCD.tvc", fs::copy_options::overwrite_existing);
        chmod((folder + "MVtoCD.bin").c_str(), 0400);
        return folder;
    }

    std::vector<std::string> ReceivedTexts(CLocalMessageServer& server)
    {
        std::vector<std::string> texts;
        for (const SLocalMessage& message : server.ReadPending()) {
            EXPECT_EQ(message.dataId, kLocalMessageModuleMaker);
            std::string text;
            for (size_t i = 0; i + 1 < message.bytes.size(); i += 2)
                if (message.bytes[i] || message.bytes[i + 1])
                    text.push_back(static_cast<char>(message.bytes[i]));
            texts.push_back(text);
        }
        return texts;
    }

    CScratchEnvironment m_environment;
    const CScratchDirectory& m_temporary = m_environment.temporary;
};

const std::string kLine = "-AUTO:TevrinFrameClass 0x00000011 0x12345678 0x0000ABCD 0x00000001 3 1 2 0 "
                          "SHsh4-big MVtoCD.bin MVtoCD.mot "
                          "CF1:MVtoCD.tvc";

TEST_F(ModuleMakerTest, StatusReportIsUtf16WithItsTerminatingNull)
{
    EXPECT_EQ(EncodeStatusReport("End"), (std::vector<uint8_t>{'E', 0, 'n', 0, 'd', 0, 0, 0}));
    EXPECT_EQ(EncodeStatusReport("").size(), 2u);
}

TEST_F(ModuleMakerTest, ReportsStartThenEndOrStopAroundTheDialog)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    WriteHandOverFiles();
    for (const bool ok : {true, false}) {
        CMVK_DebugFileMakeApp app;
        SModuleSettings seen;
        std::vector<std::string> beforeDialog;
        EXPECT_EQ(app.Run("Cardell", kLine,
                          [&](const SModuleSettings& settings) {
                              seen = settings;
                              beforeDialog = ReceivedTexts(server);
                              return ok;
                          }),
                  0);
        EXPECT_EQ(beforeDialog, std::vector<std::string>{"Start"});
        EXPECT_EQ(ReceivedTexts(server), std::vector<std::string>{ok ? "End" : "Stop"});
        EXPECT_EQ(seen.programImage1Path, GetUserHandOverFolder() + "MVtoCD.mot");
    }
}

TEST_F(ModuleMakerTest, UnusableOrEmptyCommandLinesAndASecondCopy)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    CLocalMessageServer other;
    ASSERT_EQ(other.Listen("OtherFrame"), CLocalMessageServer::EListen::Listening);
    int dialogs = 0;
    const auto runner = [&](const SModuleSettings&) {
        ++dialogs;
        return true;
    };
    CMVK_DebugFileMakeApp app;
    app.Run("Cardell", "", runner);
    EXPECT_TRUE(ReceivedTexts(server).empty());
    app.Run("Cardell", "hello world", runner);
    EXPECT_EQ(ReceivedTexts(server), std::vector<std::string>{"Error"});
    app.Run("Cardell", "-AUTO:OtherFrame 0x1 0x2", runner);
    EXPECT_EQ(ReceivedTexts(other), std::vector<std::string>{"Error"});
    app.Run("Cardell", "-AUTO:OtherFrame 0 0 0 0 0 0 0 0 SHx ../MVtoCD.bin MVtoCD.mot", runner);
    EXPECT_EQ(ReceivedTexts(other), std::vector<std::string>{"Error"});
    // An unknown window class still works; the reports find nobody.
    app.Run("Cardell", "-AUTO:NobodyListens 0 0 0 0 0 0 0 0 SHx MVtoCD.bin MVtoCD.mot", runner);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ReceivedTexts(server).empty());

    // A second copy while one runs ends without a word.
    const CSingleInstanceLock first("Cardell");
    ASSERT_TRUE(first.IsOwned());
    app.Run("Cardell", kLine, runner);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ReceivedTexts(server).empty());
    EXPECT_FALSE(CSingleInstanceLock("Cardell").IsOwned());
    EXPECT_TRUE(CSingleInstanceLock("OtherProgram").IsOwned());
}

// Reports of a worker, waited for on the test's thread.
class CWaitingReport : public IModuleMakeReport {
public:
    void OnMakeProgress(int percent) override
    {
        std::lock_guard lock(m_mutex);
        progress.push_back(percent);
    }
    void OnMakeDone(bool success, int failureCode) override
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        this->success = success;
        this->failureCode = failureCode;
        m_changed.notify_all();
    }
    bool WaitDone()
    {
        std::unique_lock lock(m_mutex);
        const bool done = m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; });
        m_done = false;
        return done;
    }
    std::vector<int> progress;
    bool success = false;
    int failureCode = -1;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

TEST_F(ModuleMakerTest, HandOverFilesStayAfterAFailureAndGoAfterSuccessOrQuit)
{
    const std::string folder = WriteHandOverFiles();
    const SAutoCommandLine parsed = ParseAutoCommandLine(kLine, folder);
    ASSERT_EQ(parsed.result, EAutoCommandLine::Accepted);
    // A file that is not named on the line stays whatever happens.
    const std::string stranger = m_temporary.WriteText("MVtoCD2.tvc", "not named");
    fs::copy_file(stranger, folder + "MVtoCD2.tvc");

    CModuleMakerDialogModel model(parsed.settings);
    CWaitingReport report;
    // A failed run (the output folder does not exist): the files stay for a retry.
    EXPECT_EQ(model.OnStartPressed(m_temporary.File("missing/out.mvd"), report),
              CModuleMakerDialogModel::EStart::Started);
    EXPECT_TRUE(model.IsBusy());
    ASSERT_TRUE(report.WaitDone());
    SMakeDoneOutcome outcome = model.OnMakeDone(report.success, report.failureCode);
    EXPECT_FALSE(outcome.success);
    EXPECT_STREQ(outcome.message, "Abort Error");
    EXPECT_FALSE(outcome.endDialog);
    EXPECT_FALSE(model.IsBusy());
    EXPECT_TRUE(fs::exists(folder + "MVtoCD.bin"));
    EXPECT_EQ(report.progress.front(), 0);

    // The next start takes the path typed into the field; success deletes the inputs.
    const std::string out = m_temporary.File("out.mvd");
    EXPECT_EQ(model.OnStartPressed(out, report), CModuleMakerDialogModel::EStart::Started);
    EXPECT_EQ(model.GetOutputPath(), out);
    ASSERT_TRUE(report.WaitDone());
    outcome = model.OnMakeDone(report.success, report.failureCode);
    EXPECT_TRUE(outcome.success);
    EXPECT_STREQ(outcome.message, "Completed");
    EXPECT_TRUE(outcome.endDialog);
    EXPECT_TRUE(fs::exists(out));
    for (const char* name : {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc"})
        EXPECT_FALSE(fs::exists(folder + name)) << name;
    EXPECT_TRUE(fs::exists(folder + "MVtoCD2.tvc"));

    // Quit deletes them too.
    WriteHandOverFiles();
    CModuleMakerDialogModel quitting(parsed.settings);
    quitting.OnQuit();
    for (const char* name : {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc"})
        EXPECT_FALSE(fs::exists(folder + name)) << name;
}

TEST_F(ModuleMakerTest, FailureMessagesPerCode)
{
    EXPECT_STREQ(FailureMessage(1), "ASEFile OpenError");
    EXPECT_STREQ(FailureMessage(2), "MVCFile OpenError");
    EXPECT_STREQ(FailureMessage(3), "MotFile OpenError");
    EXPECT_STREQ(FailureMessage(4), "Abort Error");
    EXPECT_STREQ(FailureMessage(99), "Abort Error");
}

}  // namespace
