#pragma once
#include "Utils/CEvent.h"

#include <memory>

// A message of a CThreadMessageQueue; each queued message owns the one behind it.
class CThreadMessage {
public:
    CThreadMessage() = default;
    virtual ~CThreadMessage();
    CThreadMessage(const CThreadMessage&) = delete;
    CThreadMessage& operator=(const CThreadMessage&) = delete;

    std::unique_ptr<CThreadMessage> next;
    CEvent* completion = nullptr;  // not owned; set by the loop once the message is processed
};
