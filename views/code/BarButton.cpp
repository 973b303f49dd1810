/*
 * Tracks the mouse over the source bar's two buttons and turns each event into an SBarAction for
 * the window to carry out. The buttons hold their own state and report whether a change needs
 * painting; the model adds which button is tracked and whether a press is in progress. Load must
 * come before Layout, because the positions depend on the button size.
 */
#include "views/code/BarButton.h"

#include "res/StringTable.h"

bool CBarButton::Load(int pictureHeight)
{
    const char* text = FindResourceString(commandId);
    if (!text || pictureHeight <= 0)
        return false;
    size = pictureHeight;
    rect = SBarRect{0, 0, size, size};
    tooltipText = text;
    return true;
}

bool CBarButton::Press()
{
    // False also means the press was refused, and LeftButtonDown then starts no tracking for it.
    if (flags != 0 || state == Pressed)
        return false;
    state = Pressed;
    return true;
}

bool CBarButton::Hover()
{
    if (flags != 0 || state == Hot)
        return false;
    state = Hot;
    return true;
}

bool CBarButton::Leave()
{
    // The state is reset even on a disabled or suspended button, so it comes back as normal later;
    // no repaint is due because GetCell draws the disabled cell meanwhile.
    const bool repaint = flags == 0 && state != Normal;
    state = Normal;
    return repaint;
}

// ---- SourceBarModel ----------------------------------------------------------------------------

SourceBarModel::SourceBarModel()
    : buttons{CBarButton(kCommandPreviousViewPoint), CBarButton(kCommandNextViewPoint)}
{
}

bool SourceBarModel::Load(int pictureHeight)
{
    return buttons[Back].Load(pictureHeight) && buttons[Forward].Load(pictureHeight);
}

int SourceBarModel::Layout(int barWidth)
{
    // Works from the right edge inwards: with width 200 and 16-pixel buttons, Forward lands at 180
    // and Back at 162, which is also the title width.
    int x = barWidth;
    x -= kGapRightOfForward + buttons[Forward].GetSize();
    buttons[Forward].MoveTo(x, (kBarHeight - buttons[Forward].GetSize()) / 2);
    x -= kGapBetweenButtons + buttons[Back].GetSize();
    buttons[Back].MoveTo(x, (kBarHeight - buttons[Back].GetSize()) / 2);
    // On a bar too narrow for both buttons x goes negative; the title then gets no width, while
    // Back keeps its negative position.
    titleWidth = x < 0 ? 0 : x;
    return titleWidth;
}

void SourceBarModel::EnableBack(bool enable) { enable ? buttons[Back].Enable() : buttons[Back].Disable(); }

void SourceBarModel::EnableForward(bool enable)
{
    enable ? buttons[Forward].Enable() : buttons[Forward].Disable();
}

void SourceBarModel::SuspendButtons()
{
    for (CBarButton& button : buttons)
        button.Suspend();
}

void SourceBarModel::ResumeButtons()
{
    for (CBarButton& button : buttons)
        button.Resume();
}

int SourceBarModel::HitTest(int x, int y) const
{
    for (int i = 0; i < ButtonCount; ++i)
        if (buttons[i].GetRect().Contains(x, y))
            return i;
    return NoButton;
}

SBarAction SourceBarModel::LeftButtonDown(int x, int y)
{
    SBarAction action;
    const int hit = HitTest(x, y);
    if (hit != NoButton && buttons[hit].Press()) {
        // Must be read before tracked changes: a button already tracked got its capture when the
        // mouse moved onto it.
        action.capture = tracked == NoButton;
        tracked = hit;
        pressing = true;
        action.repaint = true;
    }
    action.focusFrame = !active;
    return action;
}

SBarAction SourceBarModel::LeftButtonDoubleClick(int x, int y)
{
    SBarAction action;
    const int hit = HitTest(x, y);
    if (hit != NoButton && buttons[hit].Press()) {
        tracked = hit;
        pressing = true;
        action.capture = true;
        action.repaint = true;
    }
    return action;
}

SBarAction SourceBarModel::LeftButtonUp(int x, int y)
{
    SBarAction action;
    if (!pressing)
        return action;
    const int hit = HitTest(x, y);
    // Only a release over the button that was pressed sends its command. That button stays tracked
    // and turns hot, so the capture is kept.
    if (hit != NoButton && hit == tracked) {
        action.repaint = buttons[hit].Hover();
        action.command = buttons[hit].GetCommandId();
    } else {
        // Released elsewhere, the click is cancelled: the pressed button returns to normal, and
        // the one under the mouse, if there is one, becomes the tracked one.
        if (tracked != NoButton)
            action.repaint = buttons[tracked].Leave();
        if (hit == NoButton)
            action.releaseCapture = true;
        else
            action.repaint = buttons[hit].Hover() || action.repaint;
        tracked = hit;
    }
    pressing = false;
    return action;
}

SBarAction SourceBarModel::MouseMove(int x, int y)
{
    SBarAction action;
    const int hit = HitTest(x, y);
    if (pressing) {
        // During a press tracked stays fixed: dragging off the button shows it hot, and dragging
        // back shows it pressed again.
        if (tracked != NoButton)
            action.repaint = hit == tracked ? buttons[tracked].Press() : buttons[tracked].Hover();
        return action;
    }
    if (hit == tracked)
        return action;
    if (tracked != NoButton)
        action.repaint = buttons[tracked].Leave();
    if (hit == NoButton) {
        action.releaseCapture = true;
    } else {
        // Hover stands first because || would skip it, and with it the state change, once repaint
        // is already true.
        action.repaint = buttons[hit].Hover() || action.repaint;
        action.capture = tracked == NoButton;
    }
    tracked = hit;
    return action;
}

SBarAction SourceBarModel::MouseLeft()
{
    SBarAction action;
    // A press in progress is left for LeftButtonUp to finish.
    if (pressing || tracked == NoButton)
        return action;
    action.repaint = buttons[tracked].Leave();
    tracked = NoButton;
    return action;
}

SBarAction SourceBarModel::RightButtonDown() const
{
    SBarAction action;
    action.focusFrame = true;
    return action;
}
