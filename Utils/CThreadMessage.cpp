#include "Utils/CThreadMessage.h"

CThreadMessage::~CThreadMessage()
{
    // Unlinked one by one: a long backlog must not recurse through every destructor.
    std::unique_ptr<CThreadMessage> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}
