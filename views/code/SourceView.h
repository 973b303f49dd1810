#pragma once
// The code pane of a main window: where a core stopped, in one of three modes (0 Source, 1 Mix,
// 2 Disassemble), with the PC, call-frame and trace marks, breakpoint images in the mark column,
// a history of places, variable values in a tooltip under the mouse and the commands of its
// context menu. It keeps the target code it shows in its own memory image, which it registers as
// its core's code image for the disassembler.
//
// The state and the navigation live in CodeViewModel, which reaches the program and the core
// through CCodeTarget and this widget through its display; the rules that need no window (mode
// fallbacks, memory windows, the history ring, keys, the variable look-up) in CodeViewRules,
// SourceHistory and VariableMediator. This widget takes input, paints and forwards.

#include "debuginfo/VariableMediator.h"
#include "foundation/MemoryChunk.h"
#include "views/code/CodeTarget.h"
#include "views/code/CodeViewModel.h"
#include "views/code/TextView.h"
#include "views/code/TrackToolTip.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QTimer>

#include <functional>
#include <vector>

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

class CSourceView : public CTextView {
    Q_OBJECT
public:
    // The "Address" dialog: true on OK with the address stored. The main window installs the
    // shell's dialog; the default asks with a plain input box.
    using AddressDialogFunction = std::function<bool(uint32_t& address, QWidget* parent)>;

    explicit CSourceView(CSourceBar* bar, QWidget* parent = nullptr);
    // A program and core other than the back end's (tests).
    CSourceView(ICodeTarget& target, CSourceBar* bar, QWidget* parent);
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
    bool IsDisassemblyMode() const { return m_model.GetRequestedMode() == kModeDisassemble; }
    bool HasCaretAddress() const { return m_model.HasCaretAddress(); }
    void RunToCaret();
    // The places of a listing line (see CodeViewModel::CaretLinePlaces) that hold a breakpoint.
    std::vector<uint32_t> LineBreakPlaces(uint32_t line);
    // A command of the view (its menu, accelerators, the source bar's buttons); false when it is
    // not the view's.
    bool ExecuteCommand(uint32_t command);

    // ---- navigation, history and modes (the model's) ------------------------------------------------
    void ShowCurrentPc() { m_model.ShowCurrentPc(); }
    void ShowCallFrame(int level) { m_model.ShowCallFrame(level); }
    void ShowSourcePosition(const SSourcePosition& position) { m_model.ShowSourcePosition(position); }
    void ShowAddressInFile(int unit, uint32_t address) { m_model.ShowAddressInFile(unit, address); }
    void ShowAddress(uint32_t address) { m_model.ShowAddress(address); }
    void ShowTraceAddress(uint32_t address, uint32_t mask) { m_model.ShowTraceAddress(address, mask); }
    void RefreshMarks() { m_model.RefreshMarks(); }
    void GoBack() { m_model.GoBack(); }
    void GoForward() { m_model.GoForward(); }
    void GoOldest() { m_model.GoOldest(); }
    void GoNewest() { m_model.GoNewest(); }
    void SelectPreviousMode() { m_model.SelectPreviousMode(); }
    void SelectNextMode() { m_model.SelectNextMode(); }
    bool CanSwitchToMode(int mode) { return m_model.CanSwitchToMode(mode); }
    void SwitchMode(int mode) { m_model.SwitchMode(mode); }

