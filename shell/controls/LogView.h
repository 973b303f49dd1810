#pragma once
// The Log pane of a main window ("Log"): a read-only text that grows by whole lines, each ended
// by "\n", without levels or time stamps. The user can copy from it, clear it and choose its
// font (any screen font); the font is kept under the entry "Log".
//
// It keeps the newest lines within a bound (profile "Log"/"MaxLines", 100000 by default, 0 for
// none): the oldest lines go first. Lines are gathered for a moment and shown a few thousand at
// a time, one batch per turn of the event loop, so a burst of lines never holds the window up.
//
// How the main window uses it: put it into the Log dock, pass it the relayed settings and CPU
// messages (it is an IFramePane) and call AppendLine for every line of the facade's LogLine.

#include "shell/controls/PaneFont.h"
#include "shell/controls/RichEditPane.h"
#include "shell/controls/core/LogLines.h"
#include "shell/core/FrameTypes.h"

#include <QTimer>

#include <string>

class CLogView : public CRichEditPane {
    Q_OBJECT
public:
    explicit CLogView(QWidget* parent = nullptr);

    // Adds the line at the very end; the caret goes to the end, so the newest line is in view,
    // and a selection the user had is lost.
    void AppendLine(const std::string& text);
    // The whole text, with the lines still waiting shown first.
    QString Text();
    // "Clear": the whole text goes.
    void Clear();
    // Replaces the pane's font; false when the record names no usable face.
    bool SetViewFont(const SLogFont& font);
    bool HasViewFont() const { return m_font.IsHeld(); }
    const SLogFont& ViewFont() const { return m_font.Get(); }
    // "Font...": any screen font, fixed or proportional.
    void OnFont();

    void SetLineLimit(uint32_t lines);
    uint32_t LineLimit() const { return m_pending.Limit(); }
    int CpuIndex() const { return m_cpu; }
    // Shows every waiting line now.
    void Flush();
    // Lines gathered before they are shown, and the most one turn of the event loop shows.
    static constexpr int kGatherMilliseconds = 25;
    static constexpr size_t kLinesPerTurn = 2000;

    // IFramePane
    intptr_t OnPaneMessage(const SMessage& message) override;

protected:
    std::unique_ptr<QMenu> CreateContextMenu() override;

private:
    // Shows the oldest waiting lines, at most lines of them (0: all).
    void ShowWaitingLines(size_t lines);

    CLogLineBuffer m_pending;
    SLogLineLimit m_limit;
    QTimer m_flushTimer;
    CHeldPaneFont m_font;
    int m_cpu = 0;
};
