/*
 * Turns each run or step command into a worker job by handing RunJobFrame a constant form and a
 * run-control primitive. The forms hold what differs around the primitive: the announced text, the
 * timed-run flag, the polling speed and the Linux resume. Primitives that need an address or a
 * step count read it from the worker's job argument through small template adapters.
 * SelectRunJobRow copies one table row, puts in the Linux variants if that mode is on, and makes
 * the result active. The frame and the timing primitive both write the break request, the
 * timed-run flag and the poll period, so their order matters.
 */
#include "execution/RunJobs.h"

#include "execution/BranchTrace.h"
#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Thread.h"
#include "probe/Link.h"
#include "shell/core/FrameFacade.h"

#include <cstdio>

// Every run and step job has one frame: announce the run, start the trace, run the primitive of the
// run-control engine, stop and read the trace, announce the stop, then poll the idle target for
// its own core until the next job arrives.

namespace {

constexpr int kRunPollPeriodMs = 1;
constexpr int kIdlePollPeriodMs = 100;
constexpr uintptr_t kDefaultTimingSteps = 1000;

// Tells the frame what to do with the timed-run flag; the first two values also make it drop an
// old break request.
enum ETimedRun : uint8_t {
    TIMED_RUN_SET,    // run and run-to jobs
    TIMED_RUN_CLEAR,  // step jobs
    TIMED_RUN_KEEP,   // timing-test jobs (their body clears the flags itself)
};

struct SRunJobForm {
    uint32_t text;
    ETimedRun timed;
    bool fastPolling;  // poll every millisecond while the primitive waits
    // After the primitive, ask the Linux awareness to resume unless in the application; only the
    // Linux code step-in form turns this off.
    bool resumeOutsideApplication;
};

constexpr SRunJobForm kRunForm{2030, TIMED_RUN_SET, true, true};
constexpr SRunJobForm kRunToForm{2031, TIMED_RUN_SET, true, true};
constexpr SRunJobForm kCodeStepInForm{2032, TIMED_RUN_CLEAR, false, true};
constexpr SRunJobForm kCodeStepInLinuxAppForm{2032, TIMED_RUN_CLEAR, false, false};
constexpr SRunJobForm kTimingForm{2032, TIMED_RUN_KEEP, false, true};
constexpr SRunJobForm kStepOutForm{2033, TIMED_RUN_CLEAR, true, true};
constexpr SRunJobForm kCodeStepOverForm{2034, TIMED_RUN_CLEAR, true, true};
constexpr SRunJobForm kLineStepInForm{2035, TIMED_RUN_CLEAR, true, true};
constexpr SRunJobForm kLineStepOverForm{2037, TIMED_RUN_CLEAR, true, true};

// The job argument pointer is itself the address, not a pointer to one, so it is cast and never
// dereferenced.
uint32_t JobAddress() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetWorkerJobArgument())); }

// Gives a primitive that takes an address the plain signature RunJobFrame expects; the argument is
// read when the primitive runs, not when the job is chosen.
template <void (*Primitive)(uint32_t)> void WithAddress() { Primitive(JobAddress()); }

// The timing test: a thousand single steps with the breakpoints armed, timed by the host.
template <void (*Steps)(uint32_t)> void TimeRepeatedSteps()
{
    // A null argument means the default of 1000 steps; any other value is the count itself.
    const uintptr_t argument = reinterpret_cast<uintptr_t>(GetWorkerJobArgument());
    const uint32_t count = static_cast<uint32_t>(argument ? argument : kDefaultTimingSteps);
    // The frame leaves both flags alone for TIMED_RUN_KEEP, so they must be cleared here, before
    // the first step.
    SetBreakRequested(false);
    SetTimedRun(false);
    SetWorkerPollPeriod(kRunPollPeriodMs);
    // Started after the setup calls, so the measured time covers the steps alone.
    const CStopwatch stopwatch;
    Steps(count);
    char text[64];
    std::snprintf(text, sizeof text, "%d millisec/1000 steps\n", static_cast<int>(stopwatch.GetElapsed()));
    SetPendingTimingText(text);
}

// Runs on the worker thread and returns only when a new request arrives or a message to the main
// window fails.
void RunJobFrame(const SRunJobForm& form, void (*primitive)())
{
    RunGuardedJob([&] {
        SetPendingRunText(form.text);
        // A Break pressed once the window shows the target running must reach this run: the old
        // request is dropped before the window is told, not after.
        if (form.timed != TIMED_RUN_KEEP)
            SetBreakRequested(false);
        // If the window cannot be told, the primitive is not run at all and the worker goes to its
        // idle loop.
        if (!SendToMainFrame(UWM_TARGET_RUNNING)) {
            WorkerIdleLoop();
            return;
        }
        StartTrace();
        if (form.timed != TIMED_RUN_KEEP) {
            SetTimedRun(form.timed == TIMED_RUN_SET);
        }
        if (form.fastPolling)
            SetWorkerPollPeriod(kRunPollPeriodMs);
        primitive();
        if (form.resumeOutsideApplication)
            LinuxAwareness().ResumeUnlessInApplication();
        // The trace is stopped and read before the stop is announced, so the reading is over when
        // the window gets that message.
        StopTrace();
        ReadTrace();
        if (!SendToMainFrame(UWM_TARGET_STOPPED)) {
            WorkerIdleLoop();
            return;
        }
        // Undoes the 1 ms polling of the run; the idle target is then queried between polls at the
        // slower pace.
        SetWorkerPollPeriod(kIdlePollPeriodMs);
        while (!WorkerPollForRequest())
            QueryProbeStatus();
    });
}

}  // namespace

