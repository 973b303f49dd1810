#pragma once
// The code pane of a main window: where a core stopped, in one of three modes (0 Source, 1 Mix,
// 2 Disassemble), with the PC, call-frame and trace marks, breakpoint images in the mark column,
// a history of places, variable values in a tooltip under the mouse and the commands of its
// context menu. It keeps the target code it shows in its own memory image, which it registers as
// its core's code image for the disassembler.
//
// The rules that need no window (mode fallbacks, memory windows, the history ring, keys, the
// variable look-up) live in CodeViewRules, SourceHistory and VariableMediator; this widget holds
// the state, talks to the back end and paints.

#include "debuginfo/VariableMediator.h"
#include "foundation/MemoryChunk.h"
#include "views/code/CodeViewRules.h"
#include "views/code/SourceHistory.h"
#include "views/code/TextView.h"

#include <QColor>
#include <QLabel>
#include <QTimer>

#include <functional>

class CError;
class CSourceBar;
class QMenu;

constexpr uint32_t kCommandHex = 32927;
constexpr uint32_t kCommandSource = 32929;
constexpr uint32_t kCommandDisassemble = 32930;
constexpr uint32_t kCommandMix = 32931;
constexpr uint32_t kCommandAddress = 32914;
constexpr uint32_t kCommandRunToCursor = 32796;
constexpr uint32_t kCommandBreakSet = 32921;
constexpr uint32_t kCommandBreakDelete = 32922;
constexpr uint32_t kCommandBreakEnable = 32923;
constexpr uint32_t kCommandBreakDisable = 32924;
constexpr uint32_t kCommandLineNumber = 33036;
constexpr uint32_t kCommandAddWatch = 32942;
constexpr uint32_t kCommandPreviousMode = 32933;
constexpr uint32_t kCommandNextMode = 32934;
constexpr uint32_t kCommandHistoryBack = 32935;
constexpr uint32_t kCommandHistoryForward = 32936;
constexpr uint32_t kCommandHistoryOldest = 32937;
constexpr uint32_t kCommandHistoryNewest = 32938;

// The view's colours.
namespace code_colours {
inline const QColor kMarkColumn{208, 208, 208};
inline const QColor kNumberText{255, 255, 255};
inline const QColor kNumberBack{96, 96, 96};
inline const QColor kCode{0, 0, 255};
inline const QColor kPcLine{255, 208, 0};
inline const QColor kCallFrameLine{32, 255, 0};
inline const QColor kTraceLine{200, 144, 255};
inline const QColor kHighlight{255, 0, 128};
}  // namespace code_colours

// A tooltip that follows the mouse: placed under the cursor, kept on the screen, hidden when the
// mouse leaves its owner (checked every 500 ms).
class CTrackToolTip : public QLabel {
    Q_OBJECT
public:
    explicit CTrackToolTip(QWidget* owner);
    // Shows text below the owner's client point.
    void ShowAt(const QPoint& point, const QString& text);
    void Hide();
    QString GetTipText() const { return isVisible() ? text() : QString(); }

private:
    static QPalette TipPalette();
    void OnTimer();
    QWidget* m_owner;
    QTimer m_timer;
};

class CSourceView : public CTextView, private ICodeModeSteps {
    Q_OBJECT
public:
    // The "Address" dialog: true on OK with the address stored. The main window installs the
    // shell's dialog; the default asks with a plain input box.
    using AddressDialogFunction = std::function<bool(uint32_t& address, QWidget* parent)>;

    explicit CSourceView(CSourceBar* bar, QWidget* parent = nullptr);
    ~CSourceView() override;

    void SetAddressDialog(AddressDialogFunction dialog) { m_addressDialog = std::move(dialog); }

    // ---- for the main window -------------------------------------------------------------------
    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override;
    // The stop shows the PC; a new CPU rebuilds the decode table; a loaded program shows the PC
    // in Source mode (a dropped one empties the view); a target refresh reads the code again; a
    // written register or memory range moves the marks (the PC or FPSCR: shown or read again).
    void Refresh(const CPaneRefresh& refresh) override;
    void OnBreakChanged(int index, int change) override;
    bool IsDisassemblyMode() const { return m_requestedMode == kModeDisassemble; }
    bool HasCaretAddress() const { return m_caretPlace.line != 0; }
    void RunToCaret();
    // A command of the view (its menu, accelerators, the source bar's buttons); false when it is
    // not the view's.
    bool ExecuteCommand(uint32_t command);

