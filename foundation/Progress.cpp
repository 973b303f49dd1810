#include "foundation/Progress.h"

namespace {

// Nobody cancels it.
CSilentProgressMonitor nullMonitor;

}  // namespace

IProgressMonitor* GetNullProgressMonitor() { return &nullMonitor; }
