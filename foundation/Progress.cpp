#include "foundation/Progress.h"

namespace {

class _CMonitorStub final : public IProgressMonitor {
public:
    void Begin(uint32_t) override { }
    void SetPosition(uint32_t) override { }
    void SetStep(uint32_t) override { }
    void SetOffsetPosition(uint32_t) override { }
    void Step() override { }
    bool IsCancelled() override { return false; }
};

_CMonitorStub nullMonitor;

}  // namespace

IProgressMonitor* GetNullProgressMonitor() { return &nullMonitor; }
