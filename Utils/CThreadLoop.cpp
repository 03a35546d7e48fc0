#include "Utils/CThreadLoop.h"

namespace {
constexpr int kDestroyWaitMs = 10000;
}

CThreadLoop::~CThreadLoop()
{
    m_stop.Set();
    m_run.Set();
    if (HasThread() && !IsOwnThread() && m_finished.Wait(kDestroyWaitMs)) Join();
}

void CThreadLoop::Run()
{
    SetThreadName("CThreadLoop");
    bool more = true;
    while (!m_stop.Wait(0) && more) {
        m_run.Wait(-1);
        if (m_stop.Wait(0)) break;
        more = Iterate();
    }
}

bool CThreadLoop::Stop(int timeoutMs)
{
    m_stop.Set();
    Resume();  // a paused loop wakes and sees the stop
    if (!HasThread()) return true;
    if (IsOwnThread()) return false;
    if (timeoutMs != -1 && !m_finished.Wait(timeoutMs)) return false;
    Join();
    return true;
}

void CThreadLoop::Pause()
{
    m_run.Reset();
}

void CThreadLoop::Resume()
{
    m_run.Set();
}
