/*
 * Runs the program under test as a child process, asks it for dumps through files in a probe
 * folder, and sends it pointer and key input through the X test extension. CTevrinProcess::Dump
 * writes a request file, waits for the reply file and has ParseDump turn its tab-separated lines
 * into an SDump; WaitFor repeats this until a condition holds. A positive m_pid stands for a child
 * that has not been reaped yet. The input methods of CDesktop share one display connection and use
 * it unchecked, so IsOpen() must hold before they are called.
 */
#include "e2e/Desktop.h"

#include "support/TimeScale.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Keeps empty fields, so that positions stay fixed: "a\t\tb" gives "a", "" and "b". Even an empty
// line gives one empty field, which lets ParseDump read f[0] without a size check.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

// A missing field counts as 0, so a record with fewer fields still parses; text that is no number
// gives 0 too.
int Int(const std::vector<std::string>& f, size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; }

std::string Field(const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); }

// A menu text without its '&' marks and key column.
std::string PlainMenuText(std::string text)
{
    // Cuts at the tab first, so "&Run\tF5" becomes "Run".
    const size_t tab = text.find('\t');
    if (tab != std::string::npos)
        text.erase(tab);
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Reads one record per line, its kind in the first field. A W line opens a widget, and the detail
// lines after it (I, X, R, S, G, L, A) belong to that widget until the next W. Unknown kinds, and
// detail lines before the first W, are skipped.
SDump ParseDump(const std::string& text)
{
    SDump dump;
    std::istringstream in(text);
    std::string line;
    SShownWidget* current = nullptr;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        const std::string& kind = f[0];
        if (kind == "T") {
            dump.time = std::atoll(Field(f, 1).c_str());
        } else if (kind == "F") {
            dump.activeWindow = Field(f, 1);
            dump.modal = Field(f, 2);
            dump.popup = Field(f, 3);
            dump.focus = Field(f, 4);
        } else if (kind == "P") {
            dump.paints[Field(f, 1)] = {std::atoll(Field(f, 2).c_str()),
                                        std::strtoull(Field(f, 3).c_str(), nullptr, 10)};
        } else if (kind == "C") {
            dump.moduleMakerReports = std::strtoull(Field(f, 1).c_str(), nullptr, 10);
            dump.moduleMakerStatus = Field(f, 2);
        } else if (kind == "TOP") {
            ++dump.topCount;
        } else if (kind == "W") {
            SShownWidget w;
            // The latest TOP line owns the widget, so the first window's widgets get 0; a widget
            // before any TOP line would get -1.
            w.top = dump.topCount - 1;
            w.className = Field(f, 1);
            w.name = Field(f, 2);
            w.pane = Field(f, 3);
            w.x = Int(f, 4);
            w.y = Int(f, 5);
            w.width = Int(f, 6);
            w.height = Int(f, 7);
            w.text = Field(f, 8);
            w.font = Field(f, 9);
            dump.widgets.push_back(std::move(w));
            // The push_back above may move the vector's elements, so current is taken anew after
            // each one and must not be kept across another.
            current = &dump.widgets.back();
        } else if (current && kind == "I") {
            current->items.push_back(Field(f, 1));
        } else if (current && kind == "X") {
            current->plain.push_back(Field(f, 1));
        } else if (current && kind == "R") {
            SShownWidget::SRow row;
            row.depth = Int(f, 1);
            row.x = Int(f, 2);
            row.y = Int(f, 3);
            for (size_t i = 4; i < f.size(); ++i) {
                // A cell is its text, '@' and its x. Searching from the end keeps an '@' inside
                // the text: "a@b@40" gives "a@b" and 40. Without any '@' the whole field is the
                // text and x is 0, which keeps cells and cellX the same length.
                const size_t at = f[i].rfind('@');
                row.cells.push_back(f[i].substr(0, at));
                row.cellX.push_back(at == std::string::npos ? 0 : std::atoi(f[i].c_str() + at + 1));
            }
            current->rows.push_back(std::move(row));
        } else if (current && kind == "S") {
            current->pcLine = Int(f, 1);
            current->caretLine = Int(f, 2);
            current->mode = Int(f, 3);
            current->viewFont = Field(f, 4);
            current->frameLine = Int(f, 5);
            current->textX = Int(f, 6);
            current->charWidth = Int(f, 7);
        } else if (current && kind == "G") {
            current->plainX = Int(f, 1);
            current->plainY = Int(f, 2);
            current->lineHeight = Int(f, 3);
            current->hundredCharsWidth = Int(f, 4);
            current->selectionStart = Int(f, 5);
            current->selectionEnd = Int(f, 6);
        } else if (current && kind == "L") {
            current->lines.push_back({Int(f, 1), Int(f, 2), Int(f, 3), Field(f, 4)});
        } else if (current && kind == "A") {
            SShownWidget::SAction action;
            action.text = Field(f, 1);
            action.x = Int(f, 2);
            action.y = Int(f, 3);
            action.width = Int(f, 4);
            action.height = Int(f, 5);
            action.enabled = Int(f, 6) != 0;
            action.checked = Int(f, 7) != 0;
            current->actions.push_back(action);
        }
    }
    return dump;
}

}  // namespace

