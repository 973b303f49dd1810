#include "views/code/SourceView.h"

#include "debuginfo/CallStack.h"
#include "disasm/Disassembler.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "probe/MemoryPages.h"
#include "probe/TargetRegister.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"
#include "views/code/SourceBar.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// The address whose line marks a frame: the PC of the innermost one; for an outer frame the byte
// before its return address, inside the call in progress (the return address itself may lie on
// the line after the call), as gdb finds a caller's line.
uint32_t CallFrameLineAddress(int level)
{
    const uint32_t pc = GetCallFramePc(level);
    return level > 0 ? pc - 1 : pc;
}

}  // namespace

namespace {

constexpr uint32_t kReadTimeoutMs = 5000;
constexpr int kMarkColumnWidth = 16;

int DecimalDigits(uint32_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

void ClearMark(SSourcePosition& mark)
{
    mark.unit = -2;  // no mark at all, not even in a memory window
    mark.file = 0;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QString EscapeFilterName(const std::string& name)
{
    QString escaped;
    for (const char ch : name) {
        if (ch == '*' || ch == '?' || ch == '[' || ch == ']')
            escaped += QStringLiteral("[") + QLatin1Char(ch) + QStringLiteral("]");
        else
            escaped += QLatin1Char(ch);
    }
    return escaped;
}

SCodePlace ToCodePlace(const SSourcePosition& position)
{
    return SCodePlace{position.unit, position.file, position.line, position.address};
}

}  // namespace

// ---- the tracking tooltip ----------------------------------------------------------------------------

CTrackToolTip::CTrackToolTip(QWidget* owner)
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_owner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setPalette(TipPalette());
    setMargin(2);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &CTrackToolTip::OnTimer);
}

QPalette CTrackToolTip::TipPalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

void CTrackToolTip::ShowAt(const QPoint& point, const QString& text)
{
    hide();
    setText(text);
    adjustSize();
    const int cursorHeight = 20;
    QPoint place = m_owner->mapToGlobal(point) + QPoint(0, cursorHeight);
    if (const QScreen* screen = m_owner->screen()) {
        const QRect area = screen->geometry();
        if (place.x() + width() > area.right() + 1)
            place.rx() -= place.x() + width() - area.right() - 1;
        if (place.y() + height() > area.bottom() + 1)
            place.ry() = 2 * place.y() - (place.y() + height());  // above: 2 × top − bottom
    }
    move(place);
    show();
    if (!m_timer.isActive())
        m_timer.start();
}

void CTrackToolTip::Hide()
{
    m_timer.stop();
    hide();
    setText(QString());
}

void CTrackToolTip::OnTimer()
{
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    while (under && under != m_owner)
        under = under->parentWidget();
    if (!under)
        Hide();
}

// ---- construction and messages ------------------------------------------------------------------------

CSourceView::CSourceView(CSourceBar* bar, QWidget* parent) : CTextView(parent), m_bar(bar)
{
    ClearMark(m_pcPlace);
    ClearMark(m_framePlace);
    ClearMark(m_tracePlace);
    m_caretPlace.unit = -1;
    m_toolTip = new CTrackToolTip(viewport());
    m_autoScrollTimer.setInterval(10);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &CSourceView::OnAutoScrollTimer);
    viewport()->setMouseTracking(true);
    SetPageDecrements(1, 1);
    ApplyLineNumberWidth();
    if (m_bar)
        connect(m_bar, &CSourceBar::CommandRequested, this,
                [this](uint32_t command) { ExecuteCommand(command); });
    SetPainter([this](QPainter& painter) { PaintSource(painter); });
    UpdateHistoryButtons();
}

CSourceView::~CSourceView()
{
    // Unregister the image from every slot that still holds it.
    DisasmState& disassembler = GetListing().Disassembler();
    for (CMemoryChunk*& slot : disassembler.coreImage)
        if (slot == &m_image)
            slot = nullptr;
    if (disassembler.currentImage == &m_image)
        disassembler.SetDisasmImage(nullptr);
    delete m_toolTip;
}

bool CSourceView::SetLogFont(const SLogFont& logFont)
{
    const bool ok = CTextView::SetLogFont(logFont);
    if (ok)
        m_toolTip->setFont(GetViewFont());
    ApplyLineNumberWidth();
    return ok;
}

void CSourceView::ApplyLineNumberWidth()
{
    m_numberWidth = m_shownMode == kModeDisassemble ? 0 : m_digits * GetViewport().GetCharacterWidth();
    SetLeftMargin(m_numberWidth + kMarkColumnWidth);
}

void CSourceView::ReportFailure(const CError& error) { ::ReportError(error); }

intptr_t CSourceView::OnPaneMessage(const SMessage& message)
{
    try {
        switch (message.message) {
        case UWM_SET_CPU: {
            CTextView::OnPaneMessage(message);
            DisasmState& disassembler = GetListing().Disassembler();
            disassembler.SetCoreCodeImage(GetCpuIndex(), &m_image);
            // The core's image is taken when the core is selected: take it again for the core in use.
            if (disassembler.currentCore == GetCpuIndex())
                disassembler.SelectDisasmCore(GetCpuIndex());
            return 0;
        }
        default: return CTextView::OnPaneMessage(message);
        }
    } catch (const CError& error) {
        ReportFailure(error);
    }
    return 0;
}

void CSourceView::ReadFpuMode()
{
    uint32_t fpscr = 0;
    {
        // Also run from painting, outside any refresh: the view takes the link itself, unless a
        // report being served holds it, and gives it back also after a failed read.
        CLinkGuard link(ELinkOnError::Release, ELinkTake::UnlessHeld);
        fpscr = ReadRegister(static_cast<uint32_t>(m_fpscrIndex));
    }
    if (GetListing().SetFpuMode(fpscr))
        m_rebuildNeeded = true;
}

void CSourceView::ResetView()
{
    if (m_bar)
        m_bar->SetTitle("");
    GetListing().Reset();
    UpdateScrollSizes();
    TopToFirstLine();
    m_caretLine = 0;
    m_requestedMode = kModeDisassemble;
    m_caretPlace = SSourcePosition();
    m_caretPlace.unit = -1;
    ClearMark(m_pcPlace);
    ClearMark(m_framePlace);
    ClearMark(m_tracePlace);
    m_pcLine = m_frameLine = m_traceLine = -1;
    m_traceForced = false;
    m_statusLine = 0;
    m_image.Clear();
    m_cachedUnit = -1;
    m_codeStale = m_rebuildNeeded = true;
    m_history.Reset();
    GetListing().GetStatementAddresses().Clear();
    UpdateHistoryButtons();
}

// ---- the code image ------------------------------------------------------------------------------------

bool CSourceView::IsCoreHalted() { return IsCurrentCoreHalted(); }

void CSourceView::ReadImage()
{
    {
        // Also run from painting, outside any refresh: the view takes the link itself, unless a
        // report being served holds it, and gives it back also after a failed read.
        CLinkGuard link(ELinkOnError::Release, ELinkTake::UnlessHeld);
        for (SMemoryBlock* block = m_image.GetFirstBlock(); block; block = m_image.GetNextBlock(block))
            ReadMemoryLongs(block->GetData(), block->GetStart(), block->GetSize() / 4, kReadTimeoutMs);
    }
    HideSoftBreaksInImage(m_image);
    m_codeStale = false;
}

void CSourceView::LoadUnitCode(int unit)
{
    m_image.Clear();
    m_cachedUnit = -1;
    AddUnitCodeRanges(m_image, unit);
    ReadImage();
    m_cachedUnit = unit;
}

void CSourceView::LoadWindowCode(const SMemoryWindow& window)
{
    m_image.Clear();
    m_cachedUnit = -1;
    if (!m_image.InsertAlignedRange(window.start, window.length))
        return;
    ReadImage();
}

void CSourceView::RefreshCode()
{
    if (m_codeStale && !m_image.IsEmpty())
        ReadImage();
}

void CSourceView::CodeRangesFromImage()
{
    CMixedCodeMap& map = GetListing().GetCodeMap();
    map.Clear();
    for (const SMemoryBlock* block = m_image.GetFirstBlock(); block; block = m_image.GetNextBlock(block))
        map.Insert(SMixedCodeRange{0, 0, block->GetStart(), block->GetSize()});
}

// ---- listing builders ------------------------------------------------------------------------------------

void CSourceView::FinishShow(const SSourcePosition& position, int mode, const std::string& title)
{
    m_shownMode = mode;
    UpdateScrollSizes();
    ScrollHomeHorizontally();
    TopToFirstLine();
    m_caretPlace = position;
    ApplyLineNumberWidth();
    UpdateScrollSizes();
    SetCodeStepMode(mode != kModeSource);
    if (m_bar)
        m_bar->SetTitle(title.c_str());
    if (mode == kModeSource)
        SetPainter([this](QPainter& painter) { PaintSource(painter); });
    else
        SetPainter([this](QPainter& painter) { PaintListing(painter); });
    m_redrawNeeded = true;
}

