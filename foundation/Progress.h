#pragma once
// How long operations report progress and learn of a cancel request.

#include <atomic>
#include <cstdint>

class IProgressMonitor {
public:
    virtual ~IProgressMonitor() = default;
    // Starts a run: position 0, range 0..total (a total of 0 counts as 1), running base 0.
    virtual void Begin(uint32_t total) = 0;
    virtual void SetPosition(uint32_t position) = 0;
    // The amount Step adds to the running base.
    virtual void SetStep(uint32_t step) = 0;
    // Shows base + offset.
    virtual void SetOffsetPosition(uint32_t offset) = 0;
    // base += step, then shows base.
    virtual void Step() = 0;
    // True once the user asked to cancel; stays true for the rest of the run.
    virtual bool IsCancelled() = 0;
};

// A monitor that shows nothing; it cancels once Cancel has been called, from any thread.
class CSilentProgressMonitor : public IProgressMonitor {
public:
    void Begin(uint32_t) override { }
    void SetPosition(uint32_t) override { }
    void SetStep(uint32_t) override { }
    void SetOffsetPosition(uint32_t) override { }
    void Step() override { }
    bool IsCancelled() override { return cancelled.load(std::memory_order_relaxed); }
    void Cancel() { cancelled.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled{false};
};

// The monitor that shows nothing and never cancels; never null, never to be deleted.
IProgressMonitor* GetNullProgressMonitor();
