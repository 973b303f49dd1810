#pragma once
// A memory pane ("Memory 1" to "Memory 8" of a main window): the memory bar, the ruler and the
// dump of up to 64 KiB of target memory in one of eight display types, one line per 16 bytes.
// At every stop, target refresh and memory write of another pane it reads the range again and
// paints the values that changed in red. Typing over a value opens the in-place editor; Enter
// writes the value with read-back.
//
// The pane answers the application messages its main window relays (OnPaneMessage) and the
// running and stopped states. It keeps its font under its caption and its bar's texts in the
// session ("MemoryParam<core>", entry "<view index>").

#include "shell/core/FramePanes.h"
#include "shell/core/FrameTypes.h"
#include "views/data/core/MemoryBarModel.h"
#include "views/data/core/MemoryDump.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CMemoryBar;
class CMemoryRuler;
class CValueEdit;
class CMemoryView;
class QComboBox;
class QSyntaxHighlighter;

// How a pane or dialog lets the user pick a symbol: the picker calls picked with the address and
// the value class of the chosen item. Installed by the application (the Symbol window).
using MemorySymbolPicker = std::function<void(
    QWidget* owner, std::function<void(uint32_t address, ESymbolValueClass valueClass)> picked)>;
void SetMemorySymbolPicker(MemorySymbolPicker picker);
// Opens the installed picker; nothing when none is installed.
void PickMemorySymbol(QWidget* owner,
                      std::function<void(uint32_t address, ESymbolValueClass valueClass)> picked);

// The dump text of a pane: read-only, caret and selection kept, keys and double clicks handed to
// the pane.
class CMemoryDumpEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CMemoryDumpEdit(CMemoryView* view);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CMemoryView* m_view;
    bool m_releaseEndsDoubleClick = false;
};

class CMemoryView : public QWidget, public IFramePane {
    Q_OBJECT
public:
    explicit CMemoryView(QWidget* parent = nullptr);
    ~CMemoryView() override;

    // 0 to 7; selects the font entry "Memory 1" to "Memory 8" and the session entry.
    void SetViewIndex(int index);
    int ViewIndex() const { return m_viewIndex; }
    std::string Caption() const;

    // --- The main window's side ---
    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override;
    // The shown range read again: at the stop (the worker waits on its own stop report), then
    // the bar enabled; on a target refresh (the editor closed first) and when another pane wrote
    // memory, with the bar restored and disabled during the read. A CError of the read goes on
    // to the caller, the bar enabled.
    void Refresh(const CPaneRefresh& refresh) override;
    bool SetViewFont(const SLogFont& font);

    // --- Own operations ---
    // Reads the bar and dumps the range in the chosen type; false (with its message shown) when
    // a text, the alignment or the read failed.
    bool DumpMemory();
    // Re-reads the shown range, keeping scroll position and selection; throws CError.
    void RefreshDump();
    // RefreshDump with the bar restored and disabled and the link taken from the worker; errors
    // are reported, and the link then stays taken, as after a failed Dump.
    void RefreshWithLink();
    // The bar shows the shown address, byte count and type again.
    void RestoreBar();
    // The Dump button: when the current core is stopped and the dump succeeds, the caret goes
    // to the first value and the pane takes the focus.
    void OnDumpCommand();
    void OnSymbolPicked(uint32_t address, ESymbolValueClass valueClass);
    // A session's stored bar settings ("Memory Param" entry of this pane) put in the bar, then
    // dumped as the Dump button does.
    void ApplySessionParam(const std::string& value);

    // The edit commands of the pane (Copy, Cut, Paste, Erase, Select All, Undo by their command
    // ids), acting on the focused bar combo, the editor or the dump.
    bool IsEditCommandEnabled(uint32_t command) const;
    void OnEditCommand(uint32_t command);
    void ChooseFont();

    // --- What the dump hands over ---
    // A key typed in the dump; true when the pane used it.
    bool OnDumpKey(char key);
    void OnDumpDoubleClick(const QPoint& viewportPos);
    // The editor's text for the shown type: parse, write with read-back, redraw. False when the
    // text does not parse (the editor stays open).
    bool CommitEdit(const std::string& text);

    CMemoryBar* Bar() const { return m_bar; }
    CMemoryRuler* Ruler() const { return m_ruler; }
    CMemoryDumpEdit* DumpText() const { return m_dump; }
    CValueEdit* Editor() const { return m_editor; }
    const CMemoryDump& Model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // RefreshDump with the bar restored and disabled during the read; the caller owns the link.
    void RefreshUnderBar();
    bool ParseBarValue(QComboBox* combo, uint32_t& out);
    void AddBarHistory(QComboBox* combo, const QString& text, uint32_t value);
    static void SelectBarValue(QComboBox* combo, uint32_t value);
    void ShowDumpText();
    void UpdateRulerInset();
    void RedrawValue(const SValueHit& hit, uint64_t value);
    QRect ValueRect(const SValueHit& hit) const;
    void PutCaret(int position);

    int m_viewIndex = 0;
    int m_cpu = 0;
    CMemoryBar* m_bar;
    CMemoryRuler* m_ruler;
    CMemoryDumpEdit* m_dump;
    CValueEdit* m_editor;
    QSyntaxHighlighter* m_highlighter;
    CMemoryDump m_model;
    bool m_hasFont = false;
    SLogFont m_logFont;
    SValueHit m_hit;
    bool m_selfNotification = false;
};