void CSourceView::SetDigitsFromSource()
{
    if (m_digits != 0)
        m_digits = DecimalDigits(GetListing().GetSourceLines());
}

bool CSourceView::ShowSourceFile(const SSourcePosition& position, const std::string& path)
{
    SourceListing& listing = GetListing();
    listing.GetCodeMap().SetUnitIndex(position.unit);
    listing.GetCodeMap().SetFileNumber(position.file);
    FillSourceCodeMap(listing.GetCodeMap());
    if (!listing.LoadSource(path.c_str()))
        return false;
    SetDigitsFromSource();
    FinishShow(position, kModeSource, path);
    return true;
}

bool CSourceView::ShowMixedFile(const SSourcePosition& position, const std::string& path)
{
    SourceListing& listing = GetListing();
    listing.GetCodeMap().SetUnitIndex(position.unit);
    listing.GetCodeMap().SetFileNumber(position.file);
    FillSourceCodeMap(listing.GetCodeMap());
    if (!listing.BuildMixedListing(path.c_str()))
        return false;
    SetDigitsFromSource();
    FinishShow(position, kModeMix, path);
    return true;
}

bool CSourceView::ShowUnitDisassembly(const SSourcePosition& position)
{
    SourceListing& listing = GetListing();
    listing.GetCodeMap().SetUnitIndex(position.unit);
    GetUnitCodeRanges(listing.GetCodeMap());
    FillStatementAddresses(listing.GetStatementAddresses(), position.unit);
    if (!listing.BuildDisassemblyListing())
        return false;
    const CFileName* file = GetSourceFile(position);
    FinishShow(position, kModeDisassemble, file ? file->path : std::string());
    return true;
}

bool CSourceView::ShowWindowDisassembly(const SMemoryWindow& window)
{
    LoadWindowCode(window);
    CodeRangesFromImage();
    GetListing().GetStatementAddresses().Clear();
    if (!GetListing().BuildDisassemblyListing())
        return false;
    SSourcePosition place;
    place.unit = -1;
    place.file = 0;
    place.address = window.start;
    FinishShow(place, kModeDisassemble, WindowTitle(window));
    m_rebuildNeeded = false;
    return true;
}

// ---- the mode machine -----------------------------------------------------------------------------------

bool CSourceView::ResolveSourcePath(std::string& path, const SSourcePosition& position, bool ask)
{
    path = "[Unknown]";
    CFileName* file = GetSourceFile(position);
    if (!file || file->path.empty())
        return false;
    const std::string name = FileNamePart(file->path);
    path = "[" + name + "]";
    if (FileExists(file->path)) {
        path = file->path;
        return true;
    }
    if (!ask && !file->mayAsk)
        return false;
    m_redrawNeeded = true;
    const QString filter =
        EscapeFilterName(name) + QStringLiteral(" (") + EscapeFilterName(name) + QLatin1Char(')');
    const QString chosen =
        QFileDialog::getOpenFileName(window(), QString(), QString::fromStdString(name), filter);
    if (chosen.isEmpty()) {
        MarkSourceFileNotFound(ToCodePlace(position), std::string());
        file->mayAsk = 0;
        return false;
    }
    const std::string chosenPath = chosen.toStdString();
    if (!FileExists(chosenPath)) {
        QMessageBox::critical(window(), QString(), QString::fromStdString(LoadResourceString(2103)));
        return false;
    }
    file->path = chosenPath;
    path = chosenPath;
    return true;
}

bool CSourceView::OpenPosition(const SSourcePosition& position)
{
    return OpenPositionInMode(*this, position, m_requestedMode);
}

CSourceView::SViewPoint CSourceView::SaveViewPoint()
{
    SViewPoint point;
    point.shownMode = m_shownMode;
    SourceListing& listing = GetListing();
    const uint32_t top = GetViewport().GetTopLine();
    if (m_shownMode == kModeSource) {
        for (const auto& [line, info] : {std::pair{m_caretLine, &point.caret}, std::pair{top, &point.top}}) {
            info->sourceLine = static_cast<int32_t>(line);
            info->hasAddress = listing.FindAddressAtOrAfter(line, &info->address);
            info->isDisassemblyLine = listing.LineStartsRange(line);
            info->inSourcePart = line < listing.GetSourceLines();
        }
    } else {
        point.caret = listing.GetLineInfo(m_caretLine);
        point.top = listing.GetLineInfo(top);
    }
    point.caretOffset = IsLineVisible(m_caretLine) ? static_cast<int>(m_caretLine - top) : -1;
    return point;
}

void CSourceView::RestoreViewPoint(const SViewPoint& v)
{
    SourceListing& listing = GetListing();
    const uint32_t lines = listing.GetLineCount();
    const uint32_t lastLine = lines ? lines - 1 : 0;
    auto exact = [&](uint32_t address) { return listing.ExactLineOfAddress(address, nullptr); };
    uint32_t b = 0, c = 0;
    if (m_shownMode == kModeMix && v.shownMode == kModeSource) {
        b = v.caret.inSourcePart ? listing.SourceToListing(static_cast<uint32_t>(v.caret.sourceLine)) : 0;
        c = v.top.inSourcePart ? listing.SourceToListing(static_cast<uint32_t>(v.top.sourceLine)) : 0;
    } else if (m_shownMode == kModeMix && v.shownMode == kModeMix) {
        auto map = [&](const SLineInfo& info) -> uint32_t {
            if (info.isDisassemblyLine)
                return exact(info.address);
            if (!info.inSourcePart || info.afterRange) {
                const uint32_t line = exact(info.address);
                return line ? line - 1 : 0;
            }
            return listing.SourceToListing(static_cast<uint32_t>(info.sourceLine));
        };
        b = map(v.caret);
        c = map(v.top);
    } else if (m_shownMode == kModeDisassemble && v.shownMode != kModeDisassemble) {
        if (v.shownMode == kModeSource)
            b = !v.caret.inSourcePart ? 0 : v.caret.hasAddress ? exact(v.caret.address) : lastLine;
        else
            b = v.caret.hasAddress ? exact(v.caret.address) : lastLine;
        c = (v.shownMode == kModeMix || v.top.inSourcePart) && v.top.hasAddress ? exact(v.top.address) : 0;
    } else if (m_shownMode != kModeSource && v.shownMode == kModeDisassemble) {
        auto map = [&](const SLineInfo& info) -> uint32_t {
            if (!info.hasAddress)
                return 0;
            const uint32_t line = exact(info.address);
            return !info.isDisassemblyLine && line ? line - 1 : line;
        };
        b = map(v.caret);
        c = map(v.top);
    } else if (m_shownMode == kModeSource) {
        if (v.shownMode == kModeMix) {
            b = !v.caret.inSourcePart ? listing.RangeLineOfAddress(v.caret.address)
                                      : static_cast<uint32_t>(v.caret.sourceLine);
            c = !v.top.inSourcePart ? listing.RangeLineOfAddress(v.top.address)
                                    : static_cast<uint32_t>(v.top.sourceLine);
        } else if (v.shownMode == kModeDisassemble) {
            b = listing.RangeLineOfAddress(v.caret.address);
            c = listing.RangeLineOfAddress(v.top.address);
        } else {
            b = static_cast<uint32_t>(v.caret.sourceLine);
            c = static_cast<uint32_t>(v.top.sourceLine);
        }
    }
    SetCaretLine(b);
    if (v.caretOffset == -1)
        SetTopLine(c);
    else
        SetTopLine(static_cast<uint32_t>(v.caretOffset) < b ? b - static_cast<uint32_t>(v.caretOffset) : 0);
}

