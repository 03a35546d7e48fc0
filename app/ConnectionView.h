#pragma once
// What the connection dialog shows for a connection state: the button of each address row
// (row 0 the typed address, then the Android devices), what the typed-address button does,
// and which controls take input. A table over the state, worked out without widgets.
#include "ServerAPI/ServerTypes.h"

#include <string>
#include <vector>

struct ConnectionView {
    enum class Button { kHidden, kConnect, kStop };
    // What a click on row 0's button runs.
    enum class Action { kConnect, kDisconnect };

    std::vector<Button> rowButtons;
    Action typedAction = Action::kConnect;
    // Row 0's button: off only while disconnected without text, so that a stop button is
    // always clickable, also for a connection started elsewhere with the edit empty.
    bool typedEnabled = true;
    bool returnEnabled = false;  // the header's return button; its click disconnects
    bool editEnabled = false;
    bool listEnabled = false;

    // rowAddresses: the full text of each row's address (row 0's is empty); connecting: the
    // full text of the address being connected to; hasText: the address edit holds text.
    static ConnectionView For(ConnectionState state, bool hasText,
                              const std::vector<std::wstring>& rowAddresses,
                              const std::wstring& connecting);
};