// Uses the steady clock, so differences between two readings are unaffected by changes of the wall
// clock.
int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The pointer returned points into rows, so it lasts only as long as this widget stays alive and
// its rows unchanged.
const SShownWidget::SRow* SShownWidget::FindRow(const std::string& firstCell) const
{
    for (const SRow& row : rows)
        if (!row.cells.empty() && row.cells[0] == firstCell)
            return &row;
    return nullptr;
}

const SShownWidget::SAction* SShownWidget::FindAction(const std::string& text) const
{
    // Only the stored text is stripped, so the caller passes the plain form, such as "Run" and not
    // "&Run".
    for (const SAction& action : actions)
        if (PlainMenuText(action.text) == text)
            return &action;
    return nullptr;
}

// Gives the first match in dump order, or null. The result points into widgets: keep the dump
// alive and unchanged while using it.
const SShownWidget* SDump::Find(const std::function<bool(const SShownWidget&)>& test) const
{
    for (const SShownWidget& w : widgets)
        if (test(w))
            return &w;
    return nullptr;
}

const SShownWidget* SDump::FindClass(const std::string& className, const std::string& pane) const
{
    // An empty pane name matches a widget in whichever pane it is.
    return Find(
        [&](const SShownWidget& w) { return w.className == className && (pane.empty() || w.pane == pane); });
}

const SShownWidget* SDump::FindName(const std::string& name, const std::string& pane) const
{
    return Find([&](const SShownWidget& w) { return w.name == name && (pane.empty() || w.pane == pane); });
}

const SShownWidget::SAction* SDump::MenuEntry(const std::string& text) const
{
    // Looks only at widgets of class QMenu, so an entry of the same text in a menu bar or tool bar
    // is not found. A menu without the entry does not end the search.
    for (const SShownWidget& w : widgets)
        if (w.className == "QMenu")
            if (const SShownWidget::SAction* action = w.FindAction(text))
                return action;
    return nullptr;
}

std::string SDump::Summary() const
{
    std::string out =
        "active " + activeWindow + " modal " + modal + " popup " + popup + " focus " + focus + "\n";
    for (const SShownWidget& w : widgets) {
        // Menu entries are written before the check below, which would drop a menu that has no
        // text, rows or lines.
        if (w.className == "QMenu")
            for (const auto& a : w.actions)
                out += "menu entry '" + a.text + "'\n";
        if (w.text.empty() && w.rows.empty() && w.lines.empty())
            continue;
        out += w.className + " [" + w.name + "] {" + w.pane + "} '" + w.text + "'";
        if (w.pcLine != -1 || !w.lines.empty())
            out += " pc " + std::to_string(w.pcLine) + " caret " + std::to_string(w.caretLine) + " mode " +
                std::to_string(w.mode);
        // At most 60 code lines per widget are written, to keep the message bounded.
        for (size_t i = 0; i < w.lines.size() && i < 60; ++i)
            out += "\n    " + std::to_string(w.lines[i].line) + ": " + w.lines[i].text;
        for (const auto& row : w.rows) {
            out += "\n    ";
            for (const std::string& cell : row.cells)
                out += cell + " | ";
        }
        out += "\n";
    }
    return out;
}