void CSourceView::SwitchMode(int mode)
{
    m_requestedMode = mode;
    m_codeStale = true;
    m_redrawNeeded = false;
    BeginQuiet();
    try {
        const SViewPoint point = SaveViewPoint();
        const bool shown = ReopenPositionInMode(*this, m_caretPlace, m_requestedMode);
        m_requestedMode = m_shownMode;
        if (shown) {
            RestoreViewPoint(point);
            m_pcLine = MarkLine(m_pcPlace);
            m_frameLine = MarkLine(m_framePlace);
            m_traceLine =
                TraceLineAfterCoincidence(MarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
        }
    } catch (const CError& error) {
        m_requestedMode = m_shownMode;
        EndQuiet(m_redrawNeeded);
        ReportFailure(error);
        return;
    }
    EndQuiet(m_redrawNeeded);
}

bool CSourceView::RebuildIfNeeded()
{
    if (!m_rebuildNeeded)
        return true;
    SourceListing& listing = GetListing();
    if (m_shownMode == kModeMix) {
        const CFileName* file = GetSourceFile(m_caretPlace);
        if (!file || file->path.empty())
            return true;
        listing.GetCodeMap().SetUnitIndex(m_caretPlace.unit);
        listing.GetCodeMap().SetFileNumber(m_caretPlace.file);
        FillSourceCodeMap(listing.GetCodeMap());
        RefreshCode();
        if (!listing.BuildMixedListing(file->path.c_str()))
            return false;
    } else if (m_shownMode == kModeDisassemble) {
        RefreshCode();
        if (!listing.BuildDisassemblyListing())
            return false;
    } else {
        return true;
    }
    UpdateScrollSizes();
    ResetTopCursor();
    m_rebuildNeeded = false;
    m_redrawNeeded = true;
    return true;
}

// ---- caret and marks
// ---------------------------------------------------------------------------------------

void CSourceView::SetCaretLine(uint32_t line)
{
    SourceListing& listing = GetListing();
    const uint32_t lines = listing.GetLineCount();
    m_caretLine = lines == 0 ? 0 : std::min(line, lines - 1);
    m_statusLine =
        static_cast<int>(m_shownMode == kModeMix ? listing.ListingToSource(m_caretLine) : m_caretLine);
    uint32_t address = 0;
    if (CaretLineAddress(m_caretLine, &address)) {
        m_caretPlace.line = static_cast<int>(m_caretLine) + 1;
        m_caretPlace.address = address;
    } else {
        m_caretPlace.line = 0;
    }
    m_redrawNeeded = true;
    UpdateExecutionToolBar();
    emit CaretMoved();
}

void CSourceView::SetCaretLineAndScroll(uint32_t line)
{
    SetCaretLine(line);
    const uint32_t margin = GetViewport().GetCaretMargin();
    uint32_t top = 0;
    if (m_caretLine >= margin) {
        top = m_caretLine - margin;
        if (top >= GetListing().GetLineCount())
            top = 0;
    }
    SetTopLine(top);
}

void CSourceView::ShowLine(uint32_t line)
{
    if (IsLineVisible(line))
        SetCaretLine(line);
    else
        SetCaretLineAndScroll(line);
    m_redrawNeeded = true;
}

uint32_t CSourceView::LineOfAddress(uint32_t address)
{
    if (m_shownMode == kModeSource)
        return GetListing().RangeLineOfAddress(address);
    return GetListing().ExactLineOfAddress(address, nullptr);
}

void CSourceView::ShowAddressLine(uint32_t address) { ShowLine(LineOfAddress(address)); }

bool CSourceView::MarkMatches(const SSourcePosition& mark) const
{
    return mark.file != 0 && mark.unit == m_caretPlace.unit && mark.file == m_caretPlace.file;
}

int CSourceView::MarkLine(const SSourcePosition& mark)
{
    return MarkMatches(mark) ? static_cast<int>(LineOfAddress(mark.address)) : -1;
}

int CSourceView::ImageMarkLine(const SSourcePosition& mark)
{
    if (mark.unit == -2 || !m_image.ContainsRange(mark.address, 1))
        return -1;
    return static_cast<int>(GetListing().ExactLineOfAddress(mark.address, nullptr));
}

void CSourceView::RecomputeMarksAfterShow()
{
    if (m_caretPlace.file != 0) {
        m_pcLine = MarkLine(m_pcPlace);
        m_frameLine = MarkLine(m_framePlace);
        m_traceLine = TraceLineAfterCoincidence(MarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
    } else {
        m_pcLine = ImageMarkLine(m_pcPlace);
        m_frameLine = -1;
        m_traceLine =
            TraceLineAfterCoincidence(ImageMarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
    }
}

void CSourceView::BeginQuiet() { viewport()->setUpdatesEnabled(false); }

void CSourceView::EndQuiet(bool redraw)
{
    viewport()->setUpdatesEnabled(true);
    if (redraw)
        RedrawNow();
}

void CSourceView::RedrawNow()
{
    viewport()->update();
    if (viewport()->isVisible())
        viewport()->repaint();
}

// ---- core steps ------------------------------------------------------------------------------------------

bool CSourceView::OpenPositionAtAddress(const SSourcePosition& position, uint32_t address)
{
    if (!OpenPosition(position))
        return false;
    SetCaretLineAndScroll(LineOfAddress(address));
    return true;
}

bool CSourceView::RebuildAndShowAddress(uint32_t address)
{
    if (!RebuildIfNeeded())
        return false;
    ShowAddressLine(address);
    return true;
}

bool CSourceView::ShowAddressInUnit(int unit, uint32_t address)
{
    if (HasCurrentCoreProgram()) {
        SSourcePosition position;
        position.address = address;
        if (FindSourcePositionInUnit(position, unit)) {
            if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file &&
                position.file != 0 && IsCurrentCoreHalted())
                return RebuildAndShowAddress(address);
            return OpenPositionAtAddress(position, address);
        }
    }
    return IsCurrentCoreHalted() && ShowAddressInWindow(address);
}

bool CSourceView::ShowAddressAnyUnit(uint32_t address)
{
    if (HasCurrentCoreProgram()) {
        SSourcePosition position;
        position.address = address;
        if (FindSourcePosition(position)) {
            if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file &&
                position.file != 0 && IsCurrentCoreHalted())
                return RebuildAndShowAddress(address);
            return OpenPositionAtAddress(position, address);
        }
    }
    return IsCurrentCoreHalted() && ShowAddressInWindow(address);
}

bool CSourceView::ShowTraceAddressCore(uint32_t address, uint32_t mask)
{
    if (HasCurrentCoreProgram()) {
        SUnitAddress unitAddress;
        unitAddress.address = address;
        if (FindUnitOfMaskedAddress(unitAddress, mask)) {
            SSourcePosition position;
            position.address = unitAddress.address;
            if (FindSourcePositionInUnit(position, unitAddress.unit)) {
                if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file &&
                    position.file != 0 && IsCurrentCoreHalted())
                    return RebuildAndShowAddress(unitAddress.address);
                return OpenPositionAtAddress(position, unitAddress.address);
            }
        }
    }
    return IsCurrentCoreHalted() && ShowAddressInWindow(address);
}

bool CSourceView::ShowAddressCurrentCore(uint32_t address)
{
    const SSourcePosition* current = HasCurrentCoreProgram() ? GetSourcePosition() : nullptr;
    if (current && current->file != 0) {
        const SSourcePosition position = *current;
        if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file &&
            IsCurrentCoreHalted() && m_shownMode == m_requestedMode)
            return RebuildAndShowAddress(address);
        if (position.unit == m_caretPlace.unit && m_shownMode == kModeDisassemble &&
            m_requestedMode == kModeDisassemble) {
            // The listing already holds the whole unit.
            RefreshCode();
            if (!GetListing().BuildDisassemblyListing())
                return false;
            const CFileName* file = GetSourceFile(position);
            if (m_bar)
                m_bar->SetTitle(file ? file->path.c_str() : "");
            UpdateScrollSizes();
            ResetTopCursor();
            m_rebuildNeeded = false;
            m_redrawNeeded = true;
            m_caretPlace = position;
            ShowAddressLine(address);
            return true;
        }
        return OpenPositionAtAddress(position, address);
    }
    return IsCurrentCoreHalted() && ShowAddressInWindow(address);
}

bool CSourceView::ShowAddressInWindow(uint32_t address)
{
    SourceListing& listing = GetListing();
    const SCodeSpan first = listing.GetFirstRange();
    const SMemoryWindow current{first.address, first.length};
    uint32_t lineAddress = 0;
    uint32_t line = 0;
    const bool newWindow =
        m_caretPlace.file != 0 || m_shownMode != kModeDisassemble || NeedsNewWindow(current, address);
    if (newWindow || m_codeStale) {
        if (!ShowWindowDisassembly(newWindow ? WindowForAddress(address) : current))
            return false;
        line = listing.ExactLineOfAddress(address, &lineAddress);
        if (lineAddress == address) {
            SetCaretLineAndScroll(line);
            return true;
        }
    } else {
        line = listing.ExactLineOfAddress(address, &lineAddress);
        if (lineAddress == address && !m_rebuildNeeded) {
            ShowLine(line);
            return true;
        }
    }
    // The listing decoded the bytes before the address differently, or a rebuild is due.
    if (lineAddress != address)
        listing.GetStatementAddresses().InsertUnique(address);
    RefreshCode();
    if (!listing.BuildDisassemblyListing())
        return false;
    UpdateScrollSizes();
    ResetTopCursor();
    m_rebuildNeeded = false;
    m_redrawNeeded = true;
    ShowAddressLine(address);
    return true;
}

