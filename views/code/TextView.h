#pragma once
// The scrollable view of fixed-pitch text lines that the code view builds on. It holds its text in
// its own SourceListing, owns the font, measures characters and lines, scrolls in whole characters
// and whole lines (the scroll bars count columns and lines), keeps a cursor on its top line and
// paints through an exchangeable painter. It carries the "Tab..." and "Font..." commands and keeps
// its font in the profile under the entry "Source".
//
// The scroll arithmetic lives in TextViewport; this widget forwards sizes and scroll-bar moves to
// it and paints what it says.

#include "shell/core/FramePanes.h"
#include "shell/core/FrameTypes.h"
#include "views/code/SourceListing.h"
#include "views/code/TextViewport.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFont>

#include <functional>

class QAction;
class QLineEdit;

constexpr uint32_t kCommandTab = 32941;
constexpr uint32_t kCommandFont = 57696;
constexpr uint32_t kStringSourceEntry = 140;

class CTextView : public QAbstractScrollArea, public IFramePane {
    Q_OBJECT
public:
    // Paints the visible lines; it fills the whole client area.
    using Painter = std::function<void(QPainter&)>;

    explicit CTextView(QWidget* parent = nullptr);
    ~CTextView() override;

    SourceListing& GetListing() { return m_listing; }
    const TextViewport& GetViewport() const { return m_viewport; }
    const SLineCursor& GetTopCursor() const { return m_topCursor; }
    int GetCpuIndex() const { return m_cpuIndex; }

    // Replaces the font; false (and no font) when none can be made from the record.
    virtual bool SetLogFont(const SLogFont& logFont);
    bool HasFont() const { return m_hasFont; }
    const QFont& GetViewFont() const { return m_font; }
    SLogFont GetLogFont() const { return m_logFont; }

    void RecalcFontMetrics();
    void UpdateMetrics();
    void UpdateScrollSizes();
    void SetLeftColumn(uint32_t column);
    void ScrollHomeHorizontally() { SetLeftColumn(0); }
    void SetTopLine(uint32_t line);
    // The top cursor on line 0, then on the top line (line 0 when the text has fewer lines).
    void ResetTopCursor();
    void TopToFirstLine();
    // After the listing's text was replaced: extent, scroll sizes, top cursor, repaint.
    void TextReplaced();

    uint32_t LineFromY(int y) const { return m_viewport.LineFromY(y); }
    uint32_t ColumnFromX(int x) const { return m_viewport.ColumnFromX(x); }
    bool IsLineVisible(uint32_t line) const { return m_viewport.IsLineVisible(line); }
    bool IsColumnVisible(uint32_t column) const { return m_viewport.IsColumnVisible(column); }

    void SetLeftMargin(int margin);
    void SetPageDecrements(uint32_t horizontal, uint32_t vertical);
    void SetPainter(Painter painter);
    void UseDefaultPainter();
    // Fills the client area with the window colour and draws each line's bytes from the left
    // column on (tabs not expanded).
    void PaintDefault(QPainter& painter);

    // "Tab...": asks for the width (1 to 32) and applies it.
    void ChooseTabWidth();
    // "Font...": fixed-pitch fonts only; applies the choice through SetLogFont.
    void ChooseFont();
    // The Tab dialog's result: tab width, longest line, scroll sizes, repaint.
    bool ApplyTabWidth(uint32_t width);
    QAction* GetTabAction() const { return m_tabAction; }
    QAction* GetFontAction() const { return m_fontAction; }

    // UWM_LOAD_SETTINGS, UWM_SAVE_SETTINGS and UWM_SET_CPU.
    intptr_t OnPaneMessage(const SMessage& message) override;

    // The paint events the view had: a caller that asked for a repaint elsewhere in the window
    // sees whether it drew the view too.
    uint64_t PaintCount() const { return m_paintCount; }
    // The viewport rows of the paint under way: a painter skips the lines outside them.
    bool IsRowPainted(int y, int height) const { return y + height > m_paintTop && y < m_paintBottom; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SyncScrollBars();
    void OnVerticalScroll(int value);
    void OnHorizontalScroll(int value);
    void MoveTopCursorTo(uint32_t line);

    SourceListing m_listing;
    TextViewport m_viewport;
    SLineCursor m_topCursor;
    uint32_t m_cursorLine = 0;
    int m_cpuIndex = 0;
    QFont m_font;
    SLogFont m_logFont;
    bool m_hasFont = false;
    Painter m_painter;
    uint64_t m_paintCount = 0;
    int m_paintTop = 0, m_paintBottom = 1 << 30;
    bool m_syncingScrollBars = false;
    QAction* m_tabAction = nullptr;
    QAction* m_fontAction = nullptr;
};

// The "Tab" dialog: one right-aligned edit for the width; a text outside 1 to 32 keeps it open.
class CTabDialog : public QDialog {
    Q_OBJECT
public:
    CTabDialog(uint32_t width, QWidget* parent);
    uint32_t GetTabWidth() const { return m_width; }
    QLineEdit* GetEdit() const { return m_edit; }
    void accept() override;

private:
    QLineEdit* m_edit;
    uint32_t m_width;
};
