#pragma once
// The rows of the connection dialog's application list, worked out from the server's state:
// a head per category (character-code order), under it the category's applications by name
// or one "<None>" placeholder; which rows stay choosable while an application is selected; and
// which row carries the progress icon. The dialog copies them into its list widget.
#include <cstdint>
#include <string>
#include <vector>

class ServerAPI;

struct ApplicationRow {
    static constexpr int64_t kPlaceholderData = -1;

    std::wstring text;
    // An application's index in the server's list; 0 for a head, -1 for the placeholder.
    int64_t data = 0;
    // The rows under a head; 0 for an item row (an application or the placeholder).
    int groupSize = 0;
    bool enabled = true;

    bool IsItem() const { return groupSize == 0; }
};

struct ApplicationRowList {
    static constexpr unsigned kNoRow = unsigned(-1);

    std::vector<ApplicationRow> rows;
    // The row of the application the server reports as running, or kNoRow.
    unsigned current = kNoRow;
};

// Case-blind order of application names: the low byte of each character, lowered with the C
// library's tolower; a name that is a prefix of another comes first.
bool ApplicationNameLess(const std::wstring& a, const std::wstring& b);

ApplicationRowList BuildApplicationRows(const ServerAPI& server);

// Follows the server's selection: returns the row to make current (the last enabled item row
// of the selected or the running application, kNoRow without one) and sets which application
// rows can be chosen: all while nothing is selected, otherwise only with `allowReconnect`.
unsigned SyncApplicationRows(std::vector<ApplicationRow>& rows, const ServerAPI& server,
                             bool allowReconnect);

// The row that shows the progress icon: the first enabled item row of the first application
// that has the selected identifier; kNoRow while nothing is selected or no row shows it.
unsigned ProgressIconRow(const std::vector<ApplicationRow>& rows, const ServerAPI& server);

// The frame of the progress icon after `seconds` at `framesPerSecond`, cycling through
// `frameCount` frames (0 without frames).
int ProgressIconFrame(float seconds, float framesPerSecond, int frameCount);
