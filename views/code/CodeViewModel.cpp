/*
 * Drives a code window that shows a target's program as source, mixed or disassembled text and
 * keeps its caret, marks and place history. Entry points find the source position of an address,
 * open or rebuild the listing through ICodeDisplay, then place the caret and work out the mark
 * rows again. Addresses without a source position fall back to a disassembled memory window while
 * the target is halted, and m_caretPlace.file is then 0. m_codeStale asks for code bytes to be
 * read again, m_rebuildNeeded for the listing to be decoded again, and m_redrawNeeded collects
 * whether the step changed the picture.
 */
#include "views/code/CodeViewModel.h"

#include "foundation/Error.h"
#include "views/code/SourceListing.h"
#include "views/code/TextViewport.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

// Counts by repeated division, so 0 gives 1 digit and 1234 gives 4.
int DecimalDigits(uint32_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Unit -1 belongs to places in a memory window, whose address still counts, so an empty mark needs
// a value of its own. File 0 also makes MarkMatches refuse it.
void ClearMark(SSourcePosition& mark)
{
    mark.unit = -2;  // no mark at all, not even in a memory window
    mark.file = 0;
}

// The error_code overload makes an unreadable path answer false instead of throwing. A directory
// answers false too.
bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Accepts both separators, since paths may come from another system: "src\a/main.c" gives
// "main.c". A path without a separator is returned whole.
std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Marks start as "none" and the caret with unit -1, so no real unit compares equal to the open
// place before a listing is shown.
CodeViewModel::CodeViewModel(ICodeTarget& target, ICodeDisplay& display)
    : m_target(target),
      m_display(display)
{
    ClearMark(m_pcPlace);
    ClearMark(m_framePlace);
    ClearMark(m_tracePlace);
    m_caretPlace.unit = -1;
}

// Common frame for moves that go into the history. The place being left is stored before the body
// runs, because the body overwrites caret and scroll state. A new history entry is added only if
// the body asked for a redraw, so a move that changed nothing adds none. A CError ends the quiet
// phase before it is reported.
template <class Body> void CodeViewModel::Navigate(Body&& body)
{
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        m_display.BeginQuiet();
        std::forward<Body>(body)();
        const bool redraw = m_redrawNeeded;
        m_display.EndQuiet(redraw);
        if (redraw)
            AdvanceHistory();
    } catch (const CError& error) {
        m_display.EndQuiet(false);
        m_display.ReportFailure(error);
    }
}

// Returns to the state without a listing. The listing is emptied before the scroll sizes are
// worked out from it, and both stale flags are set so that the next show reads and decodes afresh.
void CodeViewModel::Reset()
{
    m_display.SetTitle("");
    SourceListing& listing = m_display.Listing();
    listing.Reset();
    m_display.UpdateScrollSizes();
    m_display.TopToFirstLine();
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
    listing.GetStatementAddresses().Clear();
    UpdateHistoryButtons();
}

// ---- the code image ----------------------------------------------------------------------------------

bool CodeViewModel::IsCoreHalted() { return m_target.IsHalted(); }

// Reads bytes for the ranges already entered in m_image, so those must be set up first. The stale
// flag falls only after the read: if ReadCode throws, the next RefreshCode tries again.
void CodeViewModel::ReadImage()
{
    m_target.ReadCode(m_image);
    m_codeStale = false;
}

// The FPSCR value can change how code is decoded, so a rebuild is due when the listing reports
// that the mode matters. Callers check first that m_fpscrIndex is not negative and the core is
// halted.
void CodeViewModel::ReadFpuMode()
{
    const uint32_t fpscr = m_target.ReadRegister(m_fpscrIndex);
    if (m_display.Listing().SetFpuMode(fpscr))
        m_rebuildNeeded = true;
}

void CodeViewModel::LoadUnitCode(int unit)
{
    m_image.Clear();
    // Stays -1 until the read has succeeded, so an exception can't leave a half-filled image
    // recorded as this unit's code.
    m_cachedUnit = -1;
    m_target.AddUnitCodeRanges(m_image, unit);
    ReadImage();
    m_cachedUnit = unit;
}

void CodeViewModel::LoadWindowCode(const SMemoryWindow& window)
{
    m_image.Clear();
    m_cachedUnit = -1;
    // If the range can't be entered there is nothing to read, and m_codeStale keeps its value.
    if (!m_image.InsertAlignedRange(window.start, window.length))
        return;
    ReadImage();
}

// Reads the same ranges again, and only when something marked them stale. An empty image has no
// ranges to read, so the flag then stays set.
void CodeViewModel::RefreshCode()
{
    if (m_codeStale && !m_image.IsEmpty())
        ReadImage();
}