    // ---- navigation entry points -----------------------------------------------------------------
    void ShowCurrentPc();
    void ShowCallFrame(int level);
    void ShowSourcePosition(const SSourcePosition& position);
    void ShowAddressInFile(int unit, uint32_t address);
    void ShowAddress(uint32_t address);
    void ShowTraceAddress(uint32_t address, uint32_t mask);
    void RefreshMarks();

    // ---- history and modes --------------------------------------------------------------------------
    void GoBack();
    void GoForward();
    void GoOldest();
    void GoNewest();
    void SelectPreviousMode();
    void SelectNextMode();
    bool CanSwitchToMode(int mode) const;
    void SwitchMode(int mode);

    // ---- state ------------------------------------------------------------------------------------
    int GetRequestedMode() const { return m_requestedMode; }
    int GetShownMode() const { return m_shownMode; }
    uint32_t GetCaretLine() const { return m_caretLine; }
    const SSourcePosition& GetCaretPlace() const { return m_caretPlace; }
    int GetPcMarkLine() const { return m_pcLine; }
    int GetCallFrameMarkLine() const { return m_frameLine; }
    int GetTraceMarkLine() const { return m_traceLine; }
    int GetStatusLine() const { return m_statusLine; }
    int GetLineNumberWidth() const { return m_numberWidth; }
    const SourceHistory& GetHistory() const { return m_history; }
    const CMemoryChunk& GetCodeImage() const { return m_image; }
    bool IsHexDisplay() const { return m_hexDisplay; }
    QString GetTipText() const { return m_toolTip->GetTipText(); }
    CTrackToolTip* GetToolTip() const { return m_toolTip; }
    // The client y of a listing line's middle, and the x of the mark column's middle.
    int LineMiddleY(uint32_t line) const;
    int MarkColumnX() const { return m_numberWidth + 8; }
    // The context menu as it would open at a client point (for the menu and its tests).
    QMenu* BuildContextMenu(const QPoint& point);
    // The moment of the caret: line to set, then scrolled 30 % down the page.
    void SetCaretLine(uint32_t line);
    void SetCaretLineAndScroll(uint32_t line);

    bool SetLogFont(const SLogFont& logFont) override;

signals:
    // Run to Cursor may have changed.
    void CaretMoved();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void RefreshCore(const CPaneRefresh& refresh);
    struct SViewPoint {
        int shownMode = 0;
        SLineInfo caret;
        SLineInfo top;
        int caretOffset = -1;
    };

    // ICodeModeSteps
    bool ResolveSourcePath(std::string& path, const SSourcePosition& position, bool ask) override;
    bool IsUnitCodeCurrent(int unit) override { return unit == m_cachedUnit && !m_codeStale; }
    bool IsCoreHalted() override;
    void LoadUnitCode(int unit) override;
    bool ShowSourceFile(const SSourcePosition& position, const std::string& path) override;
    bool ShowMixedFile(const SSourcePosition& position, const std::string& path) override;
    bool ShowUnitDisassembly(const SSourcePosition& position) override;

    // Listings and the code image.
    void FinishShow(const SSourcePosition& position, int mode, const std::string& title);
    bool ShowWindowDisassembly(const SMemoryWindow& window);
    void ReadImage();
    void LoadWindowCode(const SMemoryWindow& window);
    void RefreshCode();
    void CodeRangesFromImage();
    bool OpenPosition(const SSourcePosition& position);
    bool RebuildIfNeeded();
    SViewPoint SaveViewPoint();
    void RestoreViewPoint(const SViewPoint& point);
    void SetDigitsFromSource();
    void ApplyLineNumberWidth();
    void ResetView();
    void ReadFpuMode();

