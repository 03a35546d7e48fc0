#pragma once
// The root widget of the program's window. For now a plain container that keeps what the
// application object hands it (the first charts, the console switch, the automatic choice of
// the system view, status messages and the update notice); the main window's screens build on
// it.
#include "app/ChartList.h"
#include "ui/Container.h"

#include <string>
#include <utility>
#include <vector>

class Desktop : public UI::Container {
public:
    struct Message {
        std::wstring text;
        int level;
    };
    struct UpdateNotice {
        bool shown = false;
        std::string version;
        std::string location;
    };

    static UI::Handle<Desktop> Create(const UI::AllocationInfo& alloc);
    explicit Desktop(const UI::AllocationInfo& alloc) : UI::Container(alloc) {}

    // The charts of the column; replaces every chart.
    void RestoreCharts(const ChartList& charts) { charts_ = charts; }
    // Stores the open charts under the current target kind.
    void SaveCharts() { ++chartSaves_; }
    // From now on the "System View" application is chosen whenever the list arrives.
    void SetAutoSelectSystemView() { autoSelectSystemView_ = true; }
    void EnableConsole(bool on) { consoleEnabled_ = on; }
    // A status-bar message (level as IMessageLogger).
    void Log(const std::wstring& text, int level) { messages_.push_back({text, level}); }
    // The connection screen's new-version link.
    void ShowUpdateNotice(const std::string& version, const std::string& location)
    {
        updateNotice_ = {true, version, location};
    }
    void HideUpdateNotice() { updateNotice_ = UpdateNotice(); }

    const ChartList& GetCharts() const { return charts_; }
    int GetChartSaveCount() const { return chartSaves_; }
    bool IsAutoSelectSystemView() const { return autoSelectSystemView_; }
    bool IsConsoleEnabled() const { return consoleEnabled_; }
    const std::vector<Message>& GetMessages() const { return messages_; }
    const UpdateNotice& GetUpdateNotice() const { return updateNotice_; }

private:
    ChartList charts_;
    std::vector<Message> messages_;
    UpdateNotice updateNotice_;
    int chartSaves_ = 0;
    bool autoSelectSystemView_ = false;
    bool consoleEnabled_ = false;
};
