/*
 * Shows a range of target memory as text and lets the user overwrite single values in place. The
 * bar's texts are parsed, clamped and checked for alignment, the model reads the range through the
 * link, and its text goes into the dump widget, where character offsets serve both model and
 * document. Refreshes read the model's range again, not what stands in the bar, and put selection
 * and scroll position back. A typed key finds the value at the selection, remembers it in m_hit
 * and opens the editor over it; the committed text is written, read back and patched into the
 * shown line. The bar is disabled while the target runs or a read is under way, and the exits
 * taken on a CError enable it again.
 */
#include "views/data/MemoryView.h"

#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "foundation/Numbers.h"
#include "probe/TargetEndian.h"
#include "res/StringTable.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/ValueEdit.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"
#include "shell/core/ProfileStore.h"
#include "views/data/MemoryBar.h"
#include "views/data/MemoryRuler.h"
#include "views/data/core/MemoryDialogRules.h"
#include "views/data/core/MemoryTarget.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace {

// The captions are consecutive string ids, so the view index is simply added: index 0 loads 155,
// index 7 loads 162.
constexpr uint32_t kCaptionMemory1 = 155;
constexpr uint32_t kCommandErase = 57632;
constexpr uint32_t kCommandCopy = 57634;
constexpr uint32_t kCommandCut = 57635;
constexpr uint32_t kCommandPaste = 57637;
constexpr uint32_t kCommandSelectAll = 57642;
constexpr uint32_t kCommandUndo = 57643;

// A function-local static is built at first use, so installing a picker works even during static
// initialization. Until then the function object is empty, which PickMemorySymbol tests.
MemorySymbolPicker& InstalledPicker()
{
    static MemorySymbolPicker picker;
    return picker;
}

// The wait cursor for the lifetime of the object.
class CWaitCursor {
public:
    // Qt keeps override cursors on a stack, so every set needs one restore; the destructor
    // supplies it when an exception leaves the scope too.
    CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The format must take exactly one unsigned value. Eight hex digits and the terminator fit the
// buffer, and snprintf would cut a longer result.
QString Hex(const char* format, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return QString::fromLatin1(text);
}

// Paints the changed values of each dump line red.
class CChangedValueHighlighter : public QSyntaxHighlighter {
public:
    // Holds a reference, not a copy, so a highlighting pass sees the model's current spans; the
    // model must exist as long as highlighting can run.
    CChangedValueHighlighter(QTextDocument* document, const CMemoryDump& model)
        : QSyntaxHighlighter(document),
          m_model(model)
    {
        m_changed.setForeground(QColor(255, 0, 0));
    }

protected:
    // Qt calls this for one text block at a time. A dump line is one block, so the block number is
    // the model's line index. A span that starts behind the block's text is skipped.
    void highlightBlock(const QString& text) override
    {
        for (auto [start, length] : m_model.ChangedSpansOfLine(currentBlock().blockNumber()))
            if (start < text.size())
                setFormat(start, length, m_changed);
    }

private:
    const CMemoryDump& m_model;
    QTextCharFormat m_changed;
};

}  // namespace

void SetMemorySymbolPicker(MemorySymbolPicker picker) { InstalledPicker() = std::move(picker); }

// Without an installed picker the callback is dropped uncalled, so a caller must not count on an
// answer.
void PickMemorySymbol(QWidget* owner, std::function<void(uint32_t, ESymbolValueClass)> picked)
{
    if (InstalledPicker())
        InstalledPicker()(owner, std::move(picked));
}

// --- The dump text ---------------------------------------------------------------------------------

CMemoryDumpEdit::CMemoryDumpEdit(CMemoryView* view) : QPlainTextEdit(view), m_view(view)
{
    setObjectName("memoryDump");
    setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags and would take the keyboard
    // selection away again.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Keeps the patches made by RedrawValue out of an undo history, so the document has no undo to
    // offer.
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(2);
}