// ---- entry points
// ------------------------------------------------------------------------------------------

void CSourceView::ShowCurrentPcCore()
{
    if (m_fpscrIndex >= 0 && IsCurrentCoreHalted())
        ReadFpuMode();
    SaveCurrentPlace();
    BeginQuiet();
    try {
        const uint32_t pc = GetStopPc();
        if (ShowAddressCurrentCore(pc)) {
            m_pcLine = static_cast<int>(m_caretLine);
            m_pcPlace = m_caretPlace;
            m_pcPlace.address = pc;
            ClearMark(m_framePlace);
            m_frameLine = -1;
            ClearMark(m_tracePlace);
            m_traceLine = -1;
            m_traceForced = false;
        }
    } catch (...) {
        EndQuiet(true);
        AdvanceHistory();
        throw;
    }
    EndQuiet(true);
    AdvanceHistory();
}

void CSourceView::ShowCurrentPc()
{
    try {
        ShowCurrentPcCore();
    } catch (const CError& error) {
        ReportFailure(error);
    }
}

void CSourceView::ShowCallFrame(int level)
{
    try {
        if (level == 0) {
            ShowCurrentPcCore();
            return;
        }
        if (level < GetCallFrameCount()) {
            const uint32_t pc = CallFrameLineAddress(level);
            SaveCurrentPlace();
            m_redrawNeeded = false;
            BeginQuiet();
            if (ShowAddressAnyUnit(pc)) {
                m_framePlace = m_caretPlace;
                m_framePlace.address = pc;
                if (m_frameLine != static_cast<int>(m_caretLine)) {
                    m_frameLine = static_cast<int>(m_caretLine);
                    m_redrawNeeded = true;
                }
                m_pcLine = m_caretPlace.file != 0 ? MarkLine(m_pcPlace) : ImageMarkLine(m_pcPlace);
                m_traceLine = m_caretPlace.file != 0 ? MarkLine(m_tracePlace) : ImageMarkLine(m_tracePlace);
                if (m_traceLine == m_pcLine || m_traceLine == m_frameLine)
                    m_traceLine = -1;
                m_traceForced = false;
            }
            const bool redraw = m_redrawNeeded;
            EndQuiet(redraw);
            if (redraw)
                AdvanceHistory();
            return;
        }
        ClearMark(m_framePlace);
        m_frameLine = -1;
        viewport()->update();
    } catch (const CError& error) {
        viewport()->setUpdatesEnabled(true);
        ReportFailure(error);
    }
}

void CSourceView::ShowSourcePosition(const SSourcePosition& position)
{
    if (!HasCurrentCoreProgram())
        return;
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        BeginQuiet();
        auto mapLine = [&](uint32_t line) {
            return m_requestedMode == kModeMix ? GetListing().SourceToListing(line) : line;
        };
        if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file && position.file != 0) {
            if (position.line != 0)
                ShowLine(mapLine(static_cast<uint32_t>(position.line - 1)));
        } else if (OpenPosition(position)) {
            SetCaretLineAndScroll(mapLine(position.line > 0 ? static_cast<uint32_t>(position.line - 1) : 0));
            if (m_caretPlace.file != 0) {
                m_pcLine = MarkLine(m_pcPlace);
                m_frameLine = MarkLine(m_framePlace);
                m_traceLine =
                    TraceLineAfterCoincidence(MarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
            } else {
                m_pcLine = m_frameLine = m_traceLine = -1;
            }
        }
        const bool redraw = m_redrawNeeded;
        EndQuiet(redraw);
        if (redraw)
            AdvanceHistory();
    } catch (const CError& error) {
        viewport()->setUpdatesEnabled(true);
        ReportFailure(error);
    }
}

void CSourceView::ShowAddressInFile(int unit, uint32_t address)
{
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        BeginQuiet();
        if (ShowAddressInUnit(unit, address))
            RecomputeMarksAfterShow();
        const bool redraw = m_redrawNeeded;
        EndQuiet(redraw);
        if (redraw)
            AdvanceHistory();
    } catch (const CError& error) {
        viewport()->setUpdatesEnabled(true);
        ReportFailure(error);
    }
}

void CSourceView::ShowAddress(uint32_t address)
{
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        BeginQuiet();
        if (ShowAddressAnyUnit(address))
            RecomputeMarksAfterShow();
        const bool redraw = m_redrawNeeded;
        EndQuiet(redraw);
        if (redraw)
            AdvanceHistory();
    } catch (const CError& error) {
        viewport()->setUpdatesEnabled(true);
        ReportFailure(error);
    }
}

void CSourceView::ShowTraceAddress(uint32_t address, uint32_t mask)
{
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        BeginQuiet();
        if (ShowTraceAddressCore(address, mask)) {
            m_tracePlace = m_caretPlace;
            m_tracePlace.address = address;
            if (m_traceLine != static_cast<int>(m_caretLine)) {
                m_traceLine = static_cast<int>(m_caretLine);
                m_redrawNeeded = true;
            }
            m_traceForced = true;
            if (m_caretPlace.file != 0) {
                m_pcLine = MarkLine(m_pcPlace);
                m_frameLine = MarkLine(m_framePlace);
            } else {
                m_pcLine = ImageMarkLine(m_pcPlace);
                m_frameLine = -1;
            }
        }
        const bool redraw = m_redrawNeeded;
        EndQuiet(redraw);
        if (redraw)
            AdvanceHistory();
    } catch (const CError& error) {
        viewport()->setUpdatesEnabled(true);
        ReportFailure(error);
    }
}

void CSourceView::RefreshMarks()
{
    m_redrawNeeded = false;
    BeginQuiet();
    try {
        const SViewPoint point = SaveViewPoint();
        if (RebuildIfNeeded()) {
            RestoreViewPoint(point);
            if (m_caretPlace.file != 0) {
                m_pcLine = MarkLine(m_pcPlace);
                m_traceLine = MarkLine(m_tracePlace);
            } else {
                m_pcLine = ImageMarkLine(m_pcPlace);
                m_traceLine = ImageMarkLine(m_tracePlace);
            }
            m_traceLine = TraceLineAfterCoincidence(m_traceLine, m_pcLine, m_frameLine, m_traceForced);
        }
        int frameLine = -1;
        const int level = GetSelectedCallFrame();
        if (level != 0) {
            m_framePlace.address = CallFrameLineAddress(level);
            if (FindSourcePosition(m_framePlace) && MarkMatches(m_framePlace))
                frameLine = static_cast<int>(LineOfAddress(m_framePlace.address));
        }
        if (frameLine != m_frameLine) {
            m_frameLine = frameLine;
            m_redrawNeeded = true;
        }
    } catch (const CError& error) {
        EndQuiet(m_redrawNeeded);
        ReportFailure(error);
        return;
    }
    EndQuiet(m_redrawNeeded);
}

void CSourceView::OnTargetRunning()
{
    ClearMark(m_pcPlace);
    ClearMark(m_framePlace);
    ClearMark(m_tracePlace);
    if (m_pcLine >= 0 || m_frameLine >= 0 || m_traceLine >= 0) {
        m_pcLine = m_frameLine = m_traceLine = -1;
        viewport()->update();
    }
    if (m_bar)
        m_bar->SuspendButtons();
}

void CSourceView::Refresh(const CPaneRefresh& refresh)
{
    // The view's reads take the link themselves (they also run from painting); a failure is shown
    // here, so that the stop and the other panes go on.
    try {
        RefreshCore(refresh);
    } catch (const CError& error) {
        ReportFailure(error);
    }
}

void CSourceView::RefreshCore(const CPaneRefresh& refresh)
{
    const uintptr_t wParam = refresh.WParam();
    const intptr_t lParam = refresh.LParam();
    switch (refresh.Reason()) {
    case ERefreshReason::Stopped:
        ShowCurrentPc();
        if (m_bar)
            m_bar->ResumeButtons();
        return;
    case ERefreshReason::SetupChanged:
        if (wParam != 0) {
            GetListing().BuildDecodeTable();
            m_fpscrIndex = FindRegister("FPSCR", 5);
        }
        return;
    case ERefreshReason::ProgramLoaded:
        if (wParam != 0) {
            m_requestedMode = kModeSource;
            m_codeStale = m_rebuildNeeded = true;
            ShowCurrentPc();
        } else {
            ResetView();
            viewport()->update();
        }
        return;
    case ERefreshReason::TargetRefresh:
        GetListing().SelectFetchByteOrder();
        m_codeStale = m_rebuildNeeded = true;
        ShowCurrentPc();
        return;
    case ERefreshReason::RegisterChanged:
        if (wParam != 0)
            return;
        if (static_cast<int>(lParam) == m_fpscrIndex && m_fpscrIndex >= 0 && IsCurrentCoreHalted())
            ReadFpuMode();
        if (static_cast<int32_t>(lParam) == GetPcRegisterIndex())
            ShowCurrentPc();
        else
            RefreshMarks();
        return;
    case ERefreshReason::MemoryChanged:
        if (m_image.IntersectsRange(static_cast<uint32_t>(lParam), static_cast<uint32_t>(wParam)))
            m_codeStale = m_rebuildNeeded = true;
        RefreshMarks();
        return;
    }
}

