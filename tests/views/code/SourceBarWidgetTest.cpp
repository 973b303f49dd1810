// The source bar as a widget (offscreen): height, button places, a click sending its command, the
// title cut with an ellipsis before the buttons, and the suspended look.

#include "views/code/SourceBar.h"

#include "shell/QtTestSupport.h"
#include "support/PaintCounter.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QPoint Middle(const CSourceBar& bar, int button)
{
    const SBarRect& r = bar.GetModel().GetButton(button).GetRect();
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST(SourceBarWidget, ClicksAndLayout)
{
    TestApplication();
    QWidget frame;
    frame.resize(320, 100);
    auto* bar = new CSourceBar(&frame);
    QRect area(0, 0, 320, 100);
    bar->Layout(area);
    EXPECT_EQ(area.top(), 16);
    EXPECT_EQ(bar->height(), 16);
    EXPECT_EQ(bar->GetModel().GetTitleWidth(), 320 - 4 - 12 - 2 - 12);
    EXPECT_EQ(bar->GetPicture(0).width(), 48);
    EXPECT_EQ(bar->GetPicture(0).height(), 12);
    frame.show();
    bar->SetActive(true);

    QSignalSpy commands(bar, &CSourceBar::CommandRequested);
    QTest::mouseClick(bar, Qt::LeftButton, {}, Middle(*bar, SourceBarModel::Forward));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).value<uint32_t>(), kCommandNextViewPoint);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(commands.count(), 1);

    bar->SuspendButtons();
    QTest::mouseClick(bar, Qt::LeftButton, {}, Middle(*bar, SourceBarModel::Back));
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(bar->GetModel().GetButton(SourceBarModel::Back).GetCell(), CBarButton::CellDisabled);
    bar->ResumeButtons();

    // Inactive: the click gives the frame the focus first; the release still sends the command.
    bar->SetActive(false);
    QSignalSpy focus(bar, &CSourceBar::FocusFrameRequested);
    QTest::mouseClick(bar, Qt::LeftButton, {}, Middle(*bar, SourceBarModel::Back));
    EXPECT_EQ(focus.count(), 1);
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands.at(1).at(0).value<uint32_t>(), kCommandPreviousViewPoint);

    // A long title ends with an ellipsis 4 pixels before the buttons.
    bar->SetTitle(std::string(300, 'W').c_str());
    const QImage picture = bar->grab().toImage();
    const QRgb background = picture.pixel(bar->GetModel().GetTitleWidth() - 2, 1);
    int titleInk = 0;
    for (int x = bar->GetModel().GetTitleWidth() - 4; x < bar->GetModel().GetTitleWidth(); ++x)
        for (int y = 0; y < 16; ++y)
            titleInk += picture.pixel(x, y) != background;
    EXPECT_EQ(titleInk, 0);
}

// The code view enables and disables the buttons as its history moves (Back, then a step inside the
// same file, leaves Forward disabled): the bar shows the new look at once, with the pointer elsewhere.
TEST(SourceBarWidget, ButtonsRepaintWhenTheirStateChanges)
{
    TestApplication();
    QWidget frame;
    frame.resize(320, 100);
    auto* bar = new CSourceBar(&frame);
    QRect area(0, 0, 320, 100);
    bar->Layout(area);
    frame.show();
    QApplication::processEvents();
    CPaintCounter paints({bar});
    for (auto [button, enable] :
         {std::pair{SourceBarModel::Forward, false}, std::pair{SourceBarModel::Back, false},
          std::pair{SourceBarModel::Back, true}}) {
        paints.count = 0;
        button == SourceBarModel::Back ? bar->EnableBack(enable) : bar->EnableForward(enable);
        QApplication::processEvents();
        EXPECT_GT(paints.count, 0) << button << enable;
        EXPECT_EQ(bar->GetModel().GetButton(button).GetCell() == CBarButton::CellDisabled, !enable);
    }
    // No change, no repaint.
    paints.count = 0;
    bar->EnableForward(false);
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
}

}  // namespace