    // Navigation.
    uint32_t LineOfAddress(uint32_t address);
    bool MarkMatches(const SSourcePosition& mark) const;
    int MarkLine(const SSourcePosition& mark);
    int ImageMarkLine(const SSourcePosition& mark);
    void ShowLine(uint32_t line);
    void ShowAddressLine(uint32_t address);
    // The oldest or the newest place of the history.
    void GoToHistoryEnd(bool oldest);
    bool OpenPositionAtAddress(const SSourcePosition& position, uint32_t address);
    bool RebuildAndShowAddress(uint32_t address);
    bool ShowAddressInUnit(int unit, uint32_t address);
    bool ShowAddressAnyUnit(uint32_t address);
    bool ShowTraceAddressCore(uint32_t address, uint32_t mask);
    bool ShowAddressCurrentCore(uint32_t address);
    bool ShowAddressInWindow(uint32_t address);
    void RecomputeMarksAfterShow();
    void BeginQuiet();
    void EndQuiet(bool redraw);
    void RedrawNow();
    void ShowCurrentPcCore();
    void ReportFailure(const CError& error);

    // History.
    SHistoryEntry CurrentPlaceEntry() const;
    void SaveCurrentPlace();
    void AdvanceHistory();
    bool RestoreHistoryPlace();
    void UpdateHistoryButtons();

    // Painting.
    void PaintSource(QPainter& painter);
    void PaintListing(QPainter& painter);
    void DrawMarkImage(QPainter& painter, uint32_t address, int y);
    void DrawCodeMarks(QPainter& painter);
    void PaintLineText(QPainter& painter, const char* line, int y, const QColor* mark, const QColor& text);
    void PaintNumbers(QPainter& painter, bool mixed);
    void PaintCommonTail(QPainter& painter);
    const QColor* LineMarkColour(uint32_t line) const;

    // Input.
    bool CaretLineAddress(uint32_t line, uint32_t* address);
    void StopAutoScroll();
    void OnAutoScrollTimer();
    bool HitTestExpression(const QPoint& point);
    std::string GetHoverExpressionText();
    void ShowVariableTip(const QPoint& point);
    void CheckHover(const QPoint& point);
    bool EvaluateForView(CVariableMediator& mediator, const char* name);
    void AddWatchFromHover();
    void ToggleLineNumbers();
    void AskAddress();

    CSourceBar* m_bar;
    int m_requestedMode = kModeSource;
    int m_shownMode = kModeSource;
    SSourcePosition m_caretPlace;
    SSourcePosition m_pcPlace;
    SSourcePosition m_framePlace;
    SSourcePosition m_tracePlace;
    uint32_t m_caretLine = 0;
    int m_pcLine = -1;
    int m_frameLine = -1;
    int m_traceLine = -1;
    bool m_traceForced = false;
    int m_statusLine = 0;
    int m_digits = 4;
    int m_numberWidth = 0;

    // Auto-scroll.
    int m_horizontalPeriod = 0;
    int m_verticalPeriod = 0;
    int m_horizontalCount = 0;
    int m_verticalCount = 0;
    QTimer m_autoScrollTimer;
    bool m_captured = false;
    QPoint m_lastMouse;  // where the held mouse was last seen (client coordinates)

    // Tooltip and hover.
    CTrackToolTip* m_toolTip;
    int m_hoverColumn = -1;
    int m_hoverLine = -1;
    SExpressionRange m_expression{~0u, 0};
    uint32_t m_lineStart = 0;
    bool m_hexDisplay = false;
    std::string m_pickedExpression;
    QString m_highlightText;
    QRect m_highlightRect;
    bool m_highlightBackground = false;

    CMemoryChunk m_image;
    int m_cachedUnit = -1;
    int m_fpscrIndex = -1;
    uint32_t m_fpuMode = 0;
    bool m_codeStale = true;
    bool m_rebuildNeeded = true;
    bool m_redrawNeeded = false;
    SourceHistory m_history;
    uint32_t m_lastAddress = 0;
    AddressDialogFunction m_addressDialog;
};

// The middle of a main window: the source bar above the code view. The main window keeps the view
// as its code pane (pane messages, running and stopped, the navigation forwarders of the facade).
struct SCodeArea {
    QWidget* widget = nullptr;
    CSourceBar* bar = nullptr;
    CSourceView* view = nullptr;
};
SCodeArea CreateCodeArea(QWidget* parent);