void CSourceView::OnBreakChanged(int, int) { viewport()->update(); }

void CSourceView::RunToCaret()
{
    if (HasCaretAddress())
        RunToAddress(m_caretPlace.address);
}

// ---- history
// -----------------------------------------------------------------------------------------------

SHistoryEntry CSourceView::CurrentPlaceEntry() const
{
    SHistoryEntry entry;
    entry.requestedMode = m_requestedMode;
    entry.shownMode = m_shownMode;
    entry.leftColumn = static_cast<int>(GetViewport().GetLeftColumn());
    entry.topLine = static_cast<int>(GetViewport().GetTopLine());
    entry.caretLine = static_cast<int>(m_caretLine);
    if (m_caretPlace.file != 0) {
        entry.hasPlace = true;
        entry.place = m_caretPlace;
    } else if (const SMemoryBlock* block = m_image.GetFirstBlock()) {
        entry.window = SMemoryWindow{block->GetStart(), block->GetSize()};
    } else {
        entry.window = SMemoryWindow{0, kWindowSize};
    }
    return entry;
}

void CSourceView::UpdateHistoryButtons()
{
    if (!m_bar)
        return;
    m_bar->EnableBack(m_history.CanGoBack());
    m_bar->EnableForward(m_history.CanGoForward());
}

void CSourceView::SaveCurrentPlace()
{
    m_history.Current() = CurrentPlaceEntry();
    UpdateHistoryButtons();
}

void CSourceView::AdvanceHistory()
{
    m_history.Advance(CurrentPlaceEntry());
    UpdateHistoryButtons();
}

