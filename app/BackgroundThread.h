#pragma once
// A thread of the application object that runs one function once. Its owner finishes it
// before anything the function uses is destroyed.
#include "Utils/CThreadObject.h"

#include <functional>
#include <string>

class BackgroundThread final : public CThreadObject {
public:
    // Starts at once. The body must not throw.
    BackgroundThread(std::string name, std::function<void()> body);
    // Finishes the thread without a limit.
    ~BackgroundThread() override;

    // Waits at most timeoutMs for the body to end, then joins it in any case: a body that
    // outlives the wait is still waited for, since what it uses is about to go. False when the
    // wait ran out.
    bool Finish(int timeoutMs);

private:
    void Run() override;

    const std::string name_;
    std::function<void()> body_;
};
