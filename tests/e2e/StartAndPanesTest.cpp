// A start at an address where something answers that is no probe, and the register pane's value
// editor under the mouse: the real tevrin program on an X display with openbox, input through the
// X test extension (see JourneyFixture.h).

#include "e2e/JourneyFixture.h"

#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "support/StoredProbeSetup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A TCP listener on 127.0.0.1 that takes every connection and answers whatever comes with bytes
// no probe sends (a web server's refusal), or reads it and answers nothing.
class CNoProbeListener {
public:
    enum class EAnswer { Garbage, Nothing };

    explicit CNoProbeListener(EAnswer answer) : m_answer(answer)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 4) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CNoProbeListener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const pollfd& peer : m_peers)
            close(peer.fd);
        if (m_listener >= 0)
            close(m_listener);
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        static const char kAnswer[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
        while (!m_stop) {
            std::vector<pollfd> waits{{m_listener, POLLIN, 0}};
            waits.insert(waits.end(), m_peers.begin(), m_peers.end());
            if (poll(waits.data(), waits.size(), 50) <= 0)
                continue;
            if (waits[0].revents & POLLIN) {
                const int peer = accept(m_listener, nullptr, nullptr);
                if (peer >= 0)
                    m_peers.push_back({peer, POLLIN, 0});
            }
            for (size_t i = 1; i < waits.size(); ++i) {
                if (!(waits[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char bytes[256];
                if (read(waits[i].fd, bytes, sizeof bytes) > 0 &&
                    (m_answer == EAnswer::Nothing || write(waits[i].fd, kAnswer, sizeof kAnswer - 1) > 0))
                    continue;
                close(waits[i].fd);
                m_peers.erase(std::find_if(m_peers.begin(), m_peers.end(),
                                           [&](const pollfd& peer) { return peer.fd == waits[i].fd; }));
            }
        }
    }

    const EAnswer m_answer;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<pollfd> m_peers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class StartAndPanesTest : public JourneyTest {
protected:
    // No program is needed: only the window manager besides the display.
    static void SetUpTestSuite()
    {
        if (!StartSuite({"openbox"}, "tevrin-start-panes"))
            return;
        s_windowManager = fork();
        if (s_windowManager == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        SleepMs(500);  // the manager takes the display before the first window maps
    }
    static void TearDownTestSuite()
    {
        if (s_windowManager > 0) {
            kill(s_windowManager, SIGTERM);
            waitpid(s_windowManager, nullptr, 0);
        }
        JourneyTest::TearDownTestSuite();
    }

    // The stored setup of the big-endian board (4Big) with the probe's address at this port.
    void WriteSetupAtPort(uint16_t probePort)
    {
        CProfileStore& profile = GetProfile();
        profile.Clear();
        WriteBigEndianProbeSetup(profile, probePort);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
        profile.Clear();
    }

    // The Ether Setup's two fields, top to bottom (address, port).
    static std::vector<const SShownWidget*> EtherFields(const SDump& dump)
    {
        std::vector<const SShownWidget*> edits;
        for (const SShownWidget& w : dump.widgets)
            if (w.className == "QLineEdit" && InWindow(dump, w, "CEtherSetupDlg"))
                edits.push_back(&w);
        std::sort(edits.begin(), edits.end(),
                  [](const SShownWidget* a, const SShownWidget* b) { return a->y < b->y; });
        return edits;
    }

    // The simulated probe's address and port typed into the open Ether Setup, then OK.
    void AnswerEtherSetup()
    {
        SDump dump = tevrin.Dump();
        std::vector<const SShownWidget*> edits = EtherFields(dump);
        ASSERT_EQ(edits.size(), 2u) << dump.Summary();
        const std::string portText = std::to_string(port);
        for (const auto& [edit, text] :
             {std::pair{edits[0], std::string("127.0.0.1")}, std::pair{edits[1], portText}}) {
            desktop->Click(edit->CenterX(), edit->CenterY());
            desktop->Key("a", {"Control_L"});
            desktop->Type(text);
        }
        dump = WaitFor(
            [&](const SDump& d) {
                const std::vector<const SShownWidget*> shown = EtherFields(d);
                return shown.size() == 2 && shown[0]->text == "127.0.0.1" && shown[1]->text == portText;
            },
            5000, "the probe's address and port typed");
        const SShownWidget* ok = dump.Find([&](const SShownWidget& w) {
            return w.className == "QPushButton" && PlainText(w.text) == "OK" &&
                InWindow(dump, w, "CEtherSetupDlg");
        });
        ASSERT_NE(ok, nullptr) << dump.Summary();
        desktop->Click(ok->CenterX(), ok->CenterY());
    }

    // Started with the stored setup at an address where something answers that is no probe: its
    // error is shown, then Ether Setup alone, which can mend the address (no advice box and no
    // System Setup come over it); the simulated probe's address typed into it.
    void StartAtAnAddressWithoutAProbe(CNoProbeListener::EAnswer answer, const std::string& error,
                                       const std::vector<std::string>& arguments)
    {
        m_noProbe = std::make_unique<CNoProbeListener>(answer);
        ASSERT_NE(m_noProbe->Port(), 0);
        WriteSetupAtPort(m_noProbe->Port());
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(StartTevrin(arguments));

        SDump dump = WaitFor([](const SDump& d) { return d.modal == "QMessageBox"; }, 20000, "the error");
        ASSERT_FALSE(HasFailure());
        const SShownWidget* text = dump.FindName("qt_msgbox_label");
        ASSERT_NE(text, nullptr) << dump.Summary();
        EXPECT_EQ(text->text, error);
        const SShownWidget* ok =
            dump.Find([](const SShownWidget& w) { return w.className == "QPushButton" && w.text == "OK"; });
        ASSERT_NE(ok, nullptr) << dump.Summary();
        desktop->Click(ok->CenterX(), ok->CenterY());

        dump = WaitFor([](const SDump& d) { return d.modal == "CEtherSetupDlg"; }, 10000, "Ether Setup");
        ASSERT_FALSE(HasFailure());
        // Ether Setup stays the one dialog while the user reads it: whatever the error posted
        // would have been served by now.
        EXPECT_FALSE(tevrin.WaitFor(
            [](const SDump& d) {
                return d.modal != "CEtherSetupDlg" || d.FindClass("QMessageBox") ||
                    d.FindClass("CSystemSetupDlg");
            },
            1500, &dump))
            << "another dialog over Ether Setup:\n"
            << dump.Summary();
        AnswerEtherSetup();
    }

    std::unique_ptr<CNoProbeListener> m_noProbe;
    static pid_t s_windowManager;
};

pid_t StartAndPanesTest::s_windowManager = -1;

// A peer that reads and answers nothing fails the probe's resynchronisation. Without a switch,
// the mended address links the stored big-endian board: no System Setup.
TEST_F(StartAndPanesTest, AnAddressWithoutAProbeOffersEtherSetupAlone)
{
    StartAtAnAddressWithoutAProbe(CNoProbeListener::EAnswer::Nothing, "Debug Target Error [code:0208]", {});
    ASSERT_FALSE(HasFailure());
    WaitForLinks(1, "the link to the stored board");
    const SDump dump = tevrin.Dump();
    EXPECT_EQ(dump.modal, "-") << dump.Summary();
    EXPECT_FALSE(dump.FindClass("CSystemSetupDlg")) << dump.Summary();
}

// A peer that answers garbage breaks the link. With /S, System Setup comes once Ether Setup has
// closed, and shows the stored CPU; its OK links.
TEST_F(StartAndPanesTest, SystemSetupAfterAMendedAddressShowsTheStoredSetup)
{
    StartAtAnAddressWithoutAProbe(CNoProbeListener::EAnswer::Garbage, "Linkage Error", {"/S"});
    ASSERT_FALSE(HasFailure());
    SDump dump = WaitFor(
        [](const SDump& d) { return d.FindClass("CSystemSetupDlg") && !d.FindClass("CEtherSetupDlg"); },
        20000, "System Setup after Ether Setup");
    ASSERT_FALSE(HasFailure());
    const SShownWidget* cpu = dump.Find([&](const SShownWidget& w) {
        return w.className == "QComboBox" && InWindow(dump, w, "CSystemSetupDlg") &&
            std::find(w.items.begin(), w.items.end(), "4Big") != w.items.end();
    });
    ASSERT_NE(cpu, nullptr) << dump.Summary();
    EXPECT_EQ(cpu->text, "4Big") << "System Setup shows the stored CPU";
    const SShownWidget* ok = dump.Find([&](const SShownWidget& w) {
        return w.className == "QPushButton" && PlainText(w.text) == "OK" &&
            InWindow(dump, w, "CSystemSetupDlg");
    });
    ASSERT_NE(ok, nullptr) << dump.Summary();
    desktop->Click(ok->CenterX(), ok->CenterY());
    WaitForLinks(1, "the link to the stored board");
}

// A double click on the value of a register row opens the value editor whether the row was
// selected before or not, and the editor stays open.
TEST_F(StartAndPanesTest, DoubleClickOnARegisterValueOpensTheEditor)
{
    WriteStoredSetup();
    StartAndLink();
    ASSERT_FALSE(HasFailure());
    ShowTab("Registers");
    const auto hasValues = [](const SDump& d) {
        return Cell(d, "Registers", "R1").size() == 8 && Cell(d, "Registers", "R2").size() == 8;
    };
    WaitFor(hasValues, 10000, "the registers' values");
    ASSERT_FALSE(HasFailure());
    const auto registerRow = [](const SDump& d, const std::string& name) -> const SShownWidget::SRow* {
        const SShownWidget* view =
            d.Find([&](const SShownWidget& w) { return w.pane == "Registers" && w.FindRow(name); });
        return view ? view->FindRow(name) : nullptr;
    };
    for (const bool selectedBefore : {false, true}) {
        SCOPED_TRACE(selectedBefore ? "the row selected before" : "another row selected before");
        SDump dump = tevrin.Dump();
        const SShownWidget::SRow* before = registerRow(dump, selectedBefore ? "R2" : "R1");
        ASSERT_TRUE(before && before->cellX.size() == 2) << dump.Summary();
        desktop->Click(before->cellX[0], before->y);
        SleepMs(600);  // two single clicks, not a double click
        dump = tevrin.Dump();
        const SShownWidget::SRow* row = registerRow(dump, "R2");
        ASSERT_TRUE(row && row->cellX.size() == 2) << dump.Summary();
        desktop->DoubleClick(row->cellX[1], row->y);
        WaitFor([](const SDump& d) { return d.focus == "CValueEdit"; }, 5000, "the value editor");
        SleepMs(500);
        dump = tevrin.Dump();
        EXPECT_EQ(dump.focus, "CValueEdit") << "the editor did not stay open:\n" << dump.Summary();
        desktop->Key("Escape");
        WaitFor([](const SDump& d) { return d.focus != "CValueEdit"; }, 5000, "the editor closed by Esc");
        ASSERT_FALSE(HasFailure());
    }
}

}  // namespace
