// The code view above the call-stack pane in one offscreen window, joined to a scripted main
// window of core 0 as the real main window joins its panes: the call-stack tests against the
// simulated probe build it the same way.
#pragma once

#include "debuginfo/AccessLayer.h"
#include "execution/BackEnd.h"
#include "execution/ExecutionTestSupport.h"
#include "execution/TargetState.h"
#include "shell/QtTestSupport.h"
#include "shell/controls/PaneFont.h"
#include "shell/core/FramePanes.h"
#include "support/PaneRelay.h"
#include "views/code/SourceBar.h"
#include "views/code/SourceView.h"
#include "views/stack/CallFrameView.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The main window of core 0 with the call-stack pane and the code view.
class CStackFrame : public execution_test::CScriptedFrame {
public:
    using CScriptedFrame::CScriptedFrame;
    intptr_t SendToPanes(const SMessage& message) override
    {
        CScriptedFrame::SendToPanes(message);
        return Relay().SendToPanes(message);
    }
    void EnterRunningState() override
    {
        CScriptedFrame::EnterRunningState();
        if (code)
            code->OnTargetRunning();
        if (pane)
            pane->OnTargetRunning();
    }
    void EnterStoppedState() override
    {
        CScriptedFrame::EnterStoppedState();
        ++stops;
        Relay().EnterStoppedState();
    }
    // The window's relay with the code view and the Call Stack pane in their slots.
    CFramePanes Relay()
    {
        CFramePanes panes;
        panes.SetCodeView(code);
        panes.SetPane(EPane::CallStack, pane);
        return panes;
    }
    void SelectCallFrame(unsigned level) override
    {
        selected.push_back(static_cast<int>(level));
        if (code)
            code->ShowCallFrame(static_cast<int>(level));
    }
    CSourceView* code = nullptr;
    CCallFrameView* pane = nullptr;
    int stops = 0;
    std::vector<int> selected;
};

struct SStackPaneWindow {
    // Builds and shows the window, loads the panes' settings and joins them to the frame, for
    // core 0 with the stored setup applied.
    void Open(CStackFrame& frame)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        bar = new CSourceBar(window.get());
        code = new CSourceView(bar, window.get());
        pane = new CCallFrameView(window.get());
        layout->addWidget(bar);
        layout->addWidget(code, 3);
        layout->addWidget(pane, 1);
        window->resize(760, 700);
        window->show();
        ASSERT_TRUE(code->SetLogFont(StockFixedLogFont()));
        pane->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        frame.code = code;
        frame.pane = pane;
        code->OnPaneMessage(SMessage{UWM_SET_CPU, 0, 0, {}});
        RelayToPane(code, SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
        code->GetListing().SelectFetchByteOrder();
    }
    // Parts the panes from the frame and closes the window.
    void Close(CStackFrame& frame)
    {
        frame.code = nullptr;
        frame.pane = nullptr;
        window.reset();
    }
    // A click on the row's first cell, as the user selects a frame.
    void ClickRow(int row)
    {
        CCallFrameListCtrl* list = pane->List();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<QWidget> window;
    CSourceBar* bar = nullptr;
    CSourceView* code = nullptr;
    CCallFrameView* pane = nullptr;
};

// A test of the stack panes against the simulated probe: at set-up the test's main window of core 0
// is replaced by one that joins the panes (the old one goes first); at tear-down the panes' window
// closes, the back end ends and the programs are unloaded.
template <class Param>
class CStackPaneTest : public execution_test::CExecutionTest,
                       public ::testing::WithParamInterface<Param>,
                       private SApplicationFirst {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        frame.reset();
        auto stackFrame = std::make_unique<CStackFrame>(0);
        m_frame = stackFrame.get();
        frame = std::move(stackFrame);
    }
    void TearDown() override
    {
        m_stack.Close(*m_frame);
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    CStackFrame* m_frame = nullptr;
    SStackPaneWindow m_stack;
};