// Tab, Ctrl with Left or Right, Enter and printable characters are taken here; other keys, such as
// plain arrows or Ctrl combinations, go on to the base class.
void CMemoryDumpEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab) {
        m_view->Bar()->AddressCombo()->setFocus(Qt::TabFocusReason);
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        (event->modifiers() & Qt::ControlModifier)) {
        // Words are the runs of non-blanks: an address with its colon, a value, a character run.
        QTextCursor cursor = textCursor();
        // The move is computed on the model's text, which can end in a newline that ShowDumpText
        // leaves out, so the result is clamped. characterCount includes the closing paragraph
        // mark: a text of 10 characters counts 11, and the last caret position is 10.
        const int position =
            MemoryWordMove(m_view->Model().Text(), cursor.position(),
                           event->key() == Qt::Key_Left ? EMemoryWordMove::Left : EMemoryWordMove::Right);
        cursor.setPosition(std::min(position, document()->characterCount() - 1),
                           (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor
                                                                    : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        return;
    }
    // Zero stands for a key that is not meant for a value. Printable ASCII from 0x20 to 0x7E
    // counts only without Ctrl, Alt or Meta, which leaves shortcuts to the base class.
    char key = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = '\r';
    else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
             event->text().size() == 1 && event->text().at(0).unicode() >= 0x20 &&
             event->text().at(0).unicode() < 0x7F)
        key = static_cast<char>(event->text().at(0).unicode());
    // The event ends here even if OnDumpKey refuses the key, for example because the core is
    // running.
    if (key) {
        m_view->OnDumpKey(key);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CMemoryDumpEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The dump's own word selection never runs: a double click selects a value or nothing.
    m_view->OnDumpDoubleClick(event->position().toPoint());
    // Set whether or not a value was hit, so the release that follows skips the base class in both
    // cases.
    m_releaseEndsDoubleClick = true;
}

// The flag is cleared in the same step that tests it, so one release is swallowed and the next
// ordinary click or drag ends normally.
void CMemoryDumpEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of a double click keeps the value it selected: the text's own handling would
    // drop the selection and put the caret where the first press fell, when that press landed in
    // the selection of an earlier double click.
    if (std::exchange(m_releaseEndsDoubleClick, false))
        return;
    QPlainTextEdit::mouseReleaseEvent(event);
}

void CMemoryDumpEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes, which is why the menu can live on the stack and the Copy
    // state needs setting just once.
    QMenu menu(this);
    QAction* copy = menu.addAction("Copy", this, [this] { m_view->OnEditCommand(kCommandCopy); });
    copy->setEnabled(textCursor().hasSelection());
    menu.addSeparator();
    menu.addAction("Font...", this, [this] { m_view->ChooseFont(); });
    menu.exec(event->globalPos());
}

// --- The pane ----------------------------------------------------------------------------------------

CMemoryView::CMemoryView(QWidget* parent) : QWidget(parent)
{
    setObjectName("memoryView");
    setFocusPolicy(Qt::StrongFocus);
    m_bar = new CMemoryBar(this);
    m_ruler = new CMemoryRuler(this);
    m_ruler->SetText(MemoryTypeInfo(MemoryDisplayType::Byte).ruler);
    m_dump = new CMemoryDumpEdit(this);
    // A child of the viewport, because ValueRect returns cursor rectangles in viewport
    // coordinates.
    m_editor = new CValueEdit(m_dump->viewport());
    m_editor->CreateEditor(m_dump->viewport(), this, false);
    m_highlighter = new CChangedValueHighlighter(m_dump->document(), m_model);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_ruler);
    layout->addWidget(m_dump, 1);
    // The ruler's height depends on the dump's font, so SetViewFont computes it again after a
    // change.
    m_ruler->setFixedHeight(m_ruler->HeightFor(m_dump->font()));

    connect(m_bar, &CMemoryBar::dumpClicked, this, &CMemoryView::OnDumpCommand);
    connect(m_bar, &CMemoryBar::symbolClicked, this, [this] {
        PickMemorySymbol(this, [this](uint32_t address, ESymbolValueClass valueClass) {
            OnSymbolPicked(address, valueClass);
        });
    });
    // Keeps the ruler's columns above the values when the dump scrolls sideways.
    connect(m_dump->horizontalScrollBar(), &QScrollBar::valueChanged, m_ruler, &CMemoryRuler::ScrollTo);
    // The editor lies over one value: scrolling closes it.
    for (QScrollBar* bar : {m_dump->horizontalScrollBar(), m_dump->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, m_editor, &CValueEdit::EndEdit);
    ShowDumpText();
}