// Copies the image blocks into the code map so that BuildDisassemblyListing works on a memory
// window as it does on a unit. The map is cleared first, or ranges of the previous listing would
// be decoded as well.
void CodeViewModel::CodeRangesFromImage()
{
    CMixedCodeMap& map = m_display.Listing().GetCodeMap();
    map.Clear();
    for (const SMemoryBlock* block = m_image.GetFirstBlock(); block; block = m_image.GetNextBlock(block))
        map.Insert(SMixedCodeRange{0, 0, block->GetStart(), block->GetSize()});
}

// ---- listing builders --------------------------------------------------------------------------------

void CodeViewModel::FinishShow(const SSourcePosition& position, int mode, const std::string& title)
{
    m_shownMode = mode;
    m_display.UpdateScrollSizes();
    m_display.SetLeftColumn(0);
    m_display.TopToFirstLine();
    m_caretPlace = position;
    m_display.ShowMode(mode);
    m_display.UpdateScrollSizes();
    // Mixed and disassembly views step by code, the source view does not.
    m_target.SetCodeStepMode(mode != kModeSource);
    m_display.SetTitle(title);
    m_redrawNeeded = true;
}

// 0 means that line numbers are off, and that choice survives opening another file. Otherwise the
// column width follows the new file: 250 lines need 3 digits.
void CodeViewModel::SetDigitsFromSource()
{
    if (m_digits != 0)
        m_digits = DecimalDigits(m_display.Listing().GetSourceLines());
}

void CodeViewModel::ToggleLineNumbers()
{
    m_digits = m_digits != 0 ? 0 : DecimalDigits(m_display.Listing().GetSourceLines());
}

// The target gets only the map, so unit and file must be stored in it before the call.
// CaretLinePlaces later reads both back from there.
void CodeViewModel::FillFileCodeMap(const SSourcePosition& position)
{
    CMixedCodeMap& map = m_display.Listing().GetCodeMap();
    map.SetUnitIndex(position.unit);
    map.SetFileNumber(position.file);
    m_target.FillSourceCodeMap(map);
}

// The code map is filled before the listing is built, as the listing draws its code ranges from
// it. On failure FinishShow is skipped, so m_shownMode and m_caretPlace keep their values.
bool CodeViewModel::ShowFile(const SSourcePosition& position, const std::string& path, int mode)
{
    FillFileCodeMap(position);
    SourceListing& listing = m_display.Listing();
    if (!(mode == kModeSource ? listing.LoadSource(path.c_str()) : listing.BuildMixedListing(path.c_str())))
        return false;
    SetDigitsFromSource();
    FinishShow(position, mode, path);
    return true;
}

bool CodeViewModel::ShowSourceFile(const SSourcePosition& position, const std::string& path)
{
    return ShowFile(position, path, kModeSource);
}

bool CodeViewModel::ShowMixedFile(const SSourcePosition& position, const std::string& path)
{
    return ShowFile(position, path, kModeMix);
}

// Disassembles the whole unit, not just the file in the position. That lets ShowAddressCurrentCore
// move between files of one unit without opening anything. The title stays empty when the position
// has no source file.
bool CodeViewModel::ShowUnitDisassembly(const SSourcePosition& position)
{
    SourceListing& listing = m_display.Listing();
    listing.GetCodeMap().SetUnitIndex(position.unit);
    m_target.GetUnitCodeRanges(listing.GetCodeMap());
    m_target.FillStatementAddresses(listing.GetStatementAddresses(), position.unit);
    if (!listing.BuildDisassemblyListing())
        return false;
    const CFileName* file = m_target.GetSourceFile(position);
    FinishShow(position, kModeDisassemble, file ? file->path : std::string());
    return true;
}

bool CodeViewModel::ShowWindowDisassembly(const SMemoryWindow& window)
{
    LoadWindowCode(window);
    CodeRangesFromImage();
    SourceListing& listing = m_display.Listing();
    // Statement addresses left from a unit or an earlier window don't belong to these bytes.
    listing.GetStatementAddresses().Clear();
    if (!listing.BuildDisassemblyListing())
        return false;
    SSourcePosition place;
    // Unit -1 with file 0 marks the open place as a memory window. The rest of the class tests
    // file against 0 to choose between MarkLine and ImageMarkLine.
    place.unit = -1;
    place.file = 0;
    place.address = window.start;
    FinishShow(place, kModeDisassemble, WindowTitle(window));
    // The listing was just built from freshly read bytes, so a pending rebuild is settled.
    m_rebuildNeeded = false;
    return true;
}

// Decodes the ranges already in the code map again, with fresh bytes if they were stale. Row
// numbers may shift, so the caller has to put the caret back by address or through
// RestoreViewPoint.
bool CodeViewModel::RebuildDisassembly()
{
    RefreshCode();
    if (!m_display.Listing().BuildDisassemblyListing())
        return false;
    m_display.UpdateScrollSizes();
    m_display.ResetTopCursor();
    m_rebuildNeeded = false;
    m_redrawNeeded = true;
    return true;
}

// ---- the mode machine ---------------------------------------------------------------------------------

