#pragma once
// A test with CPU0's main window made and shown, the frame facade reset before and after it.

#include "QtTestSupport.h"

#include "shell/MainWindow.h"
#include "shell/core/FrameFacade.h"

#include <gtest/gtest.h>

#include <memory>

class CShownMainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ResetFrameFacade();
        frame = std::make_unique<CMainFrame>(0);
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        ResetFrameFacade();
    }

    std::unique_ptr<CMainFrame> frame;
};