// Nothing is deleted by hand: the child widgets belong to their Qt parents and the highlighter
// belongs to the dump's document.
CMemoryView::~CMemoryView() = default;

void CMemoryView::SetViewIndex(int index) { m_viewIndex = index; }

std::string CMemoryView::Caption() const
{
    return LoadResourceString(kCaptionMemory1 + uint32_t(m_viewIndex));
}

void CMemoryView::paintEvent(QPaintEvent*)
{
    // Draws the frame into the one-pixel margin the layout leaves free. A one-pixel pen covers one
    // pixel more than the rectangle's size, so a pane 100 wide draws a rectangle 99 wide, whose
    // right edge falls on pixel 99.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The pane takes focus only to hand it on, so keys reach the dump text.
void CMemoryView::focusInEvent(QFocusEvent*) { m_dump->setFocus(Qt::OtherFocusReason); }

void CMemoryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateRulerInset();
}

// Finds where the dump's text begins, in the ruler's own coordinates. With viewport and ruler both
// at x 1 and a document margin of 2, the inset is 1 - 1 + 2 = 2. Sideways scrolling is not part of
// it; ScrollTo carries that.
void CMemoryView::UpdateRulerInset()
{
    const QPoint viewport = m_dump->viewport()->mapTo(this, QPoint(0, 0));
    m_ruler->SetTextInset(viewport.x() - m_ruler->x() + int(m_dump->document()->documentMargin()));
}

// An unusable font changes nothing and leaves m_hasFont as it was. Dump, editor and ruler must get
// the same font, or the columns and the editor's text no longer line up.
bool CMemoryView::SetViewFont(const SLogFont& logFont)
{
    if (!IsUsableLogFont(logFont))
        return false;
    const QFont font = FontFromLogFont(logFont);
    m_logFont = logFont;
    m_hasFont = true;
    CWaitCursor wait;
    m_dump->setFont(font);
    m_editor->setFont(font);
    m_ruler->setFont(font);
    m_ruler->setFixedHeight(m_ruler->HeightFor(font));
    UpdateRulerInset();
    return true;
}

void CMemoryView::ChooseFont()
{
    if (std::optional<QFont> chosen = ChoosePaneFont(this, m_dump->font(), EFontChoice::FixedPitchOnly))
        SetViewFont(LogFontFromFont(*chosen));
}

// The field is focused after the message box has closed, with its text selected so that typing
// replaces the bad value.
bool CMemoryView::ParseBarValue(QComboBox* combo, uint32_t& out)
{
    const std::string text = combo->currentText().toStdString();
    if (ParseHexValue(&out, text.c_str()))
        return true;
    ShowResourceMessageBox(kIllegalExpressionMessage, MESSAGE_BOX_ICON_ERROR);
    combo->setFocus(Qt::OtherFocusReason);
    combo->lineEdit()->selectAll();
    return false;
}

void CMemoryView::SelectBarValue(QComboBox* combo, uint32_t value)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    // Items are compared by number, not by text. Without a match the combo stays as it is.
    const int index = FindItemWithHexValue(items, value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        // Puts the item's own text in the field, replacing what the user typed there even if that
        // item was already the current one.
        combo->setEditText(combo->itemText(index));
    }
}

// The text is appended if the prefix lookup finds no item for it; the selection that follows goes
// by the numeric value.
void CMemoryView::AddBarHistory(QComboBox* combo, const QString& text, uint32_t value)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    if (FindItemWithPrefix(items, text.toStdString()) < 0)
        combo->addItem(text);
    SelectBarValue(combo, value);
}