bool CSourceView::RestoreHistoryPlace()
{
    const SHistoryEntry entry = m_history.Current();
    const int saved = m_requestedMode;
    m_requestedMode = entry.requestedMode;
    if (entry.hasPlace) {
        if (!OpenPosition(entry.place)) {
            m_requestedMode = saved;
            return false;
        }
    } else {
        if (!IsCurrentCoreHalted() || !ShowWindowDisassembly(entry.window)) {
            m_requestedMode = saved;
            return false;
        }
    }
    SetCaretLine(static_cast<uint32_t>(entry.caretLine));
    SetLeftColumn(static_cast<uint32_t>(entry.leftColumn));
    SetTopLine(static_cast<uint32_t>(entry.topLine));
    if (entry.hasPlace) {
        m_pcLine = MarkLine(m_pcPlace);
        m_frameLine = MarkLine(m_framePlace);
        m_traceLine = TraceLineAfterCoincidence(MarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
    } else {
        auto inWindow = [&](const SSourcePosition& mark) {
            return mark.unit != -2 && WindowContains(entry.window, mark.address)
                ? static_cast<int>(GetListing().ExactLineOfAddress(mark.address, nullptr))
                : -1;
        };
        m_pcLine = inWindow(m_pcPlace);
        m_frameLine = inWindow(m_framePlace);
        m_traceLine = TraceLineAfterCoincidence(inWindow(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
    }
    m_requestedMode = m_shownMode;
    m_redrawNeeded = true;
    UpdateHistoryButtons();
    return true;
}

void CSourceView::GoBack()
{
    if (m_history.IsEmpty())
        return;
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        BeginQuiet();
        while (m_history.StepBack() && !RestoreHistoryPlace()) { }
        UpdateHistoryButtons();
        EndQuiet(m_redrawNeeded);
    } catch (const CError& error) {
        EndQuiet(true);
        ReportFailure(error);
    }
}

void CSourceView::GoForward()
{
    if (m_history.IsEmpty())
        return;
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        BeginQuiet();
        while (m_history.StepForward() && !RestoreHistoryPlace()) { }
        UpdateHistoryButtons();
        EndQuiet(m_redrawNeeded);
    } catch (const CError& error) {
        EndQuiet(true);
        ReportFailure(error);
    }
}

void CSourceView::GoOldest() { GoToHistoryEnd(true); }

void CSourceView::GoNewest() { GoToHistoryEnd(false); }

void CSourceView::GoToHistoryEnd(bool oldest)
{
    try {
        SaveCurrentPlace();
        if (m_history.IsEmpty() || (oldest ? m_history.IsAtOldest() : m_history.IsAtNewest()))
            return;
        if (oldest)
            m_history.GoOldest();
        else
            m_history.GoNewest();
        BeginQuiet();
        RestoreHistoryPlace();
        UpdateHistoryButtons();
        EndQuiet(true);
    } catch (const CError& error) {
        EndQuiet(true);
        ReportFailure(error);
    }
}

// ---- modes
// -------------------------------------------------------------------------------------------------

bool CSourceView::CanSwitchToMode(int mode) const
{
    switch (mode) {
    case kModeSource: return HasCurrentCoreProgram() && m_caretPlace.file != 0;
    case kModeMix: return IsCurrentCoreStoppedWithProgram() && m_caretPlace.file != 0;
    default: return IsCurrentCoreHalted();
    }
}

void CSourceView::SelectPreviousMode()
{
    if (m_requestedMode != m_shownMode)
        return;
    const int mode = PreviousMode(m_shownMode);
    if (CanSwitchToMode(mode))
        SwitchMode(mode);
}

void CSourceView::SelectNextMode()
{
    if (m_requestedMode != m_shownMode)
        return;
    const int mode = NextMode(m_shownMode);
    if (CanSwitchToMode(mode))
        SwitchMode(mode);
}

// ---- painting
// ----------------------------------------------------------------------------------------------

int CSourceView::LineMiddleY(uint32_t line) const
{
    const int lineHeight = GetViewport().GetLineHeight();
    return static_cast<int>(line - GetViewport().GetTopLine()) * lineHeight + lineHeight / 2;
}

const QColor* CSourceView::LineMarkColour(uint32_t line) const
{
    const int l = static_cast<int>(line);
    if (l == m_traceLine)
        return &code_colours::kTraceLine;
    if (l == m_frameLine)
        return &code_colours::kCallFrameLine;
    if (l == m_pcLine)
        return &code_colours::kPcLine;
    return nullptr;
}

void CSourceView::DrawMarkImage(QPainter& painter, uint32_t address, int top)
{
    const int lineHeight = GetViewport().GetLineHeight();
    const int mid = top + lineHeight / 2;
    const int x = m_numberWidth;
    const int index = FindBreakByAddress(address);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (index < 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(code_colours::kCode);
        painter.drawEllipse(QRect(x + 5, mid - 3, 6, 6));
    } else if (IsHardBreakEntry(index)) {
        // A hard breakpoint: a red square, hollow while it has no channel.
        const QRect box(x + 2, mid - 6, 12, 12);
        painter.setPen(QPen(QColor(160, 0, 0), 1));
        painter.setBrush(IsHardBreakArmed(index) ? QBrush(QColor(220, 0, 0)) : QBrush(Qt::white));
        painter.drawRect(box);
    } else {
        // A software breakpoint: a red disc, hollow while disabled.
        const QRect disc(x + 2, mid - 6, 12, 12);
        painter.setPen(QPen(QColor(160, 0, 0), 1.5));
        painter.setBrush(IsSoftBreakEnabled(index) ? QBrush(QColor(220, 0, 0)) : QBrush(Qt::white));
        painter.drawEllipse(disc);
    }
    painter.restore();
}

void CSourceView::DrawCodeMarks(QPainter& painter)
{
    const CMixedCodeMap& map = GetListing().GetCodeMap();
    const uint32_t top = GetViewport().GetTopLine();
    const uint32_t end = top + GetViewport().GetLinesToPaint();
    const int lineHeight = GetViewport().GetLineHeight();
    const int count = map.GetCount() > 0 ? map.GetCount() - 1 : 0;  // without the end entry
    int64_t lastLine = -1;
    for (int i = map.FindFirstFrom(top); i < count; ++i) {
        const SMixedCodeRange& entry = map[i];
        if (entry.line >= end)
            break;
        if (entry.line == lastLine)
            continue;
        lastLine = entry.line;
        DrawMarkImage(painter, entry.address, static_cast<int>(entry.line - top) * lineHeight);
    }
}

void CSourceView::PaintLineText(QPainter& painter, const char* line, int y, const QColor* mark,
                                const QColor& text)
{
    const TextViewport& view = GetViewport();
    const int left = view.GetLeftMargin();
    const int width = viewport()->width();
    const int lineHeight = view.GetLineHeight();
    char expanded[SourceTextBuffer::kExpandedLineSize];
    const uint32_t length = GetListing().ExpandTabs(expanded, line);
    const uint32_t column = view.GetLeftColumn();
    if (mark)
        painter.fillRect(QRect(left, y, width - left, lineHeight), *mark);
    if (length > column) {
        painter.setPen(text);
        painter.drawText(left, y + painter.fontMetrics().ascent(),
                         QString::fromLatin1(expanded + column, static_cast<qsizetype>(length - column)));
    }
}

void CSourceView::PaintNumbers(QPainter& painter, bool mixed)
{
    if (m_numberWidth == 0)
        return;
    const TextViewport& view = GetViewport();
    SourceListing& listing = GetListing();
    const int lineHeight = view.GetLineHeight();
    const uint32_t top = view.GetTopLine();
    const uint32_t lines = listing.GetLineCount();
    int y = 0;
    painter.fillRect(QRect(0, 0, m_numberWidth, viewport()->height()), code_colours::kNumberBack);
    painter.setPen(code_colours::kNumberText);
    for (uint32_t i = 0; i < view.GetLinesToPaint() && top + i < lines; ++i, y += lineHeight) {
        const uint32_t line = top + i;
        uint32_t number = line + 1;
        if (mixed) {
            if (listing.LineInRange(line))
                continue;
            const uint32_t source = listing.ListingToSource(line);
            if (source >= listing.GetSourceLines() || listing.SourceToListing(source) != line)
                continue;
            number = source + 1;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%*u", m_digits, number);
        painter.drawText(0, y + painter.fontMetrics().ascent(), QString::fromLatin1(text));
    }
}

void CSourceView::PaintCommonTail(QPainter& painter)
{
    const TextViewport& view = GetViewport();
    const int lineHeight = view.GetLineHeight();
    if (!m_highlightText.isEmpty() && m_hoverLine >= 0 && IsLineVisible(static_cast<uint32_t>(m_hoverLine))) {
        if (m_highlightBackground) {
            painter.fillRect(m_highlightRect, code_colours::kHighlight);
            painter.setPen(palette().color(QPalette::Text));
        } else {
            painter.fillRect(m_highlightRect, palette().color(QPalette::Base));
            painter.setPen(code_colours::kHighlight);
        }
        painter.drawText(m_highlightRect.left(), m_highlightRect.top() + painter.fontMetrics().ascent(),
                         m_highlightText);
    }
    if (IsLineVisible(m_caretLine)) {
        QStyleOptionFocusRect option;
        option.initFrom(viewport());
        option.rect = QRect(0, static_cast<int>(m_caretLine - view.GetTopLine()) * lineHeight,
                            viewport()->width(), lineHeight);
        option.backgroundColor = palette().color(QPalette::Base);
        painter.save();
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
    ShowCaretPosition(m_statusLine, static_cast<int>(view.GetLeftColumn()));
}

void CSourceView::PaintSource(QPainter& painter)
{
    const TextViewport& view = GetViewport();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int left = view.GetLeftMargin();
    painter.fillRect(QRect(m_numberWidth, 0, left - m_numberWidth, height), code_colours::kMarkColumn);
    painter.fillRect(QRect(left, 0, width - left, height), palette().color(QPalette::Base));
    DrawCodeMarks(painter);
    painter.setFont(GetViewFont());
    SourceListing& listing = GetListing();
    SLineCursor cursor = GetTopCursor();
    const uint32_t top = view.GetTopLine();
    const int lineHeight = view.GetLineHeight();
    const QColor text = palette().color(QPalette::Text);
    int y = 0;
    for (uint32_t i = 0; i < view.GetLinesToPaint() && top + i < listing.GetLineCount();
         ++i, y += lineHeight) {
        PaintLineText(painter, listing.GetText(cursor.start), y, LineMarkColour(top + i), text);
        listing.NextLine(cursor);
    }
    PaintNumbers(painter, false);
    PaintCommonTail(painter);
}

void CSourceView::PaintListing(QPainter& painter)
{
    const TextViewport& view = GetViewport();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int left = view.GetLeftMargin();
    painter.fillRect(QRect(m_numberWidth, 0, left - m_numberWidth, height), code_colours::kMarkColumn);
    painter.fillRect(QRect(left, 0, width - left, height), palette().color(QPalette::Base));
    painter.setFont(GetViewFont());
    SourceListing& listing = GetListing();
    SLineCursor cursor = GetTopCursor();
    const uint32_t top = view.GetTopLine();
    const int lineHeight = view.GetLineHeight();
    const QColor text = palette().color(QPalette::Text);
    int y = 0;
    for (uint32_t i = 0; i < view.GetLinesToPaint() && top + i < listing.GetLineCount();
         ++i, y += lineHeight) {
        const uint32_t line = top + i;
        const char* lineText = listing.GetText(cursor.start);
        if (listing.LineInRange(line)) {
            DrawMarkImage(painter, SourceListing::ParseLineAddress(lineText), y);
            PaintLineText(painter, lineText, y, LineMarkColour(line), code_colours::kCode);
        } else {
            PaintLineText(painter, lineText, y, LineMarkColour(line), text);
        }
        listing.NextLine(cursor);
    }
    PaintNumbers(painter, true);
    PaintCommonTail(painter);
}

// ---- input
// -------------------------------------------------------------------------------------------------

bool CSourceView::CaretLineAddress(uint32_t line, uint32_t* address)
{
    if (line >= GetListing().GetLineCount())
        return false;
    if (m_shownMode == kModeSource)
        return GetListing().AddressOfSourceLine(line, address);
    return GetListing().AddressOfListingLine(line, address);
}

void CSourceView::StopAutoScroll()
{
    m_autoScrollTimer.stop();
    m_horizontalPeriod = m_verticalPeriod = 0;
    m_captured = false;
}

void CSourceView::keyPressEvent(QKeyEvent* event)
{
    StopAutoScroll();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (alt) {
        switch (event->key()) {
        case Qt::Key_Left: GoBack(); return;
        case Qt::Key_Right: GoForward(); return;
        case Qt::Key_Home: GoOldest(); return;
        case Qt::Key_End: GoNewest(); return;
        case Qt::Key_Up: SelectPreviousMode(); return;
        case Qt::Key_Down: SelectNextMode(); return;
        default: break;
        }
    }
    uint32_t address = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (IsTargetReady() && CaretLineAddress(m_caretLine, &address))
            ToggleBreakAtAddress(address);
        viewport()->update();
        return;
    case Qt::Key_Space:
    case Qt::Key_Delete:
        if (IsTargetReady() && CaretLineAddress(m_caretLine, &address)) {
            const int index = FindBreakByAddress(address);
            if (index >= 0) {
                if (event->key() == Qt::Key_Space)
                    ToggleBreakEnable(index);
                else
                    DeleteBreak(index);
            }
        }
        viewport()->update();
        return;
    case Qt::Key_F11: RunToCaret(); return;
    default: break;
    }
    ECaretKey key;
    switch (event->key()) {
    case Qt::Key_PageUp: key = ECaretKey::PageUp; break;
    case Qt::Key_PageDown: key = ECaretKey::PageDown; break;
    case Qt::Key_Home: key = ECaretKey::Home; break;
    case Qt::Key_End: key = ECaretKey::End; break;
    case Qt::Key_Left: key = ECaretKey::Left; break;
    case Qt::Key_Right: key = ECaretKey::Right; break;
    case Qt::Key_Up: key = ECaretKey::Up; break;
    case Qt::Key_Down: key = ECaretKey::Down; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    const TextViewport& view = GetViewport();
    SCaretKeyState state;
    state.topLine = view.GetTopLine();
    state.leftColumn = view.GetLeftColumn();
    state.caretLine = m_caretLine;
    state.visibleLines = std::max<uint32_t>(view.GetVisibleLines(), 1);
    state.verticalPage = view.GetVerticalPage();
    state.horizontalPage = view.GetHorizontalPage();
    state.maxLeftColumn = view.GetMaxLeftColumn();
    state.maxTopLine = view.GetMaxTopLine();
    state.lineCount = GetListing().GetLineCount();
    const SCaretKeyResult result = ApplyCaretKey(key, control, state);
    switch (result.kind) {
    case SCaretKeyResult::LeftColumn: SetLeftColumn(result.value); break;
    case SCaretKeyResult::TopLine: SetTopLine(result.value); break;
    case SCaretKeyResult::CaretLine:
        SetCaretLine(result.value);
        if (result.scroll)
            SetTopLine(result.topLine);
        break;
    case SCaretKeyResult::None: break;
    }
    viewport()->update();
}

bool CSourceView::viewportEvent(QEvent* event)
{
    // The mouse goes to the handlers below; everything else to the text view.
    return CTextView::viewportEvent(event);
}

void CSourceView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CTextView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const uint32_t line = LineFromY(point.y());
    const int left = GetViewport().GetLeftMargin();
    if (point.x() < m_numberWidth || point.x() >= left) {
        if (line < GetListing().GetLineCount()) {
            SetCaretLine(line);
            viewport()->update();
            m_captured = true;
            if (IsCurrentCoreStopped())
                ShowVariableTip(point);
        }
        return;
    }
    uint32_t address = 0;
    if (IsTargetReady() && CaretLineAddress(line, &address)) {
        ToggleBreakAtAddress(address);
        viewport()->update();
    }
}

void CSourceView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int left = GetViewport().GetLeftMargin();
    if (point.x() >= m_numberWidth && point.x() < left) {
        mousePressEvent(event);
        return;
    }
    // Re-highlight the picked expression and watch it when it is not watched yet.
    if (!IsCurrentCoreHalted() || m_pickedExpression.empty())
        return;
    m_highlightText = QString::fromStdString(m_pickedExpression);
    if (!IsWatched(m_pickedExpression)) {
        AddWatchName(m_pickedExpression);
        m_highlightBackground = true;
    }
    viewport()->update();
}

void CSourceView::mouseReleaseEvent(QMouseEvent*)
{
    StopAutoScroll();
    if (!m_highlightText.isEmpty()) {
        m_highlightText.clear();
        viewport()->update();
    }
}

void CSourceView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_lastMouse = point;
    if (m_captured && (event->buttons() & Qt::LeftButton)) {
        const TextViewport& view = GetViewport();
        const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int rightEdge = view.GetTextRightEdge();
        m_horizontalPeriod = point.x() < 0 ? AutoScrollPeriod(-point.x(), arrow)
            : point.x() > rightEdge        ? AutoScrollPeriod(point.x() - rightEdge, arrow)
                                           : 0;
        const int bottom = view.GetFullLinesBottom();
        m_verticalPeriod = point.y() < 0 ? AutoScrollPeriod(-point.y(), arrow)
            : point.y() > bottom         ? AutoScrollPeriod(point.y() - bottom, arrow)
                                         : 0;
        if (m_verticalPeriod == 0) {
            const uint32_t line = LineFromY(point.y());
            if (line != m_caretLine && line < GetListing().GetLineCount()) {
                SetCaretLine(line);
                viewport()->update();
            }
        }
        if (m_horizontalPeriod == 0 && m_verticalPeriod == 0) {
            m_autoScrollTimer.stop();
        } else if (!m_autoScrollTimer.isActive()) {
            m_horizontalCount = m_horizontalPeriod / 2;
            m_verticalCount = m_verticalPeriod / 2;
            m_autoScrollTimer.start();
        }
    }
    CheckHover(point);
}

