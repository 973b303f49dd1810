#pragma once
// The hardware break channels and the soft breaks as the run-control engine arms, disarms and
// asks them.

#include "execution/RunControl.h"

IRunBreaks& BreakModulesForRunControl();