void RunJob() { RunJobFrame(kRunForm, &RunFromStop); }
void RunToJob() { RunJobFrame(kRunToForm, &WithAddress<StepToAddress>); }
void CodeStepOverJob() { RunJobFrame(kCodeStepOverForm, &StepOverInstruction); }
void LineStepOverJob() { RunJobFrame(kLineStepOverForm, &StepOverLine); }
void CodeStepInJob() { RunJobFrame(kCodeStepInForm, &StepInstruction); }
void LineStepInJob() { RunJobFrame(kLineStepInForm, &StepIntoLine); }
void LineStepInJobRow1() { RunJobFrame(kLineStepInForm, &StepIntoLineByWord); }
void TimingTestJob() { RunJobFrame(kTimingForm, &TimeRepeatedSteps<StepInstructions>); }
void StepOutJob() { RunJobFrame(kStepOutForm, &StepOutOfFunction); }

void RunJobAlt() { RunJobFrame(kRunForm, &RunFromStopAlt); }
void RunToJobAlt() { RunJobFrame(kRunToForm, &WithAddress<StepToAddressAlt>); }
void CodeStepOverJobAlt() { RunJobFrame(kCodeStepOverForm, &StepOverInstructionAlt); }
void LineStepOverJobAlt() { RunJobFrame(kLineStepOverForm, &StepOverLineAlt); }
void CodeStepInJobAlt() { RunJobFrame(kCodeStepInForm, &StepInstructionAlt); }
void LineStepInJobAlt() { RunJobFrame(kLineStepInForm, &StepIntoLineAlt); }
void TimingTestJobAlt() { RunJobFrame(kTimingForm, &TimeRepeatedSteps<StepInstructionsAlt>); }
void StepOutJobAlt() { RunJobFrame(kStepOutForm, &StepOutOfFunctionAlt); }

// The Linux step-in keeps the primitive and changes the form, while the Linux step-out keeps the
// form and changes the primitive.
void CodeStepInJobLinuxApp() { RunJobFrame(kCodeStepInLinuxAppForm, &StepInstruction); }
void StepOutJobLinuxApp() { RunJobFrame(kStepOutForm, &StepOutOfFunctionLinux); }

// The columns must stay in the order of the RUN_JOB_ slot constants, because SelectRunJobRow
// replaces entries by those indexes. Rows 0 and 2 are equal, row 1 differs only in its line
// step-in, and row 3 holds the Alt jobs.
const WorkerJob RunJobTable[kRunJobRows][kRunJobRowSlots] = {
    {RunJob, RunToJob, CodeStepOverJob, LineStepOverJob, CodeStepInJob, LineStepInJob, TimingTestJob,
     StepOutJob},
    {RunJob, RunToJob, CodeStepOverJob, LineStepOverJob, CodeStepInJob, LineStepInJobRow1, TimingTestJob,
     StepOutJob},
    {RunJob, RunToJob, CodeStepOverJob, LineStepOverJob, CodeStepInJob, LineStepInJob, TimingTestJob,
     StepOutJob},
    {RunJobAlt, RunToJobAlt, CodeStepOverJobAlt, LineStepOverJobAlt, CodeStepInJobAlt, LineStepInJobAlt,
     TimingTestJobAlt, StepOutJobAlt},
};

bool SelectRunJobRow(int row)
{
    // A row outside the table falls back to row 0, so -1 or kRunJobRows never indexes past it.
    const int safeRow = (row >= 0 && row < kRunJobRows) ? row : 0;
    // A local copy, since the Linux replacements below must not alter the constant table.
    WorkerJob jobs[kRunJobRowSlots];
    for (int slot = 0; slot < kRunJobRowSlots; ++slot)
        jobs[slot] = RunJobTable[safeRow][slot];
    const bool linuxMode = LinuxAwareness().IsLinuxModeEnabled();
    if (linuxMode) {
        jobs[RUN_JOB_CODE_STEP_IN] = CodeStepInJobLinuxApp;
        jobs[RUN_JOB_STEP_OUT] = StepOutJobLinuxApp;
    }
    SetActiveRunJobs(jobs);
    return linuxMode;
}