// Ends a child that still runs, so that it does not outlive its owner when a test stops early.
CTevrinProcess::~CTevrinProcess() { Kill(); }

bool CTevrinProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& probeFolder, const std::string& settingsFile,
                           const std::string& logFile)
{
    m_probe = probeFolder;
    fs::create_directories(probeFolder);
    // Files left from an earlier run go before the fork; otherwise the new program could find an
    // old request.
    fs::remove(probeFolder + "/request");
    fs::remove(probeFolder + "/reply");
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Standard output and error both go to the log. If it cannot be opened, the child keeps
        // the parent's streams.
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        setenv("TEVRIN_TEST_PROBE", probeFolder.c_str(), 1);
        setenv("TEVRIN_SETTINGS_FILE", settingsFile.c_str(), 1);
        // Qt picks its platform plugin from this variable. An inherited value such as "offscreen"
        // would keep the windows off the X display, where the fake input could not reach them.
        unsetenv("QT_QPA_PLATFORM");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. The other pointers refer to
        // the caller's strings, which stay alive until the call.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and stream
        // flushes copied from the parent. Start has then still returned true, and the failure
        // shows up as a child that has ended.
        _exit(127);
    }
    m_pid = pid;
    return true;
}

std::chrono::steady_clock::time_point WaitDeadline(int timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) * TestTimeScale();
}

bool CTevrinProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child lives and its pid once it has ended, which
    // also reaps it. m_pid is then cleared, because the system may give the number to another
    // process.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool CTevrinProcess::WaitExit(int timeoutMs, int* status)
{
    // When the child was reaped before, by Running() for instance, the loop is skipped and the
    // result is true, with status left untouched.
    const auto end = WaitDeadline(timeoutMs);
    while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
        int s = 0;
        if (waitpid(m_pid, &s, WNOHANG) == m_pid) {
            m_pid = -1;
            if (status)
                *status = s;
            return true;
        }
        SleepMs(20);
    }
    return m_pid <= 0;
}

void CTevrinProcess::Kill()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait ends soon; it reaps the child and leaves
        // no zombie.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

SDump CTevrinProcess::Dump(int timeoutMs)
{
    const std::string reply = m_probe + "/reply";
    // A reply already lying there would otherwise be read as the answer to the request below.
    fs::remove(reply);
    {
        // The temporary stream closes the file at the end of this statement. The rename then makes
        // the request appear in one step, so the program cannot read it half written.
        std::ofstream(m_probe + "/request.part") << "dump\n";
        fs::rename(m_probe + "/request.part", m_probe + "/request");
    }
    const auto end = WaitDeadline(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(reply)) {
            std::ifstream in(reply);
            std::stringstream text;
            text << in.rdbuf();
            fs::remove(reply);
            return ParseDump(text.str());
        }
        // Gives up early once the program has ended, instead of waiting out the time limit.
        if (!Running())
            break;
        SleepMs(5);
    }
    // Withdraws a request that got no answer. The caller receives a default SDump, with time 0 and
    // no widgets.
    fs::remove(m_probe + "/request");
    return SDump();
}

bool CTevrinProcess::WaitFor(const std::function<bool(const SDump&)>& test, int timeoutMs, SDump* result)
{
    const auto end = WaitDeadline(timeoutMs);
    SDump dump;
    // Dumps and tests at least once, even with a time limit of 0. The limit is checked only
    // between rounds, and test must cope with the empty dump that Dump() gives on failure.
    do {
        dump = Dump();
        if (test(dump)) {
            if (result)
                *result = std::move(dump);
            return true;
        }
        SleepMs(50);
    } while (std::chrono::steady_clock::now() < end && Running());
    if (result)
        *result = std::move(dump);
    return false;
}

