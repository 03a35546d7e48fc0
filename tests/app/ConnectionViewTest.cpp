/*
 * Checks ConnectionView::For, which turns the connection state, whether the address edit holds
 * text, the list of row addresses and the address being connected to into the connection screen's
 * row buttons and enabled flags. Each case gives the expected buttons as one letter per row, the
 * typed button's action and the flags for the typed button, return, the edit and the list.
 */
#include "app/ConnectionView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Button = ConnectionView::Button;
using Action = ConnectionView::Action;

// Row buttons as letters: '-' hidden, 'c' connect, 's' stop.
std::string Buttons(const ConnectionView& view)
{
    // Builds one letter per row in row order, so "s--" means row 0 shows stop and the other two
    // rows are hidden.
    std::string out;
    for (Button b : view.rowButtons)
        out += b == Button::kHidden ? '-' : b == Button::kConnect ? 'c' : 's';
    return out;
}

TEST(ConnectionViewTest, ControlsFollowTheConnectionState)
{
    // Row 0 carries an empty address in both lists; the later rows are device addresses.
    const std::vector<std::wstring> typedOnly = {L""};
    const std::vector<std::wstring> twoDevices = {L"", L"android://A1", L"android://B2"};
    struct Case {
        const char* name;
        ConnectionState state;
        bool hasText;
        // A reference into the two vectors above, which outlive the cases array.
        const std::vector<std::wstring>& rows;
        std::wstring connecting;
        std::string buttons;
        Action typedAction;
        bool typedEnabled, returnEnabled, editEnabled, listEnabled;
    };
    // While connecting, only the row whose address equals the connecting text shows stop. When no
    // device row matches, including an empty connecting text, row 0 shows it. The typed action
    // becomes disconnect only in the cases where row 0 holds the stop, and the typed button stays
    // enabled while connecting even with the edit empty. Once connected every row button is
    // hidden, and return and the list are the enabled controls.
    const Case cases[] = {
        {"disconnected with text", CONNECTION_DISCONNECTED, true, twoDevices, L"", "ccc",
         Action::kConnect, true, false, true, false},
        {"disconnected, edit empty", CONNECTION_DISCONNECTED, false, twoDevices, L"", "ccc",
         Action::kConnect, false, false, true, false},
        {"connecting to a typed address", CONNECTION_CONNECTING, true, twoDevices, L"host:4000",
         "s--", Action::kDisconnect, true, false, false, false},
        {"connecting to the second device", CONNECTION_CONNECTING, true, twoDevices,
         L"android://B2", "--s", Action::kConnect, true, false, false, false},
        // Started from the command line with the edit empty: the stop button still works.
        {"connecting with the edit empty", CONNECTION_CONNECTING, false, typedOnly, L"host", "s",
         Action::kDisconnect, true, false, false, false},
        // Row 0's empty address is no match for an empty target text.
        {"connecting to an empty address", CONNECTION_CONNECTING, true, twoDevices, L"", "s--",
         Action::kDisconnect, true, false, false, false},
        {"connected", CONNECTION_CONNECTED, true, twoDevices, L"", "---", Action::kConnect, true,
         true, false, true},
    };
    for (const Case& c : cases) {
        const ConnectionView view = ConnectionView::For(c.state, c.hasText, c.rows, c.connecting);
        EXPECT_EQ(Buttons(view), c.buttons) << c.name;
        EXPECT_EQ(view.typedAction, c.typedAction) << c.name;
        EXPECT_EQ(view.typedEnabled, c.typedEnabled) << c.name;
        EXPECT_EQ(view.returnEnabled, c.returnEnabled) << c.name;
        EXPECT_EQ(view.editEnabled, c.editEnabled) << c.name;
        EXPECT_EQ(view.listEnabled, c.listEnabled) << c.name;
    }
}

}  // namespace
