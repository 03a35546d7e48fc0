#pragma once
#include "ServerAPI/IMessageLogger.h"

#include <string>

// Takes the reports of work whose failure ends the console client's run: the CSV export (a write
// that failed, say on a full disk: rows must not go missing silently) and the frame capture the
// user asked for with -c. An error is kept for the main loop, which ends the run with it; the
// other reports are not shown.
class FailureLogger final : public IMessageLogger {
public:
    void Log(const std::wstring& text, int level) override;

    // The first error reported, or "" while there is none.
    const std::wstring& GetFailure() const { return failure_; }

private:
    std::wstring failure_;
};