void CSourceView::OnAutoScrollTimer()
{
    // The held mouse keeps sending moves, so its last place is where the cursor is.
    const QPoint point = m_lastMouse;
    const TextViewport& view = GetViewport();
    bool moved = false;
    if (m_horizontalPeriod && ++m_horizontalCount >= m_horizontalPeriod) {
        m_horizontalCount = 0;
        const uint32_t column = view.GetLeftColumn();
        if (point.x() < 0 && column > 0) {
            SetLeftColumn(column - 1);
            moved = true;
        } else if (point.x() >= 0 && column < view.GetMaxLeftColumn()) {
            SetLeftColumn(column + 1);
            moved = true;
        }
    }
    if (m_verticalPeriod && ++m_verticalCount >= m_verticalPeriod) {
        m_verticalCount = 0;
        const uint32_t top = view.GetTopLine();
        const uint32_t lines = GetListing().GetLineCount();
        if (point.y() < 0) {
            const uint32_t upper = std::min(m_caretLine, top);
            if (upper > 0) {
                SetCaretLine(upper - 1);
                SetTopLine(upper - 1);
                moved = true;
            }
        } else if (lines > 0) {
            const uint32_t line = std::min(top + view.GetVisibleLines(), lines - 1);
            if (line != m_caretLine) {
                SetCaretLine(line);
                SetTopLine(line + 1 > view.GetVisibleLines() ? line + 1 - view.GetVisibleLines() : 0);
                moved = true;
            }
        }
    }
    if (moved)
        viewport()->update();
}

void CSourceView::focusInEvent(QFocusEvent* event)
{
    CTextView::focusInEvent(event);
    if (m_bar)
        m_bar->SetActive(true);
}

void CSourceView::focusOutEvent(QFocusEvent* event)
{
    CTextView::focusOutEvent(event);
    StopAutoScroll();
    if (m_bar)
        m_bar->SetActive(false);
}

// ---- variable tooltips
// ----------------------------------------------------------------------------------------

bool CSourceView::HitTestExpression(const QPoint& point)
{
    const uint32_t column = ColumnFromX(point.x());
    const uint32_t line = LineFromY(point.y());
    SourceListing& listing = GetListing();
    if (m_shownMode == kModeDisassemble || (m_shownMode == kModeMix && listing.LineInRange(line)))
        return false;
    const TextViewport& view = GetViewport();
    if (line < view.GetTopLine() || line - view.GetTopLine() >= view.GetLinesToPaint() ||
        line >= listing.GetLineCount())
        return false;
    SLineCursor cursor = GetTopCursor();
    for (uint32_t l = view.GetTopLine(); l < line; ++l)
        listing.NextLine(cursor);
    const char* text = listing.GetText(cursor.start);
    const char* p = listing.ColumnToChar(text, column);
    const SExpressionRange range = listing.GetExpressionRange(p);
    if (range.end <= range.start)
        return false;
    m_hoverColumn = static_cast<int>(column);
    m_hoverLine = static_cast<int>(line);
    m_expression = range;
    m_lineStart = cursor.start;
    return true;
}

std::string CSourceView::GetHoverExpressionText()
{
    if (m_expression.start == ~0u || m_expression.end <= m_expression.start)
        return std::string();
    std::string text(m_expression.end - m_expression.start + 1, '\0');
    const uint32_t length = GetListing().CompactExpression(text.data(), m_expression);
    text.resize(length);
    return text;
}

bool CSourceView::EvaluateForView(CVariableMediator& mediator, const char* name)
{
    try {
        CLinkGuard link(ELinkOnError::Release);
        return EvaluateVariable(mediator, name, &LookupGlobalVariable);
    } catch (const CError& error) {
        ReportFailure(error);
        return false;
    }
}

void CSourceView::ShowVariableTip(const QPoint& point)
{
    // A new click hides the tip of the last one.
    m_toolTip->Hide();
    m_highlightText.clear();
    m_pickedExpression.clear();
    if (!HitTestExpression(point))
        return;
    const std::string text = GetHoverExpressionText();
    CVariableMediator mediator;
    mediator.SetExpression(text);
    if (EvaluateForView(mediator, text.c_str())) {
        m_toolTip->ShowAt(point, QString::fromStdString(mediator.FormatTip(m_hexDisplay)));
        const TextViewport& view = GetViewport();
        SLineCursor span{m_lineStart, m_expression.start};
        const int w = static_cast<int>(GetListing().SpanWidth(span)) - static_cast<int>(view.GetLeftColumn());
        const int cw = view.GetCharacterWidth();
        const char* start = GetListing().GetText(m_expression.start);
        const int length = static_cast<int>(m_expression.end - m_expression.start);
        int skip = 0;
        int x = view.GetLeftMargin();
        if (w < 0)
            skip = std::min(-w, length);
        else
            x += w * cw;
        m_highlightText = QString::fromLatin1(start + skip, length - skip);
        const int top =
            static_cast<int>(static_cast<uint32_t>(m_hoverLine) - view.GetTopLine()) * view.GetLineHeight();
        m_highlightRect = QRect(x, top, (length - skip) * cw, view.GetLineHeight());
        m_highlightBackground = false;
        m_pickedExpression = text;
        viewport()->update();
        return;
    }
    // A member chain, or a name not found: the first token alone, the mediator follows the rest.
    mediator.ClearValue();
    const std::string first = mediator.GetFirstToken();
    if (!first.empty() && EvaluateForView(mediator, first.c_str()))
        m_toolTip->ShowAt(point, QString::fromStdString(mediator.FormatTip(m_hexDisplay)));
}

