#pragma once
#include "Utils/CThreadObject.h"

// A thread that repeats Iterate() while resumed until it is stopped or Iterate() returns false.
// A derived class whose Iterate() uses its own members stops the loop in its destructor.
class CThreadLoop : public CThreadObject {
public:
    CThreadLoop() = default;
    ~CThreadLoop() override;

    // Ends the loop and joins it within timeoutMs (-1: no limit). False on a time-out (the
    // thread stays recorded) or when called from the loop's own thread (a request only).
    virtual bool Stop(int timeoutMs);
    virtual void Pause();
    virtual void Resume();
    bool IsResumed() { return run_.Wait(0); }

protected:
    void Run() override;
    virtual bool Iterate() = 0;
    bool IsStopping() { return stop_.Wait(0); }

    CEvent stop_{true, false};
    CEvent run_{true, true};
};
