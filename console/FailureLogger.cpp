/*
 * Keeps the first MessageLevel::kError text as the failure; later reports are dropped.
 */
#include "console/FailureLogger.h"

void FailureLogger::Log(const std::wstring& text, int level)
{
    if (level == MessageLevel::kError && failure_.empty()) failure_ = text;
}