void CSourceView::CheckHover(const QPoint& point)
{
    const uint32_t column = ColumnFromX(point.x());
    const uint32_t line = LineFromY(point.y());
    if (static_cast<int>(column) == m_hoverColumn && static_cast<int>(line) == m_hoverLine)
        return;
    const TextViewport& view = GetViewport();
    if (line < view.GetTopLine() || line - view.GetTopLine() >= view.GetLinesToPaint() ||
        line >= GetListing().GetLineCount())
        return;
    SLineCursor cursor = GetTopCursor();
    for (uint32_t l = view.GetTopLine(); l < line; ++l)
        GetListing().NextLine(cursor);
    const char* p = GetListing().ColumnToChar(GetListing().GetText(cursor.start), column);
    if (GetListing().GetExpressionRange(p).start == m_expression.start)
        return;
    m_toolTip->Hide();
    m_hoverLine = -1;
    m_expression.start = ~0u;
}

void CSourceView::AddWatchFromHover()
{
    const std::string text = GetHoverExpressionText();
    if (!text.empty())
        AddWatchNameIfNew(text);
}

// ---- commands and the context menu
// -------------------------------------------------------------------------------

void CSourceView::ToggleLineNumbers()
{
    m_digits = m_digits != 0 ? 0 : DecimalDigits(GetListing().GetSourceLines());
    BeginQuiet();
    ApplyLineNumberWidth();
    UpdateMetrics();
    UpdateScrollSizes();
    SetLeftColumn(GetViewport().GetLeftColumn());
    EndQuiet(false);
    viewport()->update();
}

void CSourceView::AskAddress()
{
    uint32_t address = m_lastAddress;
    bool ok = false;
    if (m_addressDialog) {
        ok = m_addressDialog(address, window());
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", address);
        const QString answer =
            QInputDialog::getText(window(), QStringLiteral("Address"), QStringLiteral("Address"),
                                  QLineEdit::Normal, QString::fromLatin1(text), &ok);
        if (ok)
            address = answer.toUInt(&ok, 16);
    }
    if (!ok)
        return;
    m_lastAddress = address;
    ShowAddress(address);
}

bool CSourceView::ExecuteCommand(uint32_t command)
{
    uint32_t address = m_caretPlace.address;
    switch (command) {
    case kCommandHex: m_hexDisplay = !m_hexDisplay; return true;
    case kCommandSource: SwitchMode(kModeSource); return true;
    case kCommandMix: SwitchMode(kModeMix); return true;
    case kCommandDisassemble: SwitchMode(kModeDisassemble); return true;
    case kCommandAddress: AskAddress(); return true;
    case kCommandRunToCursor: RunToCaret(); return true;
    case kCommandBreakSet:
        if (HasCaretAddress())
            AddBreakAtAddress(address);
        viewport()->update();
        return true;
    case kCommandBreakDelete:
    case kCommandBreakEnable:
    case kCommandBreakDisable: {
        const int index = HasCaretAddress() ? FindBreakByAddress(address) : -1;
        if (index >= 0) {
            if (command == kCommandBreakDelete)
                DeleteBreak(index);
            else if (command == kCommandBreakEnable)
                EnableBreak(index);
            else
                DisableBreak(index);
        }
        viewport()->update();
        return true;
    }
    case kCommandLineNumber: ToggleLineNumbers(); return true;
    case kCommandAddWatch: AddWatchFromHover(); return true;
    case kCommandPreviousMode: SelectPreviousMode(); return true;
    case kCommandNextMode: SelectNextMode(); return true;
    case kCommandHistoryBack: GoBack(); return true;
    case kCommandHistoryForward: GoForward(); return true;
    case kCommandHistoryOldest: GoOldest(); return true;
    case kCommandHistoryNewest: GoNewest(); return true;
    case kCommandTab: ChooseTabWidth(); return true;
    case kCommandFont: ChooseFont(); return true;
    default: return false;
    }
}

QMenu* CSourceView::BuildContextMenu(const QPoint& point)
{
    auto* menu = new QMenu(this);
    auto add = [&](const QString& text, uint32_t command, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
        return action;
    };
    const bool stopped = IsCurrentCoreStopped();
    std::string watchName;
    bool watchEnabled = false;
    bool sourceEnabled = false, mixEnabled = false, disassembleEnabled = false;
    const bool settled = m_requestedMode == m_shownMode;
    const bool hasFile = m_caretPlace.file != 0;
    if (IsCurrentCoreStoppedWithProgram()) {
        if (HitTestExpression(point)) {
            const std::string text = GetHoverExpressionText();
            CVariableMediator mediator;
            mediator.SetExpression(text);
            if (EvaluateForView(mediator, text.c_str())) {
                watchName = text;
                watchEnabled = !IsWatched(text);
            }
        }
        if (settled) {
            sourceEnabled = m_shownMode != kModeSource && hasFile;
            if (stopped || m_cachedUnit == m_caretPlace.unit) {
                mixEnabled = m_shownMode != kModeMix && hasFile;
                disassembleEnabled = m_shownMode != kModeDisassemble;
            }
        }
    }
    if (HasCurrentCoreProgram() && settled && m_shownMode != kModeSource && hasFile)
        sourceEnabled = true;
    bool runEnabled = false, setEnabled = false, deleteEnabled = false, enableEnabled = false,
         disableEnabled = false;
    if (IsTargetReady() && HasCaretAddress()) {
        runEnabled = true;
        const int index = FindBreakByAddress(m_caretPlace.address);
        if (index < 0) {
            setEnabled = true;
        } else {
            deleteEnabled = true;
            if (IsBreakEnabled(index))
                disableEnabled = true;
            else
                enableEnabled = true;
        }
    }
    add(QStringLiteral("Add Watch \"%1\"").arg(QString::fromStdString(watchName)), kCommandAddWatch,
        watchEnabled);
    QAction* hex = add(QStringLiteral("Hex"), kCommandHex, true);
    hex->setCheckable(true);
    hex->setChecked(m_hexDisplay);
    menu->addSeparator();
    auto* modes = new QActionGroup(menu);
    QAction* source = add(QStringLiteral("Source"), kCommandSource, sourceEnabled);
    QAction* mix = add(QStringLiteral("Mix"), kCommandMix, mixEnabled);
    QAction* disassemble = add(QStringLiteral("Disassemble"), kCommandDisassemble, disassembleEnabled);
    for (QAction* action : {source, mix, disassemble}) {
        action->setCheckable(true);
        modes->addAction(action);
    }
    (m_requestedMode == kModeSource    ? source
         : m_requestedMode == kModeMix ? mix
                                       : disassemble)
        ->setChecked(true);
    menu->addSeparator();
    add(QStringLiteral("Address"), kCommandAddress, stopped);
    add(QStringLiteral("Run to &Cursor\tF11"), kCommandRunToCursor, runEnabled);
    menu->addSeparator();
    add(QStringLiteral("Break Set"), kCommandBreakSet, setEnabled);
    add(QStringLiteral("Break Delete"), kCommandBreakDelete, deleteEnabled);
    add(QStringLiteral("Break Enable"), kCommandBreakEnable, enableEnabled);
    add(QStringLiteral("Break Disable"), kCommandBreakDisable, disableEnabled);
    menu->addSeparator();
    QAction* numbers =
        add(QStringLiteral("Line Number"), kCommandLineNumber, m_shownMode != kModeDisassemble);
    numbers->setCheckable(true);
    numbers->setChecked(m_digits != 0);
    add(QStringLiteral("Tab..."), kCommandTab, true);
    add(QStringLiteral("Font..."), kCommandFont, true);
    return menu;
}

void CSourceView::contextMenuEvent(QContextMenuEvent* event)
{
    m_toolTip->Hide();
    QMenu* menu = BuildContextMenu(viewport()->mapFromGlobal(event->globalPos()));
    QAction* chosen = menu->exec(event->globalPos());
    const uint32_t command = chosen ? chosen->data().toUInt() : 0;
    delete menu;
    if (command)
        ExecuteCommand(command);
}

// ---- the main window's middle
// ----------------------------------------------------------------------------------

SCodeArea CreateCodeArea(QWidget* parent)
{
    SCodeArea area;
    area.widget = new QWidget(parent);
    area.bar = new CSourceBar(area.widget);
    area.view = new CSourceView(area.bar, area.widget);
    area.view->setObjectName(QStringLiteral("codeView"));
    auto* layout = new QVBoxLayout(area.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(area.bar);
    layout->addWidget(area.view, 1);
    return area;
}
