// File > Exit of the real tevrin program, linked to the simulated probe, ten times: each round starts
// the program with the stored setup of the big-endian board, waits for the link, opens the File
// menu with the mouse and times from the click on "Exit" to the end of the process (polled every
// 20 ms). Prints each round's time, the median and the longest. Run under an X display, with a
// window manager as on a desktop (openbox is started when installed):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_exit
// ROUNDS in the environment sets another number of rounds; PROGRAM=1 downloads the journeys' demo
// program first and opens its main, PROGRAM=run exits while that program runs (both need the
// journeys' tools: sh4-linux-gnu-gcc, sh-elf-ld, gdb-multiarch, qemu-sh4eb). Goal: every exit
// under 0.5 s.

#include "e2e/JourneyFixture.h"

#include "foundation/ToolRunner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class ExitBench : public JourneyTest {
protected:
    // Without PROGRAM no program is needed: the window manager only.
    static void SetUpTestSuite()
    {
        if (std::getenv("PROGRAM"))
            JourneyTest::SetUpTestSuite();
        else if (!StartSuite({}, "tevrin-exit-bench"))
            return;
        if (!HaveTool("openbox"))
            return;
        s_windowManager = fork();
        if (s_windowManager == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        SleepMs(500);
    }
    static void TearDownTestSuite()
    {
        if (s_windowManager > 0) {
            kill(s_windowManager, SIGTERM);
            waitpid(s_windowManager, nullptr, 0);
        }
        JourneyTest::TearDownTestSuite();
    }

    static pid_t s_windowManager;
};

pid_t ExitBench::s_windowManager = -1;

TEST_F(ExitBench, TenExits)
{
    const char* rounds = std::getenv("ROUNDS");
    const int count = rounds ? std::max(1, std::atoi(rounds)) : 10;
    std::vector<double> times;
    for (int round = 0; round < count; ++round) {
        WriteStoredSetup();
        const std::string program = std::getenv("PROGRAM") ? std::getenv("PROGRAM") : "";
        if (program == "run") {
            // Stopped at line 36, the breakpoint cleared, Run: the program runs on to its end loop.
            StartAndStopAtTheBreakpoint();
            ASSERT_FALSE(HasFailure());
            ClickSourceLine(kLinkChainLine - 1);
            SleepMs(500);
            KeyWhenEnabled("F5", "Run");
            WaitFor([](const SDump& d) { return ToolEnabled(d, "Break") && !ToolEnabled(d, "Run"); }, 5000,
                    "the running state");
        } else {
            StartAndLink();
            ASSERT_FALSE(HasFailure());
            if (!program.empty())
                DownloadSetPcAndOpenMain();
        }
        ASSERT_FALSE(HasFailure());
        SDump dump = tevrin.Dump();
        const SShownWidget* bar = dump.FindClass("QMenuBar");
        ASSERT_NE(bar, nullptr) << dump.Summary();
        const SShownWidget::SAction* file = bar->FindAction("File");
        ASSERT_NE(file, nullptr);
        desktop->Click(file->x + file->width / 2, file->y + file->height / 2);
        dump = WaitFor([](const SDump& d) { return d.MenuEntry("Exit") != nullptr; }, 5000, "File > Exit");
        const SShownWidget::SAction* exit = dump.MenuEntry("Exit");
        ASSERT_NE(exit, nullptr);
        const auto clicked = std::chrono::steady_clock::now();
        desktop->Click(exit->x + exit->width / 2, exit->y + exit->height / 2);
        ASSERT_TRUE(tevrin.WaitExit(20000)) << "the program did not end";
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        times.push_back(seconds);
        std::printf("exit %2d: %.3f s\n", round + 1, seconds);
        std::fflush(stdout);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("median %.3f s, longest %.3f s (%zu exits)\n", sorted[sorted.size() / 2], sorted.back(),
                sorted.size());
}

}  // namespace
