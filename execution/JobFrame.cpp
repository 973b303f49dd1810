/*
 * Turns exceptions raised on the worker thread into CError values and passes them to one handler;
 * the idle jobs run their polling and dual-core loops inside that frame.
 */
#include "execution/JobFrame.h"

#include "execution/Neighbours.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "probe/Link.h"
#include "shell/core/FrameFacade.h"

#include <exception>
#include <new>

namespace {

constexpr int kIdlePollPeriodMs = 100;

}  // namespace

CError ErrorOfCurrentException()
{
    try {
        // Rethrows the exception being handled so that the typed handlers below can sort it; with
        // none in flight, a bare throw ends in std::terminate.
        throw;
    } catch (const CError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return CError(ERR_MEMORY_EMPTY);
    } catch (...) {
        return CError(ERR_NOT_SUPPORTED);
    }
}

void RunGuardedJob(const std::function<void()>& body, const std::function<void(const CError&)>& onError)
{
    try {
        body();
    } catch (const CError& error) {
        onError(error);
    } catch (...) {
        onError(ErrorOfCurrentException());
    }
}

void EndJobWithError(const CError& error)
{
    // A cancelled job returns at once, without entering the idle loop, and leaves the target state
    // as it was.
    if (error.GetCode() == ERR_CANCELLED)
        return;
    ApplyErrorToTargetState(error);
    PostError(error);
    WorkerIdleLoop();
}

void RunGuardedJob(const std::function<void()>& body) { RunGuardedJob(body, &EndJobWithError); }

void IdlePollJob()
{
    SetWorkerPollPeriod(kIdlePollPeriodMs);
    RunGuardedJob([] {
        while (!WorkerPollForRequest())
            QueryProbeStatus();
    });
}

void DualCoreRunJob()
{
    RunGuardedJob([] {
        if (!DualCoreLoop().RunStateMachine())
            WorkerIdleLoop();
    });
}