bool CodeViewModel::ResolveSourcePath(std::string& path, const SSourcePosition& position, bool ask)
{
    path = "[Unknown]";
    CFileName* file = m_target.GetSourceFile(position);
    if (!file || file->path.empty())
        return false;
    const std::string name = FileNamePart(file->path);
    path = "[" + name + "]";
    if (FileExists(file->path)) {
        path = file->path;
        return true;
    }
    // An explicit request (ask) prompts even after an earlier refusal, other calls only while
    // mayAsk is set.
    if (!ask && !file->mayAsk)
        return false;
    m_redrawNeeded = true;
    const std::string chosen = m_display.AskSourceFile(name);
    if (chosen.empty()) {
        m_target.MarkSourceFileNotFound(position);
        // A cancelled dialog is remembered, so later calls without ask don't prompt again for this
        // file.
        file->mayAsk = 0;
        return false;
    }
    // A chosen path that doesn't exist leaves mayAsk as it is, so the next attempt may prompt
    // again.
    if (!FileExists(chosen)) {
        m_display.ReportMissingFile();
        return false;
    }
    file->path = chosen;
    path = chosen;
    return true;
}

// Opens in the requested mode, but the mode that ends up on screen may be another one. Code that
// needs the real one reads m_shownMode afterwards.
bool CodeViewModel::OpenPosition(const SSourcePosition& position)
{
    return OpenPositionInMode(*this, position, m_requestedMode);
}

