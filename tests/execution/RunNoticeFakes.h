#pragma once
// The run-control engine's notices for its tests: an engine error fails the test, everything else
// keeps the engine's defaults unless a test overrides it.

#include "execution/RunControl.h"

#include <gtest/gtest.h>

class CFailOnEngineError : public IRunNotices {
public:
    void ReportEngineError(EError code, uint32_t detail) override
    {
        ADD_FAILURE() << "engine error " << code << " detail " << detail;
    }
};
