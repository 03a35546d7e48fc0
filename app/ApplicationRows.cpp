/*
 * Works out the connection dialog's application rows from the server. BuildApplicationRows stores
 * each application's server index in its row, and the later calls match rows by that index:
 * SyncApplicationRows and ProgressIconRow look up indices by identifier (and process id) on each
 * call. ProgressIconFrame turns elapsed time into an icon frame independently of the rows.
 */
#include "app/ApplicationRows.h"

#include "server/ServerAPI.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

constexpr wchar_t kPlaceholderText[] = L"<None>";

struct ApplicationEntry {
    int64_t index;
    ApplicationInfo info;
};

int LowByteLowered(wchar_t c)
{
    return std::tolower(static_cast<int>(c & 0xFF));
}

// The index of the last application with that identifier and process identifier, or -1.
int64_t FindApplication(const ServerAPI& server, uint32_t id, int32_t pid)
{
    int64_t found = -1;
    ApplicationInfo info;
    for (uint32_t i = 0, n = server.GetApplicationCount(); i < n; ++i) {
        server.GetApplication(i, info);
        // Scanning goes on after a match, so the last matching index wins; the pid is compared as
        // unsigned, so -1 matches 0xFFFFFFFF.
        if (info.id == id && info.pid == static_cast<uint32_t>(pid)) found = i;
    }
    return found;
}

}  // namespace

bool ApplicationNameLess(const std::wstring& a, const std::wstring& b)
{
    const size_t shorter = std::min(a.size(), b.size());
    for (size_t k = 0; k < shorter; ++k) {
        const int ca = LowByteLowered(a[k]);
        const int cb = LowByteLowered(b[k]);
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

ApplicationRowList BuildApplicationRows(const ServerAPI& server)
{
    std::map<std::wstring, std::vector<ApplicationEntry>> categories;
    std::wstring name;
    for (uint32_t i = 0, n = server.GetApplicationCategoryCount(); i < n; ++i) {
        name.clear();
        server.GetApplicationCategory(i, name);
        // Touching every category makes categories without applications still get a head and a
        // placeholder; the map orders heads by character code.
        categories[name];
    }
    for (uint32_t i = 0, n = server.GetApplicationCount(); i < n; ++i) {
        ApplicationEntry entry{i, {}};
        server.GetApplication(i, entry.info);
        name.clear();  // an index past the categories files the application under ""
        server.GetApplicationCategory(entry.info.categoryIndex, name);
        categories[name].push_back(std::move(entry));
    }

    ApplicationRowList list;
    const uint32_t running = server.GetCurrentApplicationId();
    for (auto& [category, entries] : categories) {
        const size_t head = list.rows.size();
        // The head is kept by index, not reference, because later push_backs may reallocate rows;
        // its groupSize is filled in once the entries are counted.
        list.rows.push_back({category, 0, 0, false});
        if (entries.empty()) {
            // The placeholder is built disabled, and SyncApplicationRows never re-enables it.
            list.rows.push_back({kPlaceholderText, ApplicationRow::kPlaceholderData, 0, false});
            list.rows[head].groupSize = 1;
            continue;
        }
        // The sort is not stable, so applications with equal names may come in any order.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return ApplicationNameLess(a.info.name, b.info.name);
        });
        for (const ApplicationEntry& entry : entries) {
            // If several rows carry the running identifier, the last one becomes current.
            if (running != NO_APPLICATION && entry.info.id == running)
                list.current = unsigned(list.rows.size());
            list.rows.push_back({entry.info.name, entry.index, 0, true});
        }
        // A category with three applications gets a head with groupSize 3 followed by three rows.
        list.rows[head].groupSize = int(entries.size());
    }
    return list;
}

unsigned SyncApplicationRows(std::vector<ApplicationRow>& rows, const ServerAPI& server,
                             bool allowReconnect)
{
    const uint32_t selected = server.GetSelectedApplicationId();
    const int64_t selectedIndex =
        FindApplication(server, selected, server.GetSelectedApplicationPid());
    const int64_t runningIndex = FindApplication(server, server.GetCurrentApplicationId(),
                                                 server.GetCurrentApplicationPid());
    const bool choosable = selected == NO_APPLICATION || allowReconnect;
    unsigned current = ApplicationRowList::kNoRow;
    for (unsigned r = 0; r < rows.size(); ++r) {
        ApplicationRow& row = rows[r];
        if (!row.IsItem()) continue;
        // A disabled row can never become current; a row that is not made current gets its
        // choosability instead, and a current row keeps its state.
        if (row.enabled && (row.data == selectedIndex || row.data == runningIndex))
            current = r;
        else if (row.data != ApplicationRow::kPlaceholderData)
            row.enabled = choosable;
    }
    return current;
}

unsigned ProgressIconRow(const std::vector<ApplicationRow>& rows, const ServerAPI& server)
{
    const uint32_t selected = server.GetSelectedApplicationId();
    if (selected == NO_APPLICATION) return ApplicationRowList::kNoRow;
    ApplicationInfo info;
    for (uint32_t i = 0, n = server.GetApplicationCount(); i < n; ++i) {
        server.GetApplication(i, info);
        if (info.id != selected) continue;
        for (unsigned r = 0; r < rows.size(); ++r)
            if (rows[r].IsItem() && rows[r].enabled && rows[r].data == int64_t(i)) return r;
        break;
    }
    return ApplicationRowList::kNoRow;
}

int ProgressIconFrame(float seconds, float framesPerSecond, int frameCount)
{
    // Returning early avoids a modulo by zero.
    if (frameCount <= 0) return 0;
    const float frames = seconds * framesPerSecond;
    // The clock never resets, so the count is taken wide; a non-finite one shows frame 0.
    if (!(frames >= 0 && frames < 9.2e18f)) return 0;
    // With 2.5 seconds at 8 frames per second and 12 frames, 20 % 12 gives frame 8.
    return int(static_cast<int64_t>(frames) % frameCount);
}
