#pragma once
// The Master Control toolbars of the two main windows of a dual-core target mirror each other:
// floating one floats the other at the same rectangle, docking one back by a double click docks
// the other, a move of one floating frame moves the other, and of the two floating frames only
// the active window's is on the screen. This is the registry of the two toolbars and those
// rules, without the toolkit; each window's toolbar registers itself. User-interface thread only.

struct SFrameRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const SFrameRect&) const = default;
};

// What the rules need of one window's toolbar.
class IMirroredToolBar {
public:
    virtual ~IMirroredToolBar() = default;
    // The toolbar sits in a floating frame.
    virtual bool IsFloating() const = 0;
    // The floating frame's screen rectangle.
    virtual SFrameRect FloatingRect() const = 0;
    virtual void SetFloatingRect(const SFrameRect& rectangle) = 0;
    // Into a new floating frame at the rectangle, not shown; false when that failed.
    virtual bool FloatAt(const SFrameRect& rectangle) = 0;
    // Back to the dock site it floated from; false when refused.
    virtual bool DockBack() = 0;
    // The floating frame shown without activation, or hidden.
    virtual void ShowFloatingFrame(bool show) = 0;
};

// The toolbar of a window registers in its CPU's slot and leaves it when it goes.
void RegisterMirroredToolBar(int cpu, IMirroredToolBar* toolBar);
void UnregisterMirroredToolBar(int cpu, IMirroredToolBar* toolBar);
IMirroredToolBar* GetMirroredToolBar(int cpu);
// How many slots the floating and copying visit: 2 while both windows are placed, 0 otherwise.
void SetMirroredToolBarCount(unsigned count);
unsigned GetMirroredToolBarCount();
// Whether a floating Master Control frame may be shown at all (dual-core operation).
void SetToolBarMirroring(bool on);
bool IsToolBarMirroring();

// The rules, each from the toolbar of one CPU's window.
// Its floating rectangle given to the other floating toolbars (up to the mirror count).
void CopyLayoutToOthers(int cpu);
// The other toolbars (up to the mirror count) that do not float are floated at its rectangle,
// not shown; a failure ends the operation.
void FloatOthers(int cpu);
// The other floating toolbars docked back; false at the first refusal.
bool DockOthersBack(int cpu);
// Its window is left: the other floating frames are moved onto its frame and shown. Once per
// activation of its window.
void HandOverFloatingFrame(int cpu);
// Its window is activated: the other floating frames are hidden, once per hand-over.
void HideOtherFloatingFrames(int cpu);

// Slots, counts and flags back to their start (tests).
void ResetMasterMirror();
