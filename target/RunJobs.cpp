#include "target/RunJobs.h"

// The run and step jobs drive the run-control engine; until the engine is wired in, each job
// ends at once and leaves the worker to its idle loop.

void RunJob() {}
void RunToJob() {}
void CodeStepOverJob() {}
void LineStepOverJob() {}
void CodeStepInJob() {}
void LineStepInJob() {}
void LineStepInJobRow1() {}
void TimingTestJob() {}
void StepOutJob() {}

void RunJobAlt() {}
void RunToJobAlt() {}
void CodeStepOverJobAlt() {}
void LineStepOverJobAlt() {}
void CodeStepInJobAlt() {}
void LineStepInJobAlt() {}
void TimingTestJobAlt() {}
void StepOutJobAlt() {}

void CodeStepInJobLinuxApp() {}
void StepOutJobLinuxApp() {}
