/*
 * Keeps the toolbars of the two main windows in step: when one floats, moves or docks, the
 * functions here apply the same to the other. They all share one static state holding a non-owning
 * pointer per CPU, so a toolbar must unregister before it is destroyed. Floating and copying also
 * depend on the mirror count, which starts at 0 and makes them do nothing until it is set. The
 * mirroring switch is only stored here; no function in this code checks it.
 */
#include "shell/core/MasterMirror.h"

#include <algorithm>
#include <array>

namespace {

struct SMirrorState {
    std::array<IMirroredToolBar*, 2> toolBars{};
    // Set after the toolbar handed its floating place to the other window's; initially set.
    std::array<bool, 2> handedOver{true, true};
    // Limits floating and copying only: with 1, just slot 0 is visited, so a call for CPU0 reaches
    // no other toolbar. Docking, hiding and handing over walk both slots regardless.
    unsigned mirrorCount = 0;
    bool mirroring = false;
};

SMirrorState& State()
{
    static SMirrorState state;
    return state;
}

bool IsValidCpu(int cpu) { return cpu == 0 || cpu == 1; }

// The slots the floating and copying visit.
unsigned MirroredSlots() { return std::min<unsigned>(State().mirrorCount, 2); }

// The other mirrored toolbars, each with the floating place of the CPU's own toolbar, while the
// visit answers true; nothing when the CPU's toolbar does not float.
template <class Visit> void ForOthersOfFloating(int cpu, Visit visit)
{
    IMirroredToolBar* self = GetMirroredToolBar(cpu);
    if (!self || !self->IsFloating())
        return;
    const SFrameRect rectangle = self->FloatingRect();
    for (unsigned i = 0; i < MirroredSlots(); ++i) {
        IMirroredToolBar* other = State().toolBars[i];
        if (other && other != self && !visit(other, rectangle))
            return;
    }
}

}  // namespace

void RegisterMirroredToolBar(int cpu, IMirroredToolBar* toolBar)
{
    if (!IsValidCpu(cpu))
        return;
    State().toolBars[static_cast<size_t>(cpu)] = toolBar;
    // A new toolbar starts as handed over, so hiding must come before its first hand-over has any
    // effect.
    State().handedOver[static_cast<size_t>(cpu)] = true;
}

void UnregisterMirroredToolBar(int cpu, IMirroredToolBar* toolBar)
{
    // The pointer must match, so a toolbar that unregisters late cannot remove the one that has
    // replaced it.
    if (IsValidCpu(cpu) && State().toolBars[static_cast<size_t>(cpu)] == toolBar)
        State().toolBars[static_cast<size_t>(cpu)] = nullptr;
}

IMirroredToolBar* GetMirroredToolBar(int cpu)
{
    return IsValidCpu(cpu) ? State().toolBars[static_cast<size_t>(cpu)] : nullptr;
}

void SetMirroredToolBarCount(unsigned count) { State().mirrorCount = count; }

unsigned GetMirroredToolBarCount() { return State().mirrorCount; }

void SetToolBarMirroring(bool on) { State().mirroring = on; }

bool IsToolBarMirroring() { return State().mirroring; }

void CopyLayoutToOthers(int cpu)
{
    ForOthersOfFloating(cpu, [](IMirroredToolBar* other, const SFrameRect& rectangle) {
        if (other->IsFloating() && !(other->FloatingRect() == rectangle))
            other->SetFloatingRect(rectangle);
        return true;
    });
}

void FloatOthers(int cpu)
{
    ForOthersOfFloating(cpu, [](IMirroredToolBar* other, const SFrameRect& rectangle) {
        // One that already floats counts as success and keeps its place; a failed FloatAt ends the
        // visit.
        return other->IsFloating() || other->FloatAt(rectangle);
    });
}

bool DockOthersBack(int cpu)
{
    IMirroredToolBar* self = GetMirroredToolBar(cpu);
    // Stops at the first toolbar that fails to dock; those docked before it stay docked.
    for (IMirroredToolBar* other : State().toolBars)
        if (other && other != self && other->IsFloating() && !other->DockBack())
            return false;
    return true;
}

void HandOverFloatingFrame(int cpu)
{
    IMirroredToolBar* self = GetMirroredToolBar(cpu);
    // The null test comes first because it also rejects a CPU out of range, which would otherwise
    // index past the array.
    if (!self || State().handedOver[static_cast<size_t>(cpu)])
        return;
    if (self->IsFloating()) {
        const SFrameRect rectangle = self->FloatingRect();
        for (IMirroredToolBar* other : State().toolBars) {
            if (!other || other == self || !other->IsFloating())
                continue;
            if (!(other->FloatingRect() == rectangle))
                other->SetFloatingRect(rectangle);
            other->ShowFloatingFrame(true);
        }
    }
    State().handedOver[static_cast<size_t>(cpu)] = true;
}

void HideOtherFloatingFrames(int cpu)
{
    IMirroredToolBar* self = GetMirroredToolBar(cpu);
    if (!self || !State().handedOver[static_cast<size_t>(cpu)])
        return;
    for (IMirroredToolBar* other : State().toolBars)
        if (other && other != self && other->IsFloating())
            other->ShowFloatingFrame(false);
    // Arms the next HandOverFloatingFrame; until that runs, further hide calls for this CPU return
    // early.
    State().handedOver[static_cast<size_t>(cpu)] = false;
}

void ResetMasterMirror() { State() = SMirrorState{}; }