// The model is the reference: text typed into the bar but not dumped is replaced. The ruler is
// included because DumpMemory changes it before its checks are through.
void CMemoryView::RestoreBar()
{
    SelectBarValue(m_bar->AddressCombo(), m_model.Address());
    SelectBarValue(m_bar->BytesCombo(), m_model.ByteCount());
    m_bar->TypeCombo()->setCurrentIndex(static_cast<int>(m_model.Type()));
    m_ruler->SetText(m_model.Info().ruler);
}

bool CMemoryView::DumpMemory()
{
    uint32_t address = 0, byteCount = 0;
    // The address is parsed first and a failure stops there, so one bad field gives one message
    // even if both are wrong.
    if (!ParseBarValue(m_bar->AddressCombo(), address) || !ParseBarValue(m_bar->BytesCombo(), byteCount))
        return false;
    // The clamped count is also what enters the history below, so the bar ends up showing the size
    // really read.
    byteCount = ClampDumpByteCount(address, byteCount);
    const int typeIndex = m_bar->TypeCombo()->currentIndex();
    // A combo without a selection returns -1; an index that is no display type falls back to type
    // 0.
    const auto type = static_cast<MemoryDisplayType>(IsMemoryDisplayType(typeIndex) ? typeIndex : 0);
    m_ruler->SetText(MemoryTypeInfo(type).ruler);
    if (!IsDumpAddressAligned(type, address)) {
        ShowResourceMessageBox(kIllegalAddressMessage, MESSAGE_BOX_ICON_ERROR);
        // Must come before selectAll, since putting a new text in the field would drop the
        // selection.
        RestoreBar();
        m_bar->AddressCombo()->setFocus(Qt::OtherFocusReason);
        m_bar->AddressCombo()->lineEdit()->selectAll();
        return false;
    }
    // Stays false when the read throws, so the failure is handled after the bar has been enabled
    // and the wait cursor is gone.
    bool read = false;
    {
        CWaitCursor wait;
        m_bar->DisableControls();
        try {
            // Lives inside the try block, so the guard is already destroyed when the handler
            // reports the error.
            CLinkGuard link(ELinkOnError::StayParked);
            CProbeDumpReader reader;
            m_model.Dump(reader, address, byteCount, type, TargetBigEndian);
            read = true;
        } catch (const CError& error) {
            ReportError(error);
        }
        m_bar->EnableControls();
    }
    if (!read) {
        RestoreBar();
        return false;
    }
    ShowDumpText();
    AddBarHistory(m_bar->AddressCombo(), Hex("%08X", address), address);
    // The address is padded to eight digits and the count is not: address 0x1000 with 256 bytes
    // gives "00001000" and "100".
    AddBarHistory(m_bar->BytesCombo(), Hex("%X", byteCount), byteCount);
    return true;
}