CDesktop::CDesktop()
{
    // A null name makes Xlib take the display from the DISPLAY variable.
    m_display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (m_display && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        // A display without the test extension is treated like none at all, so IsOpen() covers
        // both cases.
        m_display = nullptr;
    }
}

CDesktop::~CDesktop()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void CDesktop::Flush() { XFlush(m_display); }

void CDesktop::MoveTo(int x, int y)
{
    // Screen -1 means the one the pointer is on. Xlib buffers requests, so without the flush the
    // event could stay unsent during the pause.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XFlush(m_display);
    SleepMs(30);
}

void CDesktop::Click(int x, int y, int button)
{
    MoveTo(x, y);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XFlush(m_display);
    // Holds the button briefly, so that press and release arrive as separate steps.
    SleepMs(20);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XFlush(m_display);
    SleepMs(60);
}

// Leaves the button down until Release(); MoveTo() calls in between make a drag.
void CDesktop::Press(int button)
{
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XFlush(m_display);
    SleepMs(30);
}

void CDesktop::Release(int button)
{
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XFlush(m_display);
    SleepMs(30);
}

void CDesktop::DoubleClick(int x, int y)
{
    MoveTo(x, y);
    // The two clicks follow each other after about 40 ms at an unmoved pointer, close enough to
    // count as a double click.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
        SleepMs(40);
    }
    SleepMs(60);
}

void CDesktop::KeyCode(unsigned code, bool down)
{
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    XFlush(m_display);
}

void CDesktop::KeyDown(const std::string& name)
{
    // The name becomes a keysym and then the key that carries it in the current layout. Shift is
    // not added here: "A" and "a" are the same key, so a capital needs "Shift_L" as a modifier.
    KeyCode(XKeysymToKeycode(m_display, XStringToKeysym(name.c_str())), true);
}

void CDesktop::KeyUp(const std::string& name)
{
    KeyCode(XKeysymToKeycode(m_display, XStringToKeysym(name.c_str())), false);
}

void CDesktop::Key(const std::string& name, const std::vector<std::string>& modifiers)
{
    for (const std::string& m : modifiers)
        KeyDown(m);
    KeyDown(name);
    SleepMs(10);
    KeyUp(name);
    // Releases the modifiers in reverse, as a hand would: Control_L, Shift_L going down means
    // Shift_L comes up first.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        KeyUp(*it);
    SleepMs(40);
}

void CDesktop::Type(const std::string& text)
{
    // X names letters and digits by the character itself, but punctuation by a word, so those
    // characters need this table.
    static const std::map<char, const char*> names = {
        {' ', "space"},      {'.', "period"},      {'/', "slash"},        {'-', "minus"},
        {'_', "underscore"}, {'=', "equal"},       {':', "colon"},        {',', "comma"},
        {'*', "asterisk"},   {'&', "ampersand"},   {'+', "plus"},         {'(', "parenleft"},
        {')', "parenright"}, {'[', "bracketleft"}, {']', "bracketright"}, {'>', "greater"},
        {'<', "less"}};
    for (char c : text) {
        const auto named = names.find(c);
        const std::string name = named != names.end() ? named->second : std::string(1, c);
        const KeySym sym = XStringToKeysym(name.c_str());
        const ::KeyCode code = XKeysymToKeycode(m_display, sym);
        // A character that no key of the layout carries is left out, and the typing goes on with
        // the next one.
        if (code == 0)
            continue;
        // Level 0 is the key alone and level 1 the key with Shift. On a US layout '_' sits at
        // level 1 of the minus key and gets Shift, while 'a' is at level 0 and does not.
        const bool shift = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym &&
            XkbKeycodeToKeysym(m_display, code, 0, 1) == sym;
        if (shift)
            KeyDown("Shift_L");
        KeyCode(code, true);
        KeyCode(code, false);
        if (shift)
            KeyUp("Shift_L");
        SleepMs(8);
    }
    SleepMs(40);
}
