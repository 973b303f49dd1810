#pragma once
// The code view's state and navigation without a window: the requested and shown modes, the
// caret's line and place, the PC, call-frame and trace marks (their places and their lines in the
// listing shown), the history of places, the memory image the listing is read from, and every
// navigation entry point (the current PC, a call frame, a source position, an address, a trace
// address, Back and Forward, a mode switch) with its common frame: the current place saved into
// the history, the display quiet while the listing is rebuilt, one redraw, the history advanced
// when the place changed.
//
// The model reaches the program and the core through ICodeTarget and the widget through
// ICodeDisplay (the listing, the viewport and what only a window can do: scroll bars, repaint, the
// title, the locate-file dialog); the code view implements the display and hands in the real
// target, tests give their own of both.
//
// Toolkit-free.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CodeMap.h"
#include "foundation/MemoryChunk.h"
#include "views/code/CodeViewRules.h"
#include "views/code/SourceHistory.h"
#include "views/code/SourceListing.h"

#include <cstdint>
#include <string>
#include <vector>

class CError;
class TextViewport;

// What the code view asks of the program and of the current core.
class ICodeTarget {
public:
    virtual ~ICodeTarget() = default;
    // ---- the core
    virtual bool HasProgram() = 0;
    virtual bool IsHalted() = 0;
    virtual bool IsStoppedWithProgram() = 0;
    virtual uint32_t GetStopPc() = 0;
    // Each block of the image read from the target (software breaks hidden); takes the link.
    virtual void ReadCode(CMemoryChunk& image) = 0;
    // A register's value; takes the link.
    virtual uint32_t ReadRegister(int index) = 0;
    // The index of FPSCR on the selected CPU, or -1.
    virtual int FindFpscr() = 0;
    virtual int GetPcRegisterIndex() = 0;
    // The code view shows source lines (Source) or instructions (Mix, Disassemble) to the stepper.
    virtual void SetCodeStepMode(bool code) = 0;
    // ---- the call stack
    virtual int GetCallFrameCount() = 0;
    virtual int GetSelectedCallFrame() = 0;
    // The address whose line marks a frame (for an outer frame inside the call in progress).
    virtual uint32_t GetCallFrameLineAddress(int level) = 0;
    // ---- the program
    // The stop's position (null without one).
    virtual const SSourcePosition* GetStopPosition() = 0;
    virtual bool FindSourcePosition(SSourcePosition& position) = 0;
    virtual bool FindSourcePositionInUnit(SSourcePosition& position, int unit) = 0;
    virtual bool FindUnitOfMaskedAddress(SUnitAddress& unitAddress, uint32_t mask) = 0;
    virtual CFileName* GetSourceFile(const SSourcePosition& position) = 0;
    // The user declined to locate the file of the place.
    virtual void MarkSourceFileNotFound(const SSourcePosition& position) = 0;
    // The rows of the code map's unit and file.
    virtual void FillSourceCodeMap(CMixedCodeMap& map) = 0;
    // The code ranges of the code map's unit.
    virtual void GetUnitCodeRanges(CMixedCodeMap& map) = 0;
    virtual void FillStatementAddresses(CCodeAddressList& list, int unit) = 0;
    // The places of the position's line (unit, file and line; see FindLinePlaces); false when the
    // line has no statement row.
    virtual bool FindLinePlaces(const SSourcePosition&, CCodeAddressList&) { return false; }
    virtual void AddUnitCodeRanges(CMemoryChunk& image, int unit) = 0;
};

// What the code view's model asks of its widget.
class ICodeDisplay {
public:
    virtual ~ICodeDisplay() = default;
    virtual SourceListing& Listing() = 0;
    virtual const TextViewport& Viewport() const = 0;
    // The scroll extent after the listing changed; the top line and left column (clamped).
    virtual void UpdateScrollSizes() = 0;
    virtual void SetTopLine(uint32_t line) = 0;
    virtual void SetLeftColumn(uint32_t column) = 0;
    // The top cursor again on the top line (line 0 when the text is shorter); on line 0.
    virtual void ResetTopCursor() = 0;
    virtual void TopToFirstLine() = 0;
    // A listing of the mode was built: painter, line numbers' width.
    virtual void ShowMode(int mode) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void EnableHistoryButtons(bool back, bool forward) = 0;
    // No drawing while a navigation rebuilds; then drawn at once when asked.
    virtual void BeginQuiet() = 0;
    virtual void EndQuiet(bool redraw) = 0;
    // A repaint when the window gets to it.
    virtual void Update() = 0;
    // The same for one line's row only; nothing for a line off the screen.
    virtual void UpdateLine(uint32_t line) = 0;
    // The caret's place changed (Run to Cursor may have).
    virtual void CaretMoved() = 0;
    // The locate-file dialog for a missing source file: the chosen path, or empty when declined.
    virtual std::string AskSourceFile(const std::string& name) = 0;
    // A chosen file that does not exist.
    virtual void ReportMissingFile() = 0;
    virtual void ReportFailure(const CError& error) = 0;
};

class CodeViewModel : private ICodeModeSteps {
public:
    CodeViewModel(ICodeTarget& target, ICodeDisplay& display);

    // ---- navigation entry points (failures reported through the display)
    void ShowCurrentPc();
    void ShowCallFrame(int level);
    void ShowSourcePosition(const SSourcePosition& position);
    void ShowAddressInFile(int unit, uint32_t address);
    void ShowAddress(uint32_t address);
    void ShowTraceAddress(uint32_t address, uint32_t mask);
    // The listing rebuilt when due, the marks on their lines again, the call frame's mark moved to
    // the selected frame.
    void RefreshMarks();