void CMemoryView::ShowDumpText()
{
    // A final newline would add an empty line to the widget. Cutting it at the end moves no other
    // offset, and Latin-1 turns one byte into one character, so the model's offsets stay valid as
    // document positions.
    std::string text = m_model.Text();
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    m_dump->setPlainText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

// Drops the selection as well, since the anchor moves along. In an empty document the limit is 0.
void CMemoryView::PutCaret(int position)
{
    QTextCursor cursor = m_dump->textCursor();
    cursor.setPosition(std::min(position, m_dump->document()->characterCount() - 1));
    m_dump->setTextCursor(cursor);
}

void CMemoryView::OnDumpCommand()
{
    // While the core runs, DumpMemory is not called at all, so there is neither a read nor a
    // message.
    if (IsCurrentCoreStopped() && DumpMemory()) {
        PutCaret(kFirstValueColumn);
        m_dump->setFocus(Qt::OtherFocusReason);
    }
}

void CMemoryView::RefreshDump()
{
    // The same text with the same marks is left as it is: nothing to lay out and draw again.
    CProbeDumpReader reader;
    if (!m_model.Refresh(reader, TargetBigEndian))
        return;
    // setPlainText resets caret, selection and scrolling, so they are taken down before it.
    // Painting is off until they are back, which hides the states in between.
    const int horizontal = m_dump->horizontalScrollBar()->value();
    const int vertical = m_dump->verticalScrollBar()->value();
    const QTextCursor cursor = m_dump->textCursor();
    const int anchor = cursor.anchor(), position = cursor.position();
    m_dump->setUpdatesEnabled(false);
    ShowDumpText();
    const int last = m_dump->document()->characterCount() - 1;
    QTextCursor restored(m_dump->document());
    // The anchor is set first and the caret second, which keeps the selection's direction: anchor
    // 20 and position 12 come back with the caret at 12. Both are clamped in case the new text is
    // shorter.
    restored.setPosition(std::min(anchor, last));
    restored.setPosition(std::min(position, last), QTextCursor::KeepAnchor);
    m_dump->setTextCursor(restored);
    // Scrolling is restored after the cursor, because setTextCursor may scroll to bring the caret
    // into view.
    m_dump->horizontalScrollBar()->setValue(horizontal);
    m_dump->verticalScrollBar()->setValue(vertical);
    m_dump->setUpdatesEnabled(true);
    m_dump->viewport()->update();
}

void CMemoryView::RefreshWithLink()
{
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        RefreshUnderBar();
    } catch (const CError& error) {
        ReportError(error);
    }
}

// The bar is restored first because the read covers the model's range, which the bar should show
// meanwhile. The CError is passed on once the bar is enabled, so the caller decides how to report
// it.
void CMemoryView::RefreshUnderBar()
{
    RestoreBar();
    m_bar->DisableControls();
    try {
        CWaitCursor wait;
        RefreshDump();
    } catch (const CError&) {
        m_bar->EnableControls();
        throw;
    }
    m_bar->EnableControls();
}

// The bar stays disabled until Refresh handles the stop.
void CMemoryView::OnTargetRunning()
{
    m_editor->EndEdit();
    RestoreBar();
    m_bar->DisableControls();
}

void CMemoryView::Refresh(const CPaneRefresh& refresh)
{
    switch (refresh.Reason()) {
    case ERefreshReason::Stopped:
        // The link is asked for inside the cases that read, so reasons that are ignored do not
        // claim it.
        refresh.NeedLink();
        try {
            RefreshDump();
        } catch (const CError&) {
            // OnTargetRunning disabled the bar, so a failed read must enable it too, or the user
            // could not try another range.
            m_bar->EnableControls();
            throw;
        }
        m_bar->EnableControls();
        return;
    case ERefreshReason::TargetRefresh: m_editor->EndEdit(); break;
    case ERefreshReason::MemoryChanged:
        // CommitEdit sets this flag around its own notification; it redraws the written value
        // itself, so reading the range again would be wasted.
        if (m_selfNotification)
            return;
        break;
    default: return;
    }
    refresh.NeedLink();
    RefreshUnderBar();
}

// Fills the bar without reading memory; the dump follows when the user asks for it.
void CMemoryView::OnSymbolPicked(uint32_t address, ESymbolValueClass valueClass)
{
    m_bar->AddressCombo()->setEditText(Hex("%08X", address));
    m_bar->TypeCombo()->setCurrentIndex(static_cast<int>(TypeForValueClass(valueClass)));
}

