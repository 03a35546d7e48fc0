/*
 * Keeps the first error-level report as the failure; drops everything else.
 */
#include "console/ExportFailureLogger.h"

namespace {

constexpr int kErrorLevel = 3;

}  // namespace

void ExportFailureLogger::Log(const std::wstring& text, int level)
{
    if (level == kErrorLevel && failure_.empty()) failure_ = text;
}