// Records what the caret row and top row stand for, by source line and address, because row
// numbers lose their meaning once the listing is rebuilt or the mode changes. It must run while
// the old listing is still loaded.
CodeViewModel::SViewPoint CodeViewModel::SaveViewPoint()
{
    SViewPoint point;
    point.shownMode = m_shownMode;
    SourceListing& listing = m_display.Listing();
    const TextViewport& view = m_display.Viewport();
    const uint32_t top = view.GetTopLine();
    if (m_shownMode == kModeSource) {
        // A source listing has no per-row disassembly details, so the same fields are filled by
        // hand. The address is that of the first code at or after the line, so a comment line
        // leads to the code below it.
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
    // Rows between the top and the caret, or -1 when the caret was scrolled out of view.
    point.caretOffset = view.IsLineVisible(m_caretLine) ? static_cast<int>(m_caretLine - top) : -1;
    return point;
}

// Translates a saved point into rows of the listing now shown, one branch for each pair of old and
// new mode. b becomes the caret row and c the top row, though c is used only if the caret was out
// of view.
void CodeViewModel::RestoreViewPoint(const SViewPoint& v)
{
    SourceListing& listing = m_display.Listing();
    const uint32_t lines = listing.GetLineCount();
    const uint32_t lastLine = lines ? lines - 1 : 0;
    auto exact = [&](uint32_t address) { return listing.ExactLineOfAddress(address, nullptr); };
    uint32_t b = 0, c = 0;
    // From source to mixed, lines map directly. A row beyond the source text has no counterpart
    // and goes to the top.
    if (m_shownMode == kModeMix && v.shownMode == kModeSource) {
        b = v.caret.inSourcePart ? listing.SourceToListing(static_cast<uint32_t>(v.caret.sourceLine)) : 0;
        c = v.top.inSourcePart ? listing.SourceToListing(static_cast<uint32_t>(v.top.sourceLine)) : 0;
    } else if (m_shownMode == kModeMix && v.shownMode == kModeMix) {
        auto map = [&](const SLineInfo& info) -> uint32_t {
            if (info.isDisassemblyLine)
                return exact(info.address);
            // Such a row stands directly above the code of its address, so it is found one row
            // before that code: code at row 12 gives 11.
            if (!info.inSourcePart || info.afterRange) {
                const uint32_t line = exact(info.address);
                return line ? line - 1 : 0;
            }
            return listing.SourceToListing(static_cast<uint32_t>(info.sourceLine));
        };
        b = map(v.caret);
        // From a view with source text into disassembly only addresses carry over. A caret with no
        // code at or after it goes to the last row, while a top row without an address goes to the
        // first.
        c = map(v.top);
    } else if (m_shownMode == kModeDisassemble && v.shownMode != kModeDisassemble) {
        if (v.shownMode == kModeSource)
            b = !v.caret.inSourcePart ? 0 : v.caret.hasAddress ? exact(v.caret.address) : lastLine;
        else
            b = v.caret.hasAddress ? exact(v.caret.address) : lastLine;
        c = (v.shownMode == kModeMix || v.top.inSourcePart) && v.top.hasAddress ? exact(v.top.address) : 0;
    } else if (m_shownMode != kModeSource && v.shownMode == kModeDisassemble) {
        // A row without an address goes to the top. A row that has an address but no instruction
        // is taken as the one above the instruction at that address.
        auto map = [&](const SLineInfo& info) -> uint32_t {
            if (!info.hasAddress)
                return 0;
            const uint32_t line = exact(info.address);
            return !info.isDisassemblyLine && line ? line - 1 : line;
        };
        b = map(v.caret);
        c = map(v.top);
    } else if (m_shownMode == kModeSource) {
        // Into source, a row from the source part keeps its line number, and other rows go to the
        // line whose code range the address leads to.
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
    // The caret is set first. If it was visible, the view scrolls so that it keeps its height on
    // screen: offset 5 with caret row 40 gives top 35, and with caret row 3 gives top 0.
    SetCaretLine(b);
    if (v.caretOffset == -1)
        m_display.SetTopLine(c);
    else
        m_display.SetTopLine(
            static_cast<uint32_t>(v.caretOffset) < b ? b - static_cast<uint32_t>(v.caretOffset) : 0);
}

// Reopens the current place in another mode and adds no history entry. Stale code is forced so
// that the new listing reads the target's bytes again.
void CodeViewModel::SwitchMode(int mode)
{
    m_requestedMode = mode;
    m_codeStale = true;
    m_redrawNeeded = false;
    m_display.BeginQuiet();
    try {
        // Must come before the reopening, which replaces the listing these rows refer to.
        const SViewPoint point = SaveViewPoint();
        const bool shown = ReopenPositionInMode(*this, m_caretPlace, m_requestedMode);
        // The mode really shown becomes the requested one, whether or not the reopening worked.
        // StepMode does nothing while the two differ.
        m_requestedMode = m_shownMode;
        if (shown) {
            RestoreViewPoint(point);
            // The same address sits on a different row in each mode, so all three mark rows are
            // worked out again. The trace row comes last because it is checked against the other
            // two.
            m_pcLine = MarkLine(m_pcPlace);
            m_frameLine = MarkLine(m_framePlace);
            m_traceLine =
                TraceLineAfterCoincidence(MarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
        }
    } catch (const CError& error) {
        m_requestedMode = m_shownMode;
        m_display.EndQuiet(m_redrawNeeded);
        m_display.ReportFailure(error);
        return;
    }
    m_display.EndQuiet(m_redrawNeeded);
}

// Returns false only when a build fails. Source mode returns true and leaves m_rebuildNeeded set,
// so a rebuild remains due for a view that does show code.
bool CodeViewModel::RebuildIfNeeded()
{
    if (!m_rebuildNeeded)
        return true;
    if (m_shownMode == kModeMix) {
        const CFileName* file = m_target.GetSourceFile(m_caretPlace);
        if (!file || file->path.empty())
            return true;
        FillFileCodeMap(m_caretPlace);
        RefreshCode();
        if (!m_display.Listing().BuildMixedListing(file->path.c_str()))
            return false;
        m_display.UpdateScrollSizes();
        m_display.ResetTopCursor();
        m_rebuildNeeded = false;
        m_redrawNeeded = true;
        return true;
    }
    if (m_shownMode == kModeDisassemble)
        return RebuildDisassembly();
    return true;
}

// ---- caret and marks ------------------------------------------------------------------------------------

bool CodeViewModel::CaretLineAddress(uint32_t line, uint32_t* address)
{
    const std::vector<uint32_t> places = CaretLinePlaces(line);
    if (places.empty())
        return false;
    *address = places.front();
    return true;
}

// Lists the code addresses behind a row. Rows past the end and rows without code give an empty
// list, and a mixed or disassembly row gives at most one address.
std::vector<uint32_t> CodeViewModel::CaretLinePlaces(uint32_t line)
{
    SourceListing& listing = m_display.Listing();
    std::vector<uint32_t> places;
    uint32_t address = 0;
    if (line >= listing.GetLineCount())
        return places;
    if (m_shownMode != kModeSource) {
        if (listing.AddressOfListingLine(line, &address))
            places.push_back(address);
        return places;
    }
    if (!listing.AddressOfSourceLine(line, &address))
        return places;
    SSourcePosition position;
    position.unit = listing.GetCodeMap().GetUnitIndex();
    position.file = listing.GetCodeMap().GetFileNumber();
    position.line = static_cast<int>(line) + 1;
    CCodeAddressList list;
    if (m_target.FindLinePlaces(position, list))
        places.assign(list.begin(), list.end());
    else
        places.push_back(address);  // code without a statement row: where its code starts
    return places;
}

// Accepts a row past the end and clamps it: row 500 in a listing of 120 rows becomes 119, and an
// empty listing gives 0. It doesn't scroll.
void CodeViewModel::SetCaretLine(uint32_t line)
{
    SourceListing& listing = m_display.Listing();
    const uint32_t lines = listing.GetLineCount();
    m_caretLine = lines == 0 ? 0 : std::min(line, lines - 1);
    // The status line counts source lines in the mixed view as well, where rows and source lines
    // differ.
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
    m_display.CaretMoved();
}

// Scrolls so that the caret sits margin rows below the top: caret 30 with margin 5 gives top 25. A
// caret nearer to the start than the margin gives top 0. The clamped m_caretLine is used, not the
// argument.
void CodeViewModel::SetCaretLineAndScroll(uint32_t line)
{
    SetCaretLine(line);
    const uint32_t margin = m_display.Viewport().GetCaretMargin();
    uint32_t top = 0;
    if (m_caretLine >= margin) {
        top = m_caretLine - margin;
        if (top >= m_display.Listing().GetLineCount())
            top = 0;
    }
    m_display.SetTopLine(top);
}

// Leaves the scroll position alone when the row is already on screen, so that stepping through
// nearby code doesn't make the text jump.
void CodeViewModel::ShowLine(uint32_t line)
{
    if (m_display.Viewport().IsLineVisible(line))
        SetCaretLine(line);
    else
        SetCaretLineAndScroll(line);
    m_redrawNeeded = true;
}

// A source line covers a range of addresses, so the range is looked up there. The other views have
// a row for the instruction itself.
uint32_t CodeViewModel::LineOfAddress(uint32_t address)
{
    if (m_shownMode == kModeSource)
        return m_display.Listing().RangeLineOfAddress(address);
    return m_display.Listing().ExactLineOfAddress(address, nullptr);
}

void CodeViewModel::ShowAddressLine(uint32_t address) { ShowLine(LineOfAddress(address)); }

// File 0 never matches, because two memory windows would otherwise count as the same file. Marks
// in a window go through ImageMarkLine instead.
bool CodeViewModel::MarkMatches(const SSourcePosition& mark) const
{
    return mark.file != 0 && mark.unit == m_caretPlace.unit && mark.file == m_caretPlace.file;
}

int CodeViewModel::MarkLine(const SSourcePosition& mark)
{
    return MarkMatches(mark) ? static_cast<int>(LineOfAddress(mark.address)) : -1;
}

int CodeViewModel::ImageMarkLine(const SSourcePosition& mark)
{
    // Only -2 means no mark: a mark set in a memory window has unit -1 and a valid address. The
    // address must also lie in the loaded bytes, or it has no row here.
    if (mark.unit == -2 || !m_image.ContainsRange(mark.address, 1))
        return -1;
    return static_cast<int>(m_display.Listing().ExactLineOfAddress(mark.address, nullptr));
}

// The pc and frame rows must be set before the trace row, which is compared with both. A memory
// window shows no frame mark through this path.
void CodeViewModel::RecomputeMarks()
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

// ---- core steps -------------------------------------------------------------------------------------------

bool CodeViewModel::OpenPositionAtAddress(const SSourcePosition& position, uint32_t address)
{
    if (!OpenPosition(position))
        return false;
    SetCaretLineAndScroll(LineOfAddress(address));
    return true;
}

bool CodeViewModel::RebuildAndShowAddress(uint32_t address)
{
    if (!RebuildIfNeeded())
        return false;
    ShowAddressLine(address);
    return true;
}

// When the file is already open and the core is halted, the listing is at most rebuilt and the
// view keeps its scroll position if it can. Otherwise the position is opened anew.
bool CodeViewModel::ShowFoundPosition(const SSourcePosition& position, uint32_t address)
{
    if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file && position.file != 0 &&
        m_target.IsHalted())
        return RebuildAndShowAddress(address);
    return OpenPositionAtAddress(position, address);
}

// Source information comes first. The memory window is tried only if no position was found, not if
// a found one fails to open, and it needs a halted core because its bytes are read from the
// target.
bool CodeViewModel::ShowAddressInUnit(int unit, uint32_t address)
{
    if (m_target.HasProgram()) {
        SSourcePosition position;
        position.address = address;
        if (m_target.FindSourcePositionInUnit(position, unit))
            return ShowFoundPosition(position, address);
    }
    return m_target.IsHalted() && ShowAddressInWindow(address);
}

bool CodeViewModel::ShowAddressAnyUnit(uint32_t address)
{
    if (m_target.HasProgram()) {
        SSourcePosition position;
        position.address = address;
        if (m_target.FindSourcePosition(position))
            return ShowFoundPosition(position, address);
    }
    return m_target.IsHalted() && ShowAddressInWindow(address);
}

bool CodeViewModel::ShowTraceAddressCore(uint32_t address, uint32_t mask)
{
    if (m_target.HasProgram()) {
        SUnitAddress unitAddress;
        unitAddress.address = address;
        if (m_target.FindUnitOfMaskedAddress(unitAddress, mask)) {
            SSourcePosition position;
            // From here the address as stored by the masked lookup counts, which may differ from
            // the argument. The fallback below uses the argument itself.
            position.address = unitAddress.address;
            if (m_target.FindSourcePositionInUnit(position, unitAddress.unit))
                return ShowFoundPosition(position, unitAddress.address);
        }
    }
    return m_target.IsHalted() && ShowAddressInWindow(address);
}

bool CodeViewModel::ShowAddressCurrentCore(uint32_t address)
{
    const SSourcePosition* current = m_target.HasProgram() ? m_target.GetStopPosition() : nullptr;
    if (current && current->file != 0) {
        const SSourcePosition position = *current;
        if (position.unit == m_caretPlace.unit && position.file == m_caretPlace.file && m_target.IsHalted() &&
            m_shownMode == m_requestedMode)
            return RebuildAndShowAddress(address);
        if (position.unit == m_caretPlace.unit && m_shownMode == kModeDisassemble &&
            m_requestedMode == kModeDisassemble) {
            // The listing already holds the whole unit.
            if (!RebuildDisassembly())
                return false;
            const CFileName* file = m_target.GetSourceFile(position);
            m_display.SetTitle(file ? file->path : std::string());
            m_caretPlace = position;
            ShowAddressLine(address);
            return true;
        }
        return OpenPositionAtAddress(position, address);
    }
    return m_target.IsHalted() && ShowAddressInWindow(address);
}

// Shows an address in a disassembled memory window, keeping the current window if possible. A new
// one is needed when a file is open, another mode is shown or the address doesn't suit the current
// range. Stale bytes reload the same window.
bool CodeViewModel::ShowAddressInWindow(uint32_t address)
{
    SourceListing& listing = m_display.Listing();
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
        // Finding a row isn't enough: it must start exactly at the address. If the row found
        // starts at 0x1000 and the address is 0x1002, the address lies inside that instruction and
        // the code below handles it.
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
    if (!RebuildDisassembly())
        return false;
    ShowAddressLine(address);
    return true;
}

// ---- entry points ---------------------------------------------------------------------------------------

void CodeViewModel::ShowCurrentPcCore()
{
    // Done before the listing is shown, so that a changed FPU mode is already noted when the code
    // below decides whether to rebuild.
    if (m_fpscrIndex >= 0 && m_target.IsHalted())
        ReadFpuMode();
    SaveCurrentPlace();
    m_display.BeginQuiet();
    try {
        const uint32_t pc = m_target.GetStopPc();
        if (ShowAddressCurrentCore(pc)) {
            m_pcLine = static_cast<int>(m_caretLine);
            m_pcPlace = m_caretPlace;
            // The caret's address is where its row starts, which in source view can lie before the
            // pc, so the exact pc is stored.
            m_pcPlace.address = pc;
            // Showing the pc drops the frame and trace marks, which belonged to the earlier stop.
            ClearMark(m_framePlace);
            m_frameLine = -1;
            ClearMark(m_tracePlace);
            m_traceLine = -1;
            m_traceForced = false;
        }
    } catch (...) {
        m_display.EndQuiet(true);
        AdvanceHistory();
        throw;
    }
    m_display.EndQuiet(true);
    AdvanceHistory();
}

void CodeViewModel::ShowCurrentPc()
{
    try {
        ShowCurrentPcCore();
    } catch (const CError& error) {
        m_display.ReportFailure(error);
    }
}

// Level 0 is the pc itself and takes the route of a normal stop, which also clears the frame mark.
void CodeViewModel::ShowCallFrame(int level)
{
    if (level == 0) {
        ShowCurrentPc();
        return;
    }
    int count = 0;
    try {
        count = m_target.GetCallFrameCount();
    } catch (const CError& error) {
        m_display.ReportFailure(error);
        return;
    }
    // A level beyond the stack only removes the frame mark. The view stays where it is and no
    // history entry is made.
    if (level >= count) {
        ClearMark(m_framePlace);
        m_frameLine = -1;
        m_display.Update();
        return;
    }
    Navigate([&] {
        const uint32_t pc = m_target.GetCallFrameLineAddress(level);
        if (!ShowAddressAnyUnit(pc))
            return;
        m_framePlace = m_caretPlace;
        m_framePlace.address = pc;
        if (m_frameLine != static_cast<int>(m_caretLine)) {
            m_frameLine = static_cast<int>(m_caretLine);
            m_redrawNeeded = true;
        }
        m_pcLine = m_caretPlace.file != 0 ? MarkLine(m_pcPlace) : ImageMarkLine(m_pcPlace);
        m_traceLine = m_caretPlace.file != 0 ? MarkLine(m_tracePlace) : ImageMarkLine(m_tracePlace);
        // The frame and pc marks win over the trace mark on a shared row, so the trace row is
        // hidden while m_tracePlace keeps its address.
        if (m_traceLine == m_pcLine || m_traceLine == m_frameLine)
            m_traceLine = -1;
        m_traceForced = false;
    });
}

void CodeViewModel::ShowSourcePosition(const SSourcePosition& position)
{
    if (!m_target.HasProgram())
        return;
    Navigate([&] {
        // Works on the listing loaded at the time of the call, so after OpenPosition it maps
        // through the new one.
        auto mapLine = [&](uint32_t line) {
            return m_requestedMode == kModeMix ? m_display.Listing().SourceToListing(line) : line;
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
    });
}

void CodeViewModel::ShowAddressInFile(int unit, uint32_t address)
{
    Navigate([&] {
        if (ShowAddressInUnit(unit, address))
            RecomputeMarks();
    });
}

void CodeViewModel::ShowAddress(uint32_t address)
{
    // Marks are worked out again only if the address could be shown. Otherwise the listing and its
    // rows are left as they were.
    Navigate([&] {
        if (ShowAddressAnyUnit(address))
            RecomputeMarks();
    });
}

void CodeViewModel::ShowTraceAddress(uint32_t address, uint32_t mask)
{
    Navigate([&] {
        if (!ShowTraceAddressCore(address, mask))
            return;
        m_tracePlace = m_caretPlace;
        m_tracePlace.address = address;
        if (m_traceLine != static_cast<int>(m_caretLine)) {
            m_traceLine = static_cast<int>(m_caretLine);
            m_redrawNeeded = true;
        }
        // The trace row is kept here even if it equals the pc row. The flag passes that on to
        // later recomputations until Reset, a stop or a call frame clears it.
        m_traceForced = true;
        if (m_caretPlace.file != 0) {
            m_pcLine = MarkLine(m_pcPlace);
            m_frameLine = MarkLine(m_framePlace);
        } else {
            m_pcLine = ImageMarkLine(m_pcPlace);
            m_frameLine = -1;
        }
    });
}

// Brings listing and marks up to date in place, after a register or memory change, without adding
// to the history. The view point is saved before a rebuild can shift the rows.
void CodeViewModel::RefreshMarks()
{
    m_redrawNeeded = false;
    m_display.BeginQuiet();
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
        // The frame mark is looked up afresh because a changed register or stack can move the
        // selected frame. Level 0 has no frame mark of its own, and a frame in another file than
        // the open one shows none.
        int frameLine = -1;
        const int level = m_target.GetSelectedCallFrame();
        if (level != 0) {
            m_framePlace.address = m_target.GetCallFrameLineAddress(level);
            if (m_target.FindSourcePosition(m_framePlace) && MarkMatches(m_framePlace))
                frameLine = static_cast<int>(LineOfAddress(m_framePlace.address));
        }
        if (frameLine != m_frameLine) {
            m_frameLine = frameLine;
            m_redrawNeeded = true;
        }
    } catch (const CError& error) {
        m_display.EndQuiet(m_redrawNeeded);
        m_display.ReportFailure(error);
        return;
    }
    m_display.EndQuiet(m_redrawNeeded);
}

// ---- what the window tells -----------------------------------------------------------------------------

void CodeViewModel::OnRunning()
{
    ClearMark(m_pcPlace);
    ClearMark(m_framePlace);
    ClearMark(m_tracePlace);
    // Only the marked rows change: they alone are drawn again.
    for (int* line : {&m_pcLine, &m_frameLine, &m_traceLine})
        if (*line >= 0) {
            m_display.UpdateLine(static_cast<uint32_t>(*line));
            *line = -1;
        }
}

// Decoding depends on the CPU, and so does the register index. A negative index stands for a CPU
// without FPSCR and turns off the reads elsewhere.
void CodeViewModel::OnCpuChanged()
{
    m_display.Listing().BuildDecodeTable();
    m_fpscrIndex = m_target.FindFpscr();
}

void CodeViewModel::OnProgramLoaded(bool loaded)
{
    if (!loaded) {
        Reset();
        m_display.Update();
        return;
    }
    // Set before ShowCurrentPc, which compares it with the shown mode and so opens the source of
    // the new program.
    m_requestedMode = kModeSource;
    m_codeStale = m_rebuildNeeded = true;
    ShowCurrentPc();
}

void CodeViewModel::OnTargetRefresh()
{
    // The byte order must be chosen before ShowCurrentPc, which reads and decodes the code again
    // because both flags are set.
    m_display.Listing().SelectFetchByteOrder();
    m_codeStale = m_rebuildNeeded = true;
    ShowCurrentPc();
}

void CodeViewModel::OnRegisterChanged(int index)
{
    // This may set m_rebuildNeeded, which ShowCurrentPc or RefreshMarks below then acts on.
    if (index == m_fpscrIndex && m_fpscrIndex >= 0 && m_target.IsHalted())
        ReadFpuMode();
    if (index == m_target.GetPcRegisterIndex())
        ShowCurrentPc();
    else
        RefreshMarks();
}

void CodeViewModel::OnMemoryChanged(uint32_t address, uint32_t length)
{
    // Only a write that overlaps the loaded code makes it stale. Other writes still refresh the
    // marks, since changed stack memory can move the call frames.
    if (m_image.IntersectsRange(address, length))
        m_codeStale = m_rebuildNeeded = true;
    RefreshMarks();
}

// ---- history ----------------------------------------------------------------------------------------------

SHistoryEntry CodeViewModel::CurrentPlaceEntry() const
{
    SHistoryEntry entry;
    const TextViewport& view = m_display.Viewport();
    entry.requestedMode = m_requestedMode;
    entry.shownMode = m_shownMode;
    entry.leftColumn = static_cast<int>(view.GetLeftColumn());
    entry.topLine = static_cast<int>(view.GetTopLine());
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

void CodeViewModel::UpdateHistoryButtons()
{
    m_display.EnableHistoryButtons(m_history.CanGoBack(), m_history.CanGoForward());
}

// Overwrites the current entry instead of adding one, so that a later return lands where the caret
// and scroll position were left, not where they first arrived.
void CodeViewModel::SaveCurrentPlace()
{
    m_history.Current() = CurrentPlaceEntry();
    UpdateHistoryButtons();
}

void CodeViewModel::AdvanceHistory()
{
    m_history.Advance(CurrentPlaceEntry());
    UpdateHistoryButtons();
}

// Opens the current history entry and returns false if that isn't possible, for example a memory
// window while the core runs. The requested mode is lent to the entry for the opening and put back
// on failure.
bool CodeViewModel::RestoreHistoryPlace()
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
        if (!m_target.IsHalted() || !ShowWindowDisassembly(entry.window)) {
            m_requestedMode = saved;
            return false;
        }
    }
    // Caret and scroll position are set separately, so a caret that was out of view stays out of
    // view.
    SetCaretLine(static_cast<uint32_t>(entry.caretLine));
    m_display.SetLeftColumn(static_cast<uint32_t>(entry.leftColumn));
    m_display.SetTopLine(static_cast<uint32_t>(entry.topLine));
    if (entry.hasPlace) {
        m_pcLine = MarkLine(m_pcPlace);
        m_frameLine = MarkLine(m_framePlace);
        m_traceLine = TraceLineAfterCoincidence(MarkLine(m_tracePlace), m_pcLine, m_frameLine, m_traceForced);
    } else {
        // Here the window from the entry decides which marks get a row, and the frame mark is
        // included.
        auto inWindow = [&](const SSourcePosition& mark) {
            return mark.unit != -2 && WindowContains(entry.window, mark.address)
                ? static_cast<int>(m_display.Listing().ExactLineOfAddress(mark.address, nullptr))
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

void CodeViewModel::StepHistory(bool back)
{
    if (m_history.IsEmpty())
        return;
    try {
        SaveCurrentPlace();
        m_redrawNeeded = false;
        m_display.BeginQuiet();
        // Entries that can't be restored are skipped: the loop goes on in the same direction until
        // one opens or the history ends.
        while ((back ? m_history.StepBack() : m_history.StepForward()) && !RestoreHistoryPlace()) { }
        UpdateHistoryButtons();
        m_display.EndQuiet(m_redrawNeeded);
    } catch (const CError& error) {
        m_display.EndQuiet(true);
        m_display.ReportFailure(error);
    }
}

void CodeViewModel::GoBack() { StepHistory(true); }

void CodeViewModel::GoForward() { StepHistory(false); }

void CodeViewModel::GoOldest() { GoToHistoryEnd(true); }

void CodeViewModel::GoNewest() { GoToHistoryEnd(false); }

// Unlike StepHistory this makes a single attempt: if the end entry can't be restored, its
// neighbours aren't tried.
void CodeViewModel::GoToHistoryEnd(bool oldest)
{
    try {
        SaveCurrentPlace();
        if (m_history.IsEmpty() || (oldest ? m_history.IsAtOldest() : m_history.IsAtNewest()))
            return;
        if (oldest)
            m_history.GoOldest();
        else
            m_history.GoNewest();
        m_display.BeginQuiet();
        RestoreHistoryPlace();
        UpdateHistoryButtons();
        m_display.EndQuiet(true);
    } catch (const CError& error) {
        m_display.EndQuiet(true);
        m_display.ReportFailure(error);
    }
}

// ---- modes ------------------------------------------------------------------------------------------------

bool CodeViewModel::CanSwitchToMode(int mode)
{
    switch (mode) {
    case kModeSource: return m_target.HasProgram() && m_caretPlace.file != 0;
    case kModeMix: return m_target.IsStoppedWithProgram() && m_caretPlace.file != 0;
    default: return m_target.IsHalted();
    }
}

void CodeViewModel::SelectPreviousMode() { StepMode(false); }

void CodeViewModel::SelectNextMode() { StepMode(true); }

// Tries only the neighbouring mode. If that one isn't available now, the view stays as it is and
// the mode after it isn't tried.
void CodeViewModel::StepMode(bool next)
{
    if (m_requestedMode != m_shownMode)
        return;
    const int mode = next ? NextMode(m_shownMode) : PreviousMode(m_shownMode);
    if (CanSwitchToMode(mode))
        SwitchMode(mode);
}