// Returns 1 solely for an edited text that was refused; other messages, unknown ones included,
// return 0.
intptr_t CMemoryView::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_LOAD_SETTINGS: SetViewFont(LoadPaneFontOrStock(Caption())); return 0;
    case UWM_SAVE_SETTINGS:
        // Without a font accepted by SetViewFont there is nothing valid in m_logFont to store.
        if (m_hasFont)
            SavePaneFont(Caption(), m_logFont);
        return 0;
    case UWM_SESSION_LOADED:
        ApplySessionParam(
            GetProfile().GetString(MemoryParamSection(GetCurrentCore()), MemoryParamEntry(m_viewIndex)));
        return 0;
    case UWM_SESSION_SAVING:
        GetProfile().WriteString(MemoryParamSection(GetCurrentCore()), MemoryParamEntry(m_viewIndex),
                                 m_bar->BuildParam());
        return 0;
    case UWM_SYMBOL_PICKED:
        OnSymbolPicked(static_cast<uint32_t>(message.lParam), ESymbolValueClass::None);
        return 0;
    // The edit belongs to the shown range, so the bar is put back to that range before the write,
    // even if the text then fails to parse.
    case UWM_VALUE_EDITED: RestoreBar(); return CommitEdit(message.text) ? 0 : 1;
    case UWM_SET_CPU: m_cpu = static_cast<int>(message.wParam); return 0;
    default: return 0;
    }
}

// If the core is running, the bar still receives the settings and the dump is left out.
void CMemoryView::ApplySessionParam(const std::string& value)
{
    m_bar->ApplyParam(value);
    OnDumpCommand();
}

bool CMemoryView::OnDumpKey(char key)
{
    if (!IsCurrentCoreStopped())
        return false;
    // The selection's start is used, not the caret: after a double click the caret stands behind
    // the value, while the start is still on it.
    const std::optional<SEditStart> start =
        m_model.BeginEditForKey(m_dump->textCursor().selectionStart(), key);
    if (!start)
        return false;
    // CommitEdit takes the write address from here once the editor hands back its text.
    m_hit = start->hit;
    m_editor->BeginEdit(ValueRect(m_hit), QString::fromLatin1(start->text), start->selStart, start->selLength,
                        true);
    return true;
}

// Measures with a cursor of its own, so the user's selection is untouched. The right edge gets
// half a character of extra room: two characters of 8 pixels from x 100 end at 116, and 16 / (2 *
// 2) = 4 moves the edge to 120.
QRect CMemoryView::ValueRect(const SValueHit& hit) const
{
    QTextCursor cursor(m_dump->document());
    cursor.setPosition(hit.valueStart);
    const QRect first = m_dump->cursorRect(cursor);
    cursor.setPosition(hit.valueEnd);
    const QRect behind = m_dump->cursorRect(cursor);
    int right = behind.left();
    right += (right - first.left()) / (2 * m_model.Info().charsPerValue);
    return QRect(QPoint(first.left(), first.top()), QPoint(right, first.bottom()));
}

void CMemoryView::OnDumpDoubleClick(const QPoint& viewportPos)
{
    // The character under the point: the caret position nearest to it lies behind the character
    // when the point is on the character's right half.
    const QTextCursor nearest = m_dump->cursorForPosition(viewportPos);
    int position = nearest.position();
    // With the nearest caret at x 40 and the click at x 37, the character before that caret was
    // hit, so the position steps back by one. At the start of a line it must not, as that would
    // land on the end of the line above.
    if (position > nearest.block().position() && m_dump->cursorRect(nearest).left() > viewportPos.x())
        --position;
    if (const std::optional<SValueHit> hit = m_model.HitTestValue(position)) {
        m_hit = *hit;
        QTextCursor cursor(m_dump->document());
        cursor.setPosition(hit->valueStart);
        cursor.setPosition(hit->valueEnd, QTextCursor::KeepAnchor);
        m_dump->setTextCursor(cursor);
    }
}

