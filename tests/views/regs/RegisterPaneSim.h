#pragma once
// The register and peripheral panes against the simulated probe: the pane alone in a main window
// of its own, the back end linked to the board of the case, the pane's rows built.

#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"
#include "support/PaneRelay.h"

#include <gtest/gtest.h>

#include <memory>

struct SBoardCase {
    const char* cpu;
    const char* board;
    uint32_t ram;
    SKeyCode key;
    uint32_t systemClock;
};

// Every sample CPU with a simulated board.
inline const SBoardCase kSampleBoards[] = {
    {"4Big", "sh4-big", 0x0C000000, {}, 33333333},
    {"4ALittle", "sh4a-little", 0x08000000, {}, 33333333},
    {"2AFpu", "sh2a-fpu", 0x0C000000, {0, 0x0123456789ABCDEF}, 20000000},
    {"Dsp", "shdsp", 0x04000000, {}, 33333333},
    {"4ADual", "sh4a-dual", 0x08000000, {0, 0x5EC0DE01}, 33333333},
};

template <class View, class Frame>
class CRegisterPaneSim : public execution_test::CExecutionTest,
                         public ::testing::WithParamInterface<SBoardCase> {
protected:
    // From SetUp (under ASSERT_NO_FATAL_FAILURE): the pane shown at its size, the target linked.
    void OpenPaneLinked(int width, int height)
    {
        TestApplication();
        CExecutionTest::SetUp();
        frame.reset();
        auto paneFrame = std::make_unique<Frame>(0);
        panes = paneFrame.get();
        frame = std::move(paneFrame);

        view = std::make_unique<View>();
        view->resize(width, height);
        view->show();
        view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        panes->view = view.get();

        ASSERT_NO_FATAL_FAILURE(
            StartBackEndLinked(GetParam().board, GetParam().cpu, GetParam().key, GetParam().systemClock));
        ASSERT_TRUE(IsTargetReady()) << ::testing::PrintToString(frame->log)
                                     << ::testing::PrintToString(frame->errors);
        if (view->Tree()->TopLevelCount() == 0)
            RelayToPane(view.get(), SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
        ASSERT_GT(view->Tree()->TopLevelCount(), 0);
    }

    void TearDown() override
    {
        panes->view = nullptr;
        view.reset();
        if (IsTargetControlStarted())
            TerminateBackEnd();
        CExecutionTest::TearDown();
    }

    Frame* panes = nullptr;
    std::unique_ptr<View> view;
};
