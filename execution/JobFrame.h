#pragma once
// The error frame of every worker job, and the idle jobs.
//
// A job's body runs inside RunGuardedJob: a CError goes to the job's handler, and so does any
// other exception, as the error it stands for (code 1 for an exhausted heap, code 8 for anything
// else), so that no failure on the worker thread passes unreported or ends the thread.

#include "foundation/Error.h"

#include <functional>

// The error an exception other than CError stands for. Call it inside a catch block only.
CError ErrorOfCurrentException();

// Runs the body; a failure goes to onError.
void RunGuardedJob(const std::function<void()>& body, const std::function<void(const CError&)>& onError);
// The handler of the run, step and idle jobs: code -1 (cancel, or a new job) ends the job quietly;
// any other error is applied to the target state and posted, and the worker idles until its next
// job.
void EndJobWithError(const CError& error);
// RunGuardedJob with EndJobWithError.
void RunGuardedJob(const std::function<void()>& body);

// --- Idle jobs (worker thread) ------------------------------------------------------------------------

// Polls the probe's status of a stopped single-core target until the next job.
void IdlePollJob();
// The dual-core run loop, the idle job of a linked dual-core target.
void DualCoreRunJob();
