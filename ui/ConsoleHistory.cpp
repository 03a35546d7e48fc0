/*
 * Keeps commands in a bounded deque, trimming the oldest on overflow.
 */
#include "ui/ConsoleHistory.h"

namespace UI {

void ConsoleHistoryDefault::Add(const std::wstring& command)
{
    entries_.push_back(command);
    if (entries_.size() > maximum_) entries_.pop_front();
}

}  // namespace UI
