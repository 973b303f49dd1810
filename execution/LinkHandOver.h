#pragma once
// The probe link handed over from a relink to the job after it, for the execution folder only.

// The link taken from the worker while the target is linked anew (after System Setup, or after
// another program used the probe), and handed over once that is done: to the idle job of the new
// link, to the idle loop when the link failed, or back to the parked job when nothing changed.
// Every path of the relink ends in one of the three; a scope left by an exception that none ended
// sends the worker to its idle loop, as a failed link does.
class CLinkHandOver {
public:
    CLinkHandOver();
    ~CLinkHandOver();
    CLinkHandOver(const CLinkHandOver&) = delete;
    CLinkHandOver& operator=(const CLinkHandOver&) = delete;

    // The target is linked: the worker goes on with the idle job for the core count.
    void ToIdleJob();
    // The link failed: the worker goes to its idle loop, which leaves the probe alone.
    void ToIdleLoop();
    // Nothing changed: the worker goes on with the job it was parked in.
    void GiveBack();

private:
    bool m_open = true;
};
