#pragma once
// The source bar's logic apart from its window: the two light buttons ("Previous View Point" and
// "Next View Point") with their states and flags, the bar's layout, its hit test and the mouse
// tracking that decides when a button shows pressed or hot and when a click sends its command.
// The Qt source bar draws this model and forwards the mouse to it.
//
// Toolkit-free.

#include <cstdint>
#include <string>

constexpr uint32_t kCommandPreviousViewPoint = 32935;
constexpr uint32_t kCommandNextViewPoint = 32936;

struct SBarRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CBarButton {
public:
    enum EState { Normal = 0, Pressed = 1, Hot = 2 };
    enum EFlag { FlagDisabled = 1, FlagSuspended = 2 };
    // The cells of the button's picture strip, left to right.
    enum ECell { CellNormal = 0, CellPressed = 1, CellHot = 2, CellDisabled = 3 };

    explicit CBarButton(uint32_t commandId) : commandId(commandId) { }
    virtual ~CBarButton() = default;

    // Takes the square's size (the picture's height) and the tooltip, the string-table text with
    // the command id; false when the string table has no such text.
    bool Load(int pictureHeight);
    void MoveTo(int x, int y) { rect = SBarRect{x, y, x + size, y + size}; }

    uint32_t GetCommandId() const { return commandId; }
    int GetSize() const { return size; }
    const SBarRect& GetRect() const { return rect; }
    const std::string& GetTooltipText() const { return tooltipText; }
    int GetState() const { return state; }
    int GetFlags() const { return flags; }

    // Each true when the button changed and needs a repaint. A disabled or suspended button can be
    // neither pressed nor hot.
    bool Press();
    bool Hover();
    bool Leave();
    void Disable() { flags |= FlagDisabled; }
    void Enable() { flags &= ~FlagDisabled; }
    void Suspend() { flags |= FlagSuspended; }
    void Resume() { flags &= ~FlagSuspended; }
    // The cell to draw: disabled whenever a flag is set, else the state.
    int GetCell() const { return flags != 0 ? CellDisabled : state; }

private:
    uint32_t commandId;
    int size = 0;
    SBarRect rect;
    std::string tooltipText;
    int flags = 0;
    int state = Normal;
};

// What a mouse event asks of the bar's window.
struct SBarAction {
    bool repaint = false;
    bool capture = false;
    bool releaseCapture = false;
    // Give the keyboard focus to the main window (the bar is not active).
    bool focusFrame = false;
    // Send this command to the main window (0: none).
    uint32_t command = 0;
};

class SourceBarModel {
public:
    static constexpr int kBarHeight = 16;
    static constexpr int kGapRightOfForward = 4;
    static constexpr int kGapBetweenButtons = 2;
    static constexpr int kTitleInset = 4;
    enum { Back = 0, Forward = 1, ButtonCount = 2, NoButton = -1 };

    SourceBarModel();

    // Loads both buttons; false when a tooltip text is missing.
    bool Load(int pictureHeight);
    // Places the buttons at the right of a bar of the given width and returns the title width.
    int Layout(int barWidth);

    void SetTitle(const std::string& newTitle) { title = newTitle; }
    const std::string& GetTitle() const { return title; }
    void SetActive(bool flag) { active = flag; }
    bool IsActive() const { return active; }
    int GetTitleWidth() const { return titleWidth; }

    void EnableBack(bool enable);
    void EnableForward(bool enable);
    void SuspendButtons();
    void ResumeButtons();

    int HitTest(int x, int y) const;
    CBarButton& GetButton(int index) { return buttons[index]; }
    const CBarButton& GetButton(int index) const { return buttons[index]; }
    int GetTracked() const { return tracked; }
    bool IsPressing() const { return pressing; }

    SBarAction LeftButtonDown(int x, int y);
    SBarAction LeftButtonDoubleClick(int x, int y);
    SBarAction LeftButtonUp(int x, int y);
    SBarAction MouseMove(int x, int y);
    // The mouse left the bar's window without a button held.
    SBarAction MouseLeft();
    SBarAction RightButtonDown() const;

private:
    bool active = false;
    std::string title;
    CBarButton buttons[ButtonCount];
    int tracked = NoButton;
    bool pressing = false;
    int titleWidth = 0;
};
