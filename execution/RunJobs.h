#pragma once
// The run and step jobs of the worker thread, one per run variant. Each job belongs to a row of
// the run job table; the CPU definition chooses the row.

#include "execution/TargetState.h"

// The jobs of each run variant row.
extern const WorkerJob RunJobTable[kRunJobRows][kRunJobRowSlots];

// Makes a row's jobs the active run jobs (Linux mode replaces the step-in and step-out jobs) and
// re-derives the current step jobs from the step mode; returns the Linux setting.
bool SelectRunJobRow(int row);

void RunJob();
void RunToJob();
void CodeStepOverJob();
void LineStepOverJob();
void CodeStepInJob();
void LineStepInJob();
void LineStepInJobRow1();
void TimingTestJob();
void StepOutJob();

void RunJobAlt();
void RunToJobAlt();
void CodeStepOverJobAlt();
void LineStepOverJobAlt();
void CodeStepInJobAlt();
void LineStepInJobAlt();
void TimingTestJobAlt();
void StepOutJobAlt();

// Linux application mode replaces the step-in and step-out jobs.
void CodeStepInJobLinuxApp();
void StepOutJobLinuxApp();