    // ---- state ------------------------------------------------------------------------------------
    const CodeViewModel& GetModel() const { return m_model; }
    int GetRequestedMode() const { return m_model.GetRequestedMode(); }
    int GetShownMode() const { return m_model.GetShownMode(); }
    uint32_t GetCaretLine() const { return m_model.GetCaretLine(); }
    const SSourcePosition& GetCaretPlace() const { return m_model.GetCaretPlace(); }
    int GetPcMarkLine() const { return m_model.GetPcLine(); }
    int GetCallFrameMarkLine() const { return m_model.GetFrameLine(); }
    int GetTraceMarkLine() const { return m_model.GetTraceLine(); }
    int GetStatusLine() const { return m_model.GetStatusLine(); }
    int GetLineNumberWidth() const { return m_numberWidth; }
    const SourceHistory& GetHistory() const { return m_model.GetHistory(); }
    const CMemoryChunk& GetCodeImage() const { return m_model.GetCodeImage(); }
    bool IsHexDisplay() const { return m_hexDisplay; }
    QString GetTipText() const { return m_toolTip->GetTipText(); }
    CTrackToolTip* GetToolTip() const { return m_toolTip; }
    // The client y of a listing line's middle, and the x of the mark column's middle.
    int LineMiddleY(uint32_t line) const;
    int MarkColumnX() const { return m_numberWidth + 8; }
    // The context menu as it would open at a client point (for the menu and its tests).
    QMenu* BuildContextMenu(const QPoint& point);
    // The moment of the caret: line to set, then scrolled 30 % down the page.
    void SetCaretLine(uint32_t line) { m_model.SetCaretLine(line); }
    void SetCaretLineAndScroll(uint32_t line) { m_model.SetCaretLineAndScroll(line); }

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
    // What the model asks of the widget.
    class CDisplay final : public ICodeDisplay {
    public:
        explicit CDisplay(CSourceView& view) : m_view(view) { }
        SourceListing& Listing() override { return m_view.GetListing(); }
        const TextViewport& Viewport() const override { return m_view.GetViewport(); }
        void UpdateScrollSizes() override { m_view.UpdateScrollSizes(); }
        void SetTopLine(uint32_t line) override { m_view.CTextView::SetTopLine(line); }
        void SetLeftColumn(uint32_t column) override { m_view.CTextView::SetLeftColumn(column); }
        void ResetTopCursor() override { m_view.ResetTopCursor(); }
        void TopToFirstLine() override { m_view.TopToFirstLine(); }
        void ShowMode(int mode) override;
        void SetTitle(const std::string& title) override;
        void EnableHistoryButtons(bool back, bool forward) override;
        void BeginQuiet() override;
        void EndQuiet(bool redraw) override;
        void Update() override;
        void UpdateLine(uint32_t line) override;
        void CaretMoved() override;
        std::string AskSourceFile(const std::string& name) override;
        void ReportMissingFile() override;
        void ReportFailure(const CError& error) override;

    private:
        CSourceView& m_view;
        bool m_quiet = false;
        // The caret moved while the view was quiet: the Execution toolbar is repainted with the
        // view when the quiet ends, in the same pass.
        bool m_toolBarPending = false;
    };

    void RefreshCore(const CPaneRefresh& refresh);
    void ApplyLineNumberWidth();
    void ReportFailure(const CError& error);

    // Painting.
    void PaintSource(QPainter& painter);
    void PaintListing(QPainter& painter);
    void DrawMarkImage(QPainter& painter, uint32_t address, int y);
    void DrawCodeMarks(QPainter& painter);
    void PaintLineText(QPainter& painter, const char* line, int y, const QColor* mark, const QColor& text);
    void DrawLineString(QPainter& painter, int x, int baseline, const QString& text);
    void PaintNumbers(QPainter& painter, bool mixed);
    void PaintCommonTail(QPainter& painter);
    const QColor* LineMarkColour(uint32_t line) const;

    // Input.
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
    CCodeTarget m_backEnd;
    CDisplay m_display{*this};
    CodeViewModel m_model;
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

    uint32_t m_lastAddress = 0;
    // The lines' texts laid out once for the font they were drawn with: the same lines are drawn
    // at every stop, and laying them out again was most of a paint.
    QHash<QString, QStaticText> m_lineLayouts;
    QFont m_lineLayoutFont;
    qreal m_lineLayoutAscent = 0;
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