    // ---- history and modes
    void GoBack();
    void GoForward();
    void GoOldest();
    void GoNewest();
    void SelectPreviousMode();
    void SelectNextMode();
    bool CanSwitchToMode(int mode);
    // Shows the caret's place in the mode, keeping the caret and the top line on the same code.
    void SwitchMode(int mode);

    // ---- what the window tells
    // The target runs: no marks.
    void OnRunning();
    // A new CPU was selected (or the set-up changed): the decode table and FPSCR.
    void OnCpuChanged();
    // A program loaded (the PC in Source mode) or dropped (the view emptied).
    void OnProgramLoaded(bool loaded);
    // The target's memory may all have changed: the code read again, the PC shown.
    void OnTargetRefresh();
    // A register of the core was written: the PC shown, FPSCR read again, or the marks.
    void OnRegisterChanged(int index);
    // Target memory was written: the code read again where it overlaps the image.
    void OnMemoryChanged(uint32_t address, uint32_t length);
    // Empties the view (no program).
    void Reset();

    // ---- caret
    void SetCaretLine(uint32_t line);
    // Sets the caret line and scrolls it 30 % down the page.
    void SetCaretLineAndScroll(uint32_t line);
    // The code address of a listing line in the mode shown (the first of its places).
    bool CaretLineAddress(uint32_t line, uint32_t* address);
    // Where a breakpoint on a listing line goes in the mode shown, in ascending order: for a source
    // line, the first statement address in each function and inlined copy holding its code (the
    // start of its code when it has no statement row); for a disassembly line, its address. Empty
    // when the line has no code.
    std::vector<uint32_t> CaretLinePlaces(uint32_t line);
    // Line numbers on or off (off: 0 digits).
    void ToggleLineNumbers();

    // ---- state
    int GetRequestedMode() const { return m_requestedMode; }
    int GetShownMode() const { return m_shownMode; }
    uint32_t GetCaretLine() const { return m_caretLine; }
    const SSourcePosition& GetCaretPlace() const { return m_caretPlace; }
    bool HasCaretAddress() const { return m_caretPlace.line != 0; }
    const SSourcePosition& GetPcPlace() const { return m_pcPlace; }
    const SSourcePosition& GetFramePlace() const { return m_framePlace; }
    const SSourcePosition& GetTracePlace() const { return m_tracePlace; }
    int GetPcLine() const { return m_pcLine; }
    int GetFrameLine() const { return m_frameLine; }
    int GetTraceLine() const { return m_traceLine; }
    int GetStatusLine() const { return m_statusLine; }
    int GetDigits() const { return m_digits; }
    // The unit whose code the image holds, or -1.
    int GetCachedUnit() const { return m_cachedUnit; }
    const SourceHistory& GetHistory() const { return m_history; }
    CMemoryChunk& GetCodeImage() { return m_image; }
    const CMemoryChunk& GetCodeImage() const { return m_image; }
    // The history's buttons as the model last told the display.
    void UpdateHistoryButtons();

private:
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

    // The frame of a navigation: the place saved, quiet, the body, one redraw and the history
    // advanced when the body changed what is shown; a failure reported.
    template <class Body> void Navigate(Body&& body);

    // Listings and the code image.
    // The code map of the position's unit and file, from the line table.
    void FillFileCodeMap(const SSourcePosition& position);
    // The source (kModeSource) or mixed listing of the position's file.
    bool ShowFile(const SSourcePosition& position, const std::string& path, int mode);
    void FinishShow(const SSourcePosition& position, int mode, const std::string& title);
    bool ShowWindowDisassembly(const SMemoryWindow& window);
    void ReadImage();
    void ReadFpuMode();
    void LoadWindowCode(const SMemoryWindow& window);
    void RefreshCode();
    void CodeRangesFromImage();
    bool OpenPosition(const SSourcePosition& position);
    bool RebuildIfNeeded();
    // The listing rebuilt over the code read again, top cursor reset.
    bool RebuildDisassembly();
    SViewPoint SaveViewPoint();
    void RestoreViewPoint(const SViewPoint& point);
    void SetDigitsFromSource();

    // Navigation.
    uint32_t LineOfAddress(uint32_t address);
    bool MarkMatches(const SSourcePosition& mark) const;
    int MarkLine(const SSourcePosition& mark);
    int ImageMarkLine(const SSourcePosition& mark);
    // Marks of the places on the lines of the listing shown: file marks where the caret has a
    // file, else the image's PC and trace marks.
    void RecomputeMarks();
    void ShowLine(uint32_t line);
    void ShowAddressLine(uint32_t address);
    void GoToHistoryEnd(bool oldest);
    // The mode before or after the shown one in the ring, when it can be shown.
    void StepMode(bool next);
    void StepHistory(bool back);
    bool OpenPositionAtAddress(const SSourcePosition& position, uint32_t address);
    bool ShowFoundPosition(const SSourcePosition& position, uint32_t address);
    bool RebuildAndShowAddress(uint32_t address);
    bool ShowAddressInUnit(int unit, uint32_t address);
    bool ShowAddressAnyUnit(uint32_t address);
    bool ShowTraceAddressCore(uint32_t address, uint32_t mask);
    bool ShowAddressCurrentCore(uint32_t address);
    bool ShowAddressInWindow(uint32_t address);
    void ShowCurrentPcCore();

    // History.
    SHistoryEntry CurrentPlaceEntry() const;
    void SaveCurrentPlace();
    void AdvanceHistory();
    bool RestoreHistoryPlace();

    ICodeTarget& m_target;
    ICodeDisplay& m_display;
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

    CMemoryChunk m_image;
    int m_cachedUnit = -1;
    int m_fpscrIndex = -1;
    bool m_codeStale = true;
    bool m_rebuildNeeded = true;
    bool m_redrawNeeded = false;
    SourceHistory m_history;
};