// False is reserved for text that does not parse. A failed write is reported and still returns
// true, leaving the shown value unchanged.
bool CMemoryView::CommitEdit(const std::string& text)
{
    const MemoryDisplayType type = m_model.Type();
    uint64_t bits = 0;
    if (!ParseMemoryValue(type, text, &bits)) {
        ShowResourceMessageBox(kIllegalExpressionMessage, MESSAGE_BOX_ICON_ERROR);
        return false;
    }
    // Starts as the value written and becomes the one read back if they differ, so the dump shows
    // what memory holds.
    uint64_t value = bits;
    try {
        uint64_t readBack = 0;
        {
            // The inner scope gives up the link before a message box can wait for the user and
            // before other panes are notified.
            CLinkGuard link(ELinkOnError::StayParked);
            readBack = WriteVerifyMemoryValue(type, m_hit.address, bits);
        }
        if (!MemoryValuesEqual(type, bits, readBack)) {
            ShowResourceMessageBox(kVerifyErrorMessage, MESSAGE_BOX_ICON_ERROR);
            value = readBack;
        }
        m_selfNotification = true;
        NotifyMemoryWritten(m_hit.address, m_model.Info().elementSize);
        m_selfNotification = false;
    } catch (const CError& error) {
        // The notification itself may throw; a flag left set would make this pane ignore later
        // writes by others.
        m_selfNotification = false;
        ReportError(error);
        return true;
    }
    RedrawValue(m_hit, value);
    return true;
}

void CMemoryView::RedrawValue(const SValueHit& hit, uint64_t value)
{
    bool changed = false;
    // The model is updated first and names the pieces of text to replace. Their positions are
    // fixed before the first insertion, so a replacement must be as long as the piece it replaces,
    // or the later ones would miss their place.
    const std::vector<STextSpan> spans = m_model.StoreWrittenValue(hit, value, &changed);
    QTextDocument* document = m_dump->document();
    for (const STextSpan& span : spans) {
        QTextCursor cursor(document);
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        // Text that is already right is left alone. The insertion goes through a document cursor,
        // which the widget's read-only state does not block.
        if (cursor.selectedText() != QString::fromLatin1(span.text))
            cursor.insertText(QString::fromLatin1(span.text));
    }
    // The red mark can change although the text does not, and then no insertion would trigger the
    // highlighter.
    m_highlighter->rehighlightBlock(document->findBlockByNumber(hit.line));
    PutCaret(m_model.CaretAfter(hit));
}

bool CMemoryView::IsEditCommandEnabled(uint32_t command) const
{
    // Uses the same targets as OnEditCommand. A focused combo or editor enables the commands
    // without a closer look, leaving the line edit to ignore what it cannot do.
    if (m_bar->GetFocusedCombo() || m_editor->hasFocus())
        return true;
    switch (command) {
    case kCommandCopy:
    case kCommandCut:
    case kCommandErase: return m_dump->textCursor().hasSelection();
    case kCommandPaste:
        // The clipboard may have no mime data, so the pointer is tested before it is asked for
        // text.
        return QGuiApplication::clipboard()->mimeData() &&
            QGuiApplication::clipboard()->mimeData()->hasText();
    case kCommandSelectAll: return !m_dump->document()->isEmpty();
    case kCommandUndo: return m_dump->document()->isUndoAvailable();
    default: return false;
    }
}

// The target is chosen by focus: a bar combo, then the editor, then the dump.
void CMemoryView::OnEditCommand(uint32_t command)
{
    QLineEdit* edit = nullptr;
    if (QComboBox* combo = m_bar->GetFocusedCombo())
        edit = combo->lineEdit();
    else if (m_editor->hasFocus())
        edit = m_editor;
    if (edit) {
        switch (command) {
        case kCommandCopy: edit->copy(); break;
        case kCommandCut: edit->cut(); break;
        case kCommandPaste: edit->paste(); break;
        // With no selection, del removes the character to the right of the caret.
        case kCommandErase: edit->del(); break;
        case kCommandSelectAll: edit->selectAll(); break;
        case kCommandUndo: edit->undo(); break;
        default: break;
        }
        // Ends here even for a command the line edit does not handle, so the dump does not act on
        // keys meant for a field.
        return;
    }
    switch (command) {
    case kCommandCopy: m_dump->copy(); break;
    case kCommandSelectAll: m_dump->selectAll(); break;
    default: break;  // the dump is read-only: nothing is cut, pasted, erased or undone
    }
}
