#pragma once
#include "ServerAPI/IMessageLogger.h"

#include <string>

// Takes the CSV exporter's reports in the console client. An error (a write that failed, say on
// a full disk) is kept for the main loop, which ends the run with it: rows must not go missing
// silently. The exporter's other reports are not shown.
class ExportFailureLogger final : public IMessageLogger {
public:
    void Log(const std::wstring& text, int level) override;

    // The first error reported, or "" while there is none.
    const std::wstring& GetFailure() const { return failure_; }

private:
    std::wstring failure_;
};
