#pragma once
// The arithmetic of the progress bar behind the progress dialog: however many positions a job
// reports, the bar is redrawn at most about 1024 times per run. The toolkit's bar derives from it
// and draws what ShowRange and ShowPosition ask for; the cancel flag is the derived class's.
//
// Every operation runs on the worker thread that runs the job.

#include "foundation/Progress.h"

#include <cstdint>

class CProgressSteps : public IProgressMonitor {
public:
    // Redraws per run: the position is shown again once it has moved by 1/kProgressSteps of the
    // range.
    static constexpr uint32_t kProgressSteps = 1024;

    void Begin(uint32_t total) override;
    void SetPosition(uint32_t position) override;
    void SetStep(uint32_t step) override;
    void SetOffsetPosition(uint32_t offset) override;
    void Step() override;

    uint32_t GetRange() const { return m_range; }

protected:
    // The bar's range becomes 0..total (total as the job gave it, 0 included), position 0.
    virtual void ShowRange(uint32_t total) = 0;
    virtual void ShowPosition(uint32_t position) = 0;

private:
    uint32_t m_stepIndex = 0;
    uint32_t m_range = 1;
    uint32_t m_nextRedraw = 0;
    uint32_t m_base = 0;
    uint32_t m_step = 0;
};
