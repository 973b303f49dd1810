#pragma once
// Drives the real tevrin program as a user does: the program runs as its own process on the X
// display (Xvfb in the tests), input goes in through the X test extension (pointer moves, clicks,
// key presses), and what the windows show comes back from the program's test probe (see
// shell/TestProbe.h) as a dump of widgets, their screen rectangles, texts and rows.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

// One widget of a dump.
struct SShownWidget {
    struct SRow {
        int depth = 0;
        int x = 0, y = 0;
        std::vector<std::string> cells;
        std::vector<int> cellX;
    };
    struct SLine {
        int line = 0;
        int x = 0, y = 0;
        std::string text;
    };
    struct SAction {
        std::string text;
        int x = 0, y = 0, width = 0, height = 0;
        bool enabled = false, checked = false;
    };
    int top = 0;  // index of its top-level window in the dump
    std::string className, name, pane;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text, font;
    std::vector<std::string> items;  // combo box entries
    std::vector<SRow> rows;          // item views
    std::vector<std::string> plain;  // plain text lines
    std::vector<SLine> lines;        // code view lines on the screen
    std::vector<SAction> actions;    // menu, menu bar and tool bar entries
    // Code view: PC mark line, caret line, mode, font, frame mark line, text x, char width.
    int pcLine = -1, caretLine = -1, mode = -1, frameLine = -1, textX = 0, charWidth = 0;
    // Plain text: the screen x and y of its first character (left edge, line top), the height of a
    // line, the width of 100 characters and the selection (character indexes).
    int plainX = 0, plainY = 0, lineHeight = 0, hundredCharsWidth = 0, selectionStart = 0, selectionEnd = 0;
    std::string viewFont;

    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
    const SRow* FindRow(const std::string& firstCell) const;
    const SAction* FindAction(const std::string& text) const;  // text without '&' and the key
};

struct SDump {
    int64_t time = 0;
    std::string activeWindow, modal, popup, focus;
    std::map<std::string, std::pair<int64_t, uint64_t>> paints;  // pane -> last paint ns, count
    std::vector<SShownWidget> widgets;
    int topCount = 0;

    const SShownWidget* Find(const std::function<bool(const SShownWidget&)>& test) const;
    const SShownWidget* FindClass(const std::string& className, const std::string& pane = "") const;
    const SShownWidget* FindName(const std::string& name, const std::string& pane = "") const;
    // A visible popup menu with this entry.
    const SShownWidget::SAction* MenuEntry(const std::string& text) const;
    // Text of every widget, for failure messages.
    std::string Summary() const;

    // The module-file maker's reports the program received: how many, the last one.
    uint64_t moduleMakerReports = 0;
    std::string moduleMakerStatus;
};

int64_t SteadyNowNs();
// The end of a wait of timeoutMs in the release build, TEVRIN_TEST_TIME_SCALE times as long in a
// sanitizer build.
std::chrono::steady_clock::time_point WaitDeadline(int timeoutMs);

// The program under test.
class CTevrinProcess {
public:
    CTevrinProcess() = default;
    ~CTevrinProcess();
    // Starts program with arguments; the probe folder and settings file go in its environment.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& probeFolder, const std::string& settingsFile, const std::string& logFile);
    bool Running();
    // The time limits below are the release build's: a sanitizer build's tests run them
    // TEVRIN_TEST_TIME_SCALE times as long (support/TimeScale.h).
    // Waits for the program to end by itself; false on time-out.
    bool WaitExit(int timeoutMs, int* status = nullptr);
    void Kill();
    SDump Dump(int timeoutMs = 5000);
    // Dumps until test holds; the last dump in result.
    bool WaitFor(const std::function<bool(const SDump&)>& test, int timeoutMs, SDump* result = nullptr);

private:
    int m_pid = -1;
    std::string m_probe;
};

// The X display's test extension.
class CDesktop {
public:
    CDesktop();
    ~CDesktop();
    bool IsOpen() const { return m_display != nullptr; }
    void MoveTo(int x, int y);
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y);
    void Press(int button);
    void Release(int button);
    // A key by its X name ("F9", "Return", "a"), with modifiers by name ("Control_L", "Shift_L").
    void Key(const std::string& name, const std::vector<std::string>& modifiers = {});
    void KeyDown(const std::string& name);
    void KeyUp(const std::string& name);
    // Types text character by character (shift where the character needs it).
    void Type(const std::string& text);
    void Flush();

private:
    void KeyCode(unsigned code, bool down);
    _XDisplay* m_display = nullptr;
};

void SleepMs(int ms);
