/*
 * Runs Iterate on the object's thread, gated by two manual-reset events: run_ pauses the loop and
 * stop_ ends it.
 */
#include "Utils/CThreadLoop.h"

namespace {
constexpr int kDestroyWaitMs = 10000;
}

CThreadLoop::~CThreadLoop()
{
    stop_.Set();
    // Setting run_ as well wakes a paused loop so that it sees the stop.
    run_.Set();
    // A thread that has not finished within 10 s is left unjoined.
    if (HasThread() && !IsOwnThread() && finished_.Wait(kDestroyWaitMs)) Join();
}

void CThreadLoop::Run()
{
    SetThreadName("CThreadLoop");
    bool more = true;
    while (!stop_.Wait(0) && more) {
        run_.Wait(-1);
        if (stop_.Wait(0)) break;
        more = Iterate();
    }
}

bool CThreadLoop::Stop(int timeoutMs)
{
    stop_.Set();
    Resume();  // a paused loop wakes and sees the stop
    if (!HasThread()) return true;
    if (IsOwnThread()) return false;
    if (timeoutMs != -1 && !finished_.Wait(timeoutMs)) return false;
    Join();
    return true;
}

void CThreadLoop::Pause()
{
    run_.Reset();
}

void CThreadLoop::Resume()
{
    run_.Set();
}
