#pragma once
#include "Utils/CThreadLoop.h"
#include "Utils/CThreadMessageQueue.h"

#include <memory>

// A loop that processes the messages posted to its queue, in posting order.
class CThreadMessageLoop : public CThreadLoop {
public:
    CThreadMessageLoop() = default;
    ~CThreadMessageLoop() override;

    void PostMessage(std::unique_ptr<CThreadMessage> message);
    bool Stop(int timeoutMs) override;

protected:
    bool Iterate() override;
    // May take the message over by moving it out. False asks the loop to stop.
    virtual bool ProcessMessage(std::unique_ptr<CThreadMessage>& message) = 0;
    // True keeps the loop polling its queue instead of blocking on it.
    virtual bool KeepProcessing() { return false; }

    CThreadMessageQueue queue_;

private:
    void Process(std::unique_ptr<CThreadMessage> message);

    bool named_ = false;  // the loop's own thread only
};
