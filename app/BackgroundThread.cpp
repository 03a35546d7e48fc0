#include "app/BackgroundThread.h"

BackgroundThread::BackgroundThread(std::string name, std::function<void()> body)
    : name_(std::move(name)),
      body_(std::move(body))
{
    Start();
}

BackgroundThread::~BackgroundThread()
{
    Finish(-1);
}

bool BackgroundThread::Finish(int timeoutMs)
{
    const bool ended = WaitFinished(timeoutMs);
    Join();
    return ended;
}

void BackgroundThread::Run()
{
    SetThreadName(name_.c_str());
    body_();
}
