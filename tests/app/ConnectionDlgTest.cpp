// The connection dialog against the headless UI kit, a connection manager over fake schemes, a
// server model over a recording server and the fake device manager. The dialog is 1000 by 700
// pixels; slide_time is 0.5 s so that a slide takes two ticks of 0.25 s.
#include "app/ConnectionDlg.h"

#include "config/MessageCatalogue.h"
#include "server/ConnectionManager.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/Contrast.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeAdbEnvironment.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/FakeScheme.h"
#include "tests/support/LuaScriptHost.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"
#include "ui/Edit.h"
#include "ui/ImageButton.h"
#include "ui/KeyCodes.h"
#include "ui/Text.h"
#include "ui/TextButton.h"
#include "views/StatusBar.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The dialog's fixed size. The layout checks measure margins against it: the version text's right
// edge plus 5 must equal kWidth, and its bottom edge plus 3 must equal kHeight.
constexpr float kWidth = 1000;
constexpr float kHeight = 700;
// The fixture holds slide_time at this value. Ticking by kSlideTime / 2 stops halfway through a
// slide, and ticking by kSlideTime finishes one.
constexpr float kSlideTime = 0.5f;

// One application as the tests write it. List turns each into an ApplicationInfo: id, pid, name,
// an empty string, the category as an index into the categories vector, and null. So Chess with
// category 1 under {apps, Games} lands under Games.
struct App {
    const wchar_t* name;
    uint32_t category;
    uint32_t id;
    uint32_t pid;
};

// Every fake and widget is a fixture member. Members are destroyed in reverse order of
// declaration, so the dialog and the status bar go before the API, the connection manager and the
// UI context they were created against.
class ConnectionDlgTest : public testing::Test {
public:  // the steps of a table act on the fixture
    ConnectionDlgTest()
    {
        connection.RegisterScheme(L"", &tcp);
        connection.RegisterScheme(L"tcp", &tcp);
        connection.RegisterScheme(L"android", &android);
        // The status bar is created before the dialog because Make passes it in. SetNextLogger
        // forwards its entries to the RecordingLogger, whose Take returns them as "level:text": 3
        // for the errors here and 0 for the waiting notice.
        statusBar = StatusBar::Create({&ui.Context()}, &api, nullptr, nullptr);
        statusBar->SetNextLogger(&status);
        // The fixture builds one dialog here. A test that changes a setting the dialog reads when
        // it is created, such as last_server_addr, calls Make again to get a fresh dialog.
        Make();
    }

    // Each call creates a new dialog against the same API, connection manager and status bar, and
    // gives it the fixed test size the layout checks rely on.
    void Make()
    {
        dlg = ConnectionDlg::Create({&ui.Context()}, &api, &connection, statusBar.Get());
        dlg->SetSize(kWidth, kHeight);
    }
    // Ticking the window manager advances every window, which drives both the slide and the
    // progress icon's animation.
    void Tick(float seconds) { ui.Context().GetWindowManager().Tick(seconds); }
    // Sends a key through the window manager, so it reaches whichever window holds the focus,
    // unlike dlg->OnKeyDown, which goes straight to the dialog. Returns whether the key was
    // handled.
    bool Key(int code, int kind = UI::kKeyEventDown)
    {
        return ui.Context().GetWindowManager().OnKey(code, 0, kind);
    }
    void Type(const std::wstring& text)
    {
        // Each character is sent as its own char event to the focused window, so the edit sees
        // real keystrokes and the connect button follows its text.
        for (wchar_t c : text) Key(int(c), UI::kKeyEventChar);
    }
    // Sets the text directly, without keystrokes or the focus. Connect reads the edit when it
    // runs, so the text only has to be in place before that.
    void SetAddress(const std::wstring& text) { dlg->GetAddressEdit()->SetText(text); }

    // Connects through the dialog's typed address and plays the scheme's success.
    void ConnectTo(const std::wstring& text)
    {
        SetAddress(text);
        dlg->Connect();
        // The fake scheme reports connected only when told to; without this line the dialog stays
        // in its connecting state with the stop button.
        tcp.SetState(CONNECTION_CONNECTED);
    }
    // The measurement server attached with its application list.
    void Attach(const std::vector<std::wstring>& categories, const std::vector<App>& apps)
    {
        // Attaching a server is what starts the list sliding open. The applications are listed
        // right away, before any tick.
        api.SetServer(&wire);
        List(categories, apps);
    }
    void List(const std::vector<std::wstring>& categories, const std::vector<App>& apps)
    {
        std::vector<ApplicationInfo> infos;
        for (const App& a : apps) infos.push_back({a.id, a.pid, a.name, "", a.category, nullptr});
        api.OnApplications(infos, categories);
    }
    // Connects, attaches the two-application server and ticks a full slide. ASSERT inside a helper
    // returns only from the helper, so a caller goes on after a failure and its own expectations
    // fail as well.
    void OpenList()
    {
        ConnectTo(L"10.0.0.7");
        Attach({L"Games"}, {{L"Racer", 0, 1, 100}, {L"Arena", 0, 2, 200}});
        Tick(kSlideTime);
        ASSERT_EQ(dlg->GetSlide().GetState(), ConnectionSlide::kOpen);
    }

    // The address rows' buttons: "-" hidden, "connect" or "stop", " off" when disabled.
    std::string Buttons() const
    {
        std::string out;
        // Rows come in the dialog's order: the typed-address row first, then one row per device.
        // Each row is reduced to one token, and the tokens are joined by " | ".
        for (const ConnectionDlg::AddressRow& row : dlg->GetAddressRows()) {
            if (!out.empty()) out += " | ";
            const UI::ImageButton& b = *row.button;
            if (!b.IsVisible()) {
                out += "-";
                continue;
            }
            // The button's state is read from its background sprite, compared by atlas index. A
            // sprite that is neither stop nor connect gives "?", which no expected string
            // contains, so an unexpected sprite fails the comparison.
            const int sprite = b.GetSprite(UI::Window::kBackgroundLayer);
            out += sprite == Sprite("orv/button/stop")      ? "stop"
                   : sprite == Sprite("orv/button/connect") ? "connect"
                                                            : "?";
            // Only a visible button can get " off", because a hidden one has already continued
            // with "-".
            if (!b.IsEnabled()) out += " off";
        }
        return out;
    }
    // The list's rows: "[head n]", "name #data", " off" when disabled, "*" before the current.
    std::string Rows() const
    {
        // Column 0 holds the text. A row with a non-zero group size is a category header and is
        // written "[name size]". Any other row is written "name #data", where the data is the
        // application's index in the list given, or -1 for the placeholder.
        ConnectionDlg::ApplicationList& list = *dlg->GetApplicationList();
        std::string out;
        for (unsigned r = 0; r < list.GetRowCount(); ++r) {
            const std::wstring text = list.GetCellText(r, 0);
            if (r > 0) out += " | ";
            // The "*" goes before the row's text, so the current row reads "*Racer #0". When no
            // row is current, no index matches.
            if (r == list.GetCurrentRow()) out += "*";
            // Each wide character is converted to char by building a std::string from the
            // wstring's iterators. The names used here are all ASCII, so they read unchanged.
            out += list.GetGroupSize(r) == 0 ? std::string(text.begin(), text.end()) + " #" +
                                                   std::to_string(list.GetRowData(r))
                                             : "[" + std::string(text.begin(), text.end()) + " " +
                                                   std::to_string(list.GetGroupSize(r)) + "]";
            if (!list.IsRowEnabled(r)) out += " off";
        }
        return out;
    }
    std::vector<std::wstring> Serials() const
    {
        std::vector<std::wstring> serials;
        const auto& rows = dlg->GetAddressRows();
        // Starts at 1 to skip the typed-address row, leaving the device rows' hosts, which are the
        // serials, in row order.
        for (size_t i = 1; i < rows.size(); ++i) serials.push_back(rows[i].address.host);
        return serials;
    }
    std::vector<float> RowTops() const
    {
        std::vector<float> tops;
        // Uses each row background's outer y. With one device the closed dialog gives {0, 67}, and
        // opening the list moves every row to -62.
        for (const ConnectionDlg::AddressRow& row : dlg->GetAddressRows())
            tops.push_back(row.background->GetOuterPosition().y);
        return tops;
    }
    int Sprite(const char* name) const
    {
        // Find is reached through the non-const context, while this helper is const; the
        // const_cast only lets the const Buttons look up sprite indices.
        return const_cast<test::UiTestContext&>(ui).Atlas().Find(name);
    }
    // Read from the catalogue at run time, so the expectations use whatever text it holds rather
    // than a copy.
    static std::wstring InvalidAddressText() { return g_strOrv.address.invalid_format->GetValue(); }

    test::UiTestContext ui;
    // Each ScopedSetting holds its value for the fixture's life and restores the old one on
    // destruction. A test's local ScopedSetting on the same setting is destroyed first, so it is
    // undone before these are.
    ScopedSetting slideTime{TheAppConfig.slide_time, kSlideTime};
    // An empty last address makes the dialog start with an empty edit and a disabled connect
    // button.
    ScopedSetting lastAddress{TheAppConfig.connect_ui.last_server_addr, L""};
    // With reconnect off, choosing an application disables the other application rows.
    ScopedSetting reconnect{TheAppConfig.connect_ui.enable_application_reconnect, false};
    std::vector<std::string> calls;
    test::FakeScheme tcp{"tcp", &calls};
    test::FakeScheme android{"android", &calls};
    ConnectionManager connection;
    RecordingServer wire;
    ServerAPI api{0xFFFFFFFF};
    RecordingLogger status;
    UI::Handle<StatusBar> statusBar;
    // Declared last, so the dialog is destroyed before everything it was given.
    UI::Handle<ConnectionDlg> dlg;
};

// ---- construction --------------------------------------------------------------------------

TEST_F(ConnectionDlgTest, BuildsItsWidgetsInPaintOrder)
{
    // The dialog's direct children, first sibling to last. The later parent checks place the
    // return button inside the header and the list inside the application panel instead of among
    // these.
    const UI::Container* expected[] = {dlg->GetApplicationPanel(), dlg->GetVersionText(),
                                       dlg->GetUpdateLink(),       dlg->GetHeader(),
                                       dlg->GetMonitorEdit(),      dlg->GetMonitorLabel(),
                                       dlg->GetConnectionText()};
    const UI::Container* child = dlg->GetFirstChild();
    for (const UI::Container* c : expected) {
        EXPECT_EQ(child, c);
        // Stepping stops at null, so a shorter chain reports each missing widget as a failed
        // expectation instead of dereferencing null.
        child = child ? child->GetNextSibling() : nullptr;
    }
    // Nothing follows the seventh child, so the dialog has no other direct children.
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(dlg->GetReturnButton()->GetParent(), dlg->GetHeader());
    EXPECT_EQ(dlg->GetApplicationList()->GetParent(), dlg->GetApplicationPanel());
    ASSERT_EQ(dlg->GetAddressRows().size(), 1u);
    // With no device manager only the typed row exists, and its button is the connect button.
    EXPECT_EQ(dlg->GetAddressRows()[0].button.Get(), dlg->GetConnectButton());
    EXPECT_EQ(dlg->GetAddressEdit()->GetParent(), dlg->GetAddressRows()[0].background.Get());

    EXPECT_EQ(dlg->GetSprite(UI::Window::kBackgroundLayer), Sprite("orv/connection_dlg"));
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix, leaving the build number
    // after it free.
    EXPECT_EQ(dlg->GetVersionText()->GetText().rfind(L"Orvella 2020 R1 (20.1.", 0), 0u);
    EXPECT_FALSE(dlg->GetUpdateLink()->IsVisible());
    EXPECT_FALSE(dlg->GetApplicationList()->IsVisible());
    EXPECT_FALSE(dlg->GetMonitorEdit()->IsVisible());
    EXPECT_FALSE(dlg->GetMonitorLabel()->IsVisible());
    EXPECT_FALSE(dlg->GetConnectionText()->IsVisible());
    EXPECT_EQ(dlg->GetAddressEdit()->GetTag(), L"Enter IP address");
    // The address edit has the focus right after creation, so typing needs no click first.
    EXPECT_EQ(ui.Context().GetWindowManager().GetFocus(), dlg->GetAddressEdit());
    EXPECT_EQ(Buttons(), "connect off");
    EXPECT_FALSE(dlg->GetReturnButton()->IsEnabled());
}

TEST_F(ConnectionDlgTest, TheAddressEditStartsWithTheLastServerAddressSelected)
{
    // This local setting overrides the fixture's empty value until the test ends. Make is needed
    // because the dialog reads the setting only when it is created.
    ScopedSetting last(TheAppConfig.connect_ui.last_server_addr, L"10.0.0.7:27000");
    Make();
    UI::Edit& edit = *dlg->GetAddressEdit();
    EXPECT_EQ(edit.GetText(), L"10.0.0.7:27000");
    // Anchor 0 with the caret at the end means the whole remembered address is selected, so typing
    // replaces it.
    EXPECT_EQ(edit.GetAnchor(), 0);
    EXPECT_EQ(edit.GetCaret(), edit.GetTextLength());
    EXPECT_EQ(Buttons(), "connect");
}

TEST_F(ConnectionDlgTest, NeedsAServerAConnectionAndAStatusBar)
{
    const UI::AllocationInfo alloc{&ui.Context()};
    // Each of the three pointers is checked at creation; a null one throws std::invalid_argument
    // instead of yielding a dialog.
    EXPECT_THROW(ConnectionDlg::Create(alloc, nullptr, &connection, statusBar.Get()),
                 std::invalid_argument);
    EXPECT_THROW(ConnectionDlg::Create(alloc, &api, nullptr, statusBar.Get()),
                 std::invalid_argument);
    EXPECT_THROW(ConnectionDlg::Create(alloc, &api, &connection, nullptr), std::invalid_argument);
}

// ---- the typed address ---------------------------------------------------------------------

TEST_F(ConnectionDlgTest, ConnectingTheTypedAddress)
{
    // The host passes on as typed. "<This Machine>" alone becomes localhost, but with a leading
    // space it goes to tcp unchanged. A scheme prefix picks the fake, a path after the port is
    // dropped, and the empty text calls nothing and reports nothing.
    const struct Case {
        const wchar_t* text;
        const char* call;     // what the schemes were asked, "" for nothing
        std::wstring status;  // the dialog's error entry, "" for none
    } cases[] = {
        {L"", "", L""},
        {L"<This Machine>", "tcp connect localhost", L""},
        {L"10.0.0.7", "tcp connect 10.0.0.7", L""},
        {L"10.0.0.7:27000", "tcp connect 10.0.0.7:27000", L""},
        {L"tcp://Host.example:27000/x", "tcp connect Host.example:27000", L""},
        {L"android://emulator-5554", "android connect emulator-5554", L""},
        {L" <this machine>", "tcp connect  <this machine>", L""},
        // Malformed: reported, not thrown out of the dialog.
        {L"host:", "", InvalidAddressText()},
        {L"tcp:/host", "", InvalidAddressText()},
        {L"ftp://host", "", g_strOrv.address.unsupported->GetValue()},
    };
    // Each case starts from an empty call log and no status entry, and ends with Disconnect, so
    // every case is tried from the disconnected state.
    for (const Case& c : cases) {
        const std::string name(c.text, c.text + wcslen(c.text));
        calls.clear();
        statusBar->ClearStatus(dlg.Get());
        SetAddress(c.text);
        EXPECT_NO_THROW(dlg->Connect()) << name;
        std::string call;
        // Only the last entry containing " connect " is compared, so other logged calls do not
        // affect the match. An empty expected call means no connect was made.
        for (const std::string& s : calls)
            if (s.find(" connect ") != std::string::npos) call = s;
        EXPECT_EQ(call, c.call) << name;
        EXPECT_EQ(statusBar->GetStatusText(), c.status) << name;
        if (!c.status.empty()) {
            // A malformed address is logged at level 3, with the catalogue text converted to
            // UTF-8.
            EXPECT_EQ(status.Take(), "3:" + Utf8::FromWide(c.status)) << name;
        }
        // Drains the logger so that one case's entries are not read by the next.
        status.Take();
        connection.Disconnect();
    }
}

TEST_F(ConnectionDlgTest, EnterConnectsOnlyWhileTheListIsClosed)
{
    SetAddress(L"10.0.0.7");
    // The edit has held the focus since creation, so Enter sent through the window manager
    // connects to its text.
    EXPECT_TRUE(Key(UI::kKeyEnter));
    EXPECT_EQ(calls.back(), "tcp connect 10.0.0.7");
    tcp.SetState(CONNECTION_CONNECTED);

    // From here on, Enter is not handled while the slide is opening, open or closing: OnKeyDown
    // returns false and no scheme is called. Escape is not handled either.
    api.SetServer(&wire);  // opening
    calls.clear();
    EXPECT_FALSE(dlg->OnKeyDown(UI::kKeyEnter, 0));
    Tick(kSlideTime);  // open
    ASSERT_EQ(dlg->GetSlide().GetState(), ConnectionSlide::kOpen);
    EXPECT_FALSE(dlg->OnKeyDown(UI::kKeyEnter, 0));
    api.SetServer(nullptr);  // closing
    EXPECT_FALSE(dlg->OnKeyDown(UI::kKeyEnter, 0));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(dlg->OnKeyDown(UI::kKeyEscape, 0));
}

TEST_F(ConnectionDlgTest, TheConnectButtonIsEnabledWhileTheEditHoldsText)
{
    EXPECT_EQ(Buttons(), "connect off");
    // Any text enables the connect button; deleting back to empty disables it again.
    Type(L"1");
    EXPECT_EQ(Buttons(), "connect");
    Type(L"0");
    EXPECT_EQ(Buttons(), "connect");
    Key(UI::kKeyBackspace);
    Key(UI::kKeyBackspace);
    EXPECT_EQ(dlg->GetAddressEdit()->GetText(), L"");
    EXPECT_EQ(Buttons(), "connect off");
    // Nothing to connect to: the click does nothing.
    dlg->GetConnectButton()->Click();
    EXPECT_TRUE(calls.empty());
}

// ---- connection states ---------------------------------------------------------------------

TEST_F(ConnectionDlgTest, TheControlsFollowTheConnectionState)
{
    // The states are applied in turn to one connection. Connected hides the button and enables the
    // return button and the list. Disconnected brings back the connect button and the editable
    // address.
    const struct Case {
        const char* name;
        ConnectionState state;
        std::string buttons;
        bool returnEnabled, editEnabled, listEnabled;
    } cases[] = {
        {"connecting", CONNECTION_CONNECTING, "stop", false, false, false},
        {"connected", CONNECTION_CONNECTED, "-", true, false, true},
        {"disconnected", CONNECTION_DISCONNECTED, "connect", false, true, false},
    };
    SetAddress(L"10.0.0.7");
    // Starting a connect first ties the fake's later state changes to a connection the dialog
    // began.
    dlg->Connect();
    for (const Case& c : cases) {
        tcp.SetState(c.state);
        EXPECT_EQ(Buttons(), c.buttons) << c.name;
        EXPECT_EQ(dlg->GetReturnButton()->IsEnabled(), c.returnEnabled) << c.name;
        EXPECT_EQ(dlg->GetAddressEdit()->IsEnabled(), c.editEnabled) << c.name;
        EXPECT_EQ(dlg->GetApplicationList()->IsEnabled(), c.listEnabled) << c.name;
    }
}

TEST_F(ConnectionDlgTest, TheStopAndReturnButtonsDisconnect)
{
    SetAddress(L"10.0.0.7");
    dlg->GetConnectButton()->Click();
    EXPECT_EQ(calls.back(), "tcp connect 10.0.0.7");
    // While connecting, the same button shows stop, so this second click disconnects and the row
    // returns to connect.
    dlg->GetConnectButton()->Click();  // the stop button
    EXPECT_EQ(calls.back(), "tcp disconnect");
    EXPECT_EQ(connection.GetState(), CONNECTION_DISCONNECTED);
    EXPECT_EQ(Buttons(), "connect");

    ConnectTo(L"10.0.0.7");
    calls.clear();
    // Returning only disconnects; the call log holds just the tcp disconnect.
    dlg->GetReturnButton()->Click();
    EXPECT_EQ(calls, std::vector<std::string>{"tcp disconnect"});
    // Disabled and without an action again.
    EXPECT_FALSE(dlg->GetReturnButton()->IsEnabled());
    calls.clear();
    dlg->GetReturnButton()->Click();
    EXPECT_TRUE(calls.empty());
}

TEST_F(ConnectionDlgTest, ConnectedShowsTheHostWithItsPortAndRemembersTheTypedText)
{
    ConnectTo(L"10.0.0.7:27000");
    // The text shows the host with its port as typed. Once connected, the whole typed text is
    // stored as the last server address.
    EXPECT_EQ(dlg->GetConnectionText()->GetText(), L"Connected to: 10.0.0.7:27000");
    EXPECT_EQ(TheAppConfig.connect_ui.last_server_addr->GetValue(), L"10.0.0.7:27000");
    EXPECT_FALSE(dlg->GetMonitorEdit()->IsVisible());
}

TEST_F(ConnectionDlgTest, StatusMessagesAreTheDialogsEntryUntilAConnectionStarts)
{
    SetAddress(L"10.0.0.7");
    dlg->Connect();
    // Drains whatever Connect logged, so the next Take reads only the refusal.
    status.Take();
    tcp.Say(L"Connection refused");
    EXPECT_EQ(statusBar->GetStatusText(), L"Connection refused");
    EXPECT_EQ(status.Take(), "3:Connection refused");
    tcp.Say(L"Host not found");  // replaces the entry
    tcp.SetState(CONNECTION_DISCONNECTED);
    EXPECT_EQ(statusBar->GetStatusText(), L"Host not found");
    // ClearStatus with the dialog as owner removes the entry the dialog set.
    statusBar->ClearStatus(dlg.Get());
    EXPECT_EQ(statusBar->GetStatusText(), L"");

    tcp.Say(L"Connection refused");
    dlg->Connect();  // connecting clears it
    EXPECT_EQ(statusBar->GetStatusText(), L"");
    tcp.Say(L"Handshake refused");
    tcp.SetState(CONNECTION_CONNECTED);  // and so does connected
    // Reaching connected leaves no entry, even after a message during the attempt.
    EXPECT_EQ(statusBar->GetStatusText(), L"");
}

// ---- the monitor address of application connections ---------------------------------------

TEST_F(ConnectionDlgTest, ApplicationConnectionsAskForTheMonitorAddress)
{
    const struct Case {
        const char* name;
        std::wstring applicationAddress;
        std::wstring shown;
    } cases[] = {
        {"the server's address", L"tcp://10.0.0.9:27001", L"tcp://10.0.0.9:27001"},
        {"the last server address", L"", L"10.0.0.7"},
    };
    for (const Case& c : cases) {
        wire.applicationConnection = true;
        wire.applicationAddress = c.applicationAddress.empty()
                                      ? ConnectionAddress()
                                      : ConnectionAddress::Parse(c.applicationAddress);
        // The server is attached before connecting, so its application-connection flag and address
        // are in place when the fake reports connected.
        api.SetServer(&wire);
        ConnectTo(L"10.0.0.7");
        EXPECT_TRUE(dlg->GetMonitorLabel()->IsVisible()) << c.name;
        EXPECT_TRUE(dlg->GetMonitorEdit()->IsVisible()) << c.name;
        EXPECT_EQ(dlg->GetMonitorEdit()->GetText(), c.shown) << c.name;
        EXPECT_EQ(dlg->GetMonitorEdit()->GetTag(), L"Enter IP address") << c.name;
        // The monitor edit takes the focus, so the address can be typed at once.
        EXPECT_EQ(ui.Context().GetWindowManager().GetFocus(), dlg->GetMonitorEdit()) << c.name;
        // Disconnecting hides the edit again, and the server is then detached so the next case
        // attaches it afresh.
        connection.Disconnect();
        EXPECT_FALSE(dlg->GetMonitorEdit()->IsVisible()) << c.name;
        api.SetServer(nullptr);
    }
}

TEST_F(ConnectionDlgTest, ChoosingAnApplicationConnectsItToTheMonitorAddress)
{
    wire.applicationConnection = true;
    ConnectTo(L"10.0.0.7");
    Attach({L"Apps"}, {{L"Viewer", 0, 5, 50}});
    Tick(kSlideTime);
    // One disabled category header, then Viewer in row 1 with data 0.
    ASSERT_EQ(Rows(), "[Apps 1] off | Viewer #0");

    const struct Case {
        const wchar_t* monitor;
        std::string commands;
        std::wstring status;
    } cases[] = {
        {L"10.0.0.9:27001", "select 5 50 none|application 10.0.0.9:27001", L""},
        // Malformed: the application is selected, the bad address reported.
        {L"10.0.0.9:", "select 5 50 none", InvalidAddressText()},
    };
    for (const Case& c : cases) {
        const std::string name(c.monitor, c.monitor + wcslen(c.monitor));
        // The monitor address is read when an application is chosen, so it is set before the row
        // changes.
        dlg->GetMonitorEdit()->SetText(c.monitor);
        wire.Take("");
        // Going through no row first makes row 1 a fresh choice in every case.
        dlg->GetApplicationList()->SetCurrentRow(ConnectionDlg::kNoRow, false);
        EXPECT_NO_THROW(dlg->GetApplicationList()->SetCurrentRow(1, false)) << name;
        std::string commands;
        // Only select and application commands count, joined by "|". A well-formed monitor address
        // yields both, select first. A malformed one yields only the select, along with the
        // catalogue's invalid-format text.
        for (const std::string& command : wire.commands)
            if (command.rfind("select", 0) == 0 || command.rfind("application", 0) == 0)
                commands += (commands.empty() ? "" : "|") + command;
        EXPECT_EQ(commands, c.commands) << name;
        EXPECT_EQ(statusBar->GetStatusText(), c.status) << name;
        // Ending the selection on the API side frees the row for the next case.
        api.SelectApplication(ServerAPI::kNoSelection, nullptr);  // the selection ends
    }
}

// ---- the slide ----------------------------------------------------------------------------

TEST_F(ConnectionDlgTest, TheListSlidesOpenWithAServerAndClosesWithoutIt)
{
    // The steps act in order on one dialog. At half of kSlideTime the alpha is 255 × 0.5 = 127.5,
    // read as 127. The list becomes visible only once the slide is open and the connection is up,
    // and it stays visible until the close completes.
    const struct Step {
        const char* name;
        std::function<void(ConnectionDlgTest&)> act;
        ConnectionSlide::State state;
        bool listVisible;
        uint32_t textAlpha;  // of the connection text; 0 also means hidden
    } steps[] = {
        {"connecting", [](auto& t) { t.SetAddress(L"10.0.0.7"), t.dlg->Connect(); },
         ConnectionSlide::kClosed, false, 0},
        // A server while still connecting: the slide runs, the list stays hidden.
        {"server", [](auto& t) { t.api.SetServer(&t.wire); }, ConnectionSlide::kOpening, false, 0},
        {"first tick", [](auto& t) { t.Tick(kSlideTime / 2); }, ConnectionSlide::kOpening, false,
         127},
        {"connected", [](auto& t) { t.tcp.SetState(CONNECTION_CONNECTED); },
         ConnectionSlide::kOpening, false, 127},
        {"second tick", [](auto& t) { t.Tick(kSlideTime / 2); }, ConnectionSlide::kOpen, true, 255},
        {"open stays", [](auto& t) { t.Tick(kSlideTime); }, ConnectionSlide::kOpen, true, 255},
        {"server lost", [](auto& t) { t.api.SetServer(nullptr); }, ConnectionSlide::kClosing, true,
         255},
        {"closing", [](auto& t) { t.Tick(kSlideTime / 2); }, ConnectionSlide::kClosing, true, 127},
        {"closed", [](auto& t) { t.Tick(kSlideTime / 2); }, ConnectionSlide::kClosed, false, 0},
    };
    for (const Step& step : steps) {
        step.act(*this);
        EXPECT_EQ(dlg->GetSlide().GetState(), step.state) << step.name;
        EXPECT_EQ(dlg->GetApplicationList()->IsVisible(), step.listVisible) << step.name;
        const UI::Text& text = *dlg->GetConnectionText();
        // The top byte of the 32-bit colour is the alpha compared here.
        EXPECT_EQ(text.GetColor() >> 24, step.textAlpha) << step.name;
        EXPECT_EQ(text.IsVisible(), step.textAlpha != 0) << step.name;
    }
}

TEST_F(ConnectionDlgTest, TheOpenedListTakesTheFocusFromTheDialog)
{
    UI::WindowManager& windows = ui.Context().GetWindowManager();
    ConnectTo(L"10.0.0.7");
    // The header is part of the dialog. Attaching the server clears the focus, and the first tick
    // hands it to the list.
    windows.SetFocus(dlg->GetHeader());
    api.SetServer(&wire);
    EXPECT_EQ(windows.GetFocus(), nullptr);
    Tick(0.01f);
    EXPECT_EQ(windows.GetFocus(), dlg->GetApplicationList());

    // A focus outside the dialog stays where it is.
    api.SetServer(nullptr);
    // A full slide time closes the list again before the next check.
    Tick(kSlideTime);
    // The status bar is outside the dialog, so reopening the list must not take the focus from it.
    windows.SetFocus(statusBar.Get());
    api.SetServer(&wire);
    Tick(0.01f);
    EXPECT_EQ(windows.GetFocus(), statusBar.Get());
    EXPECT_TRUE(dlg->GetApplicationList()->IsVisible());
}

TEST_F(ConnectionDlgTest, OnlyAShownListThatStaysTakesTheFocusWhenAsked)
{
    UI::WindowManager& windows = ui.Context().GetWindowManager();
    ConnectTo(L"10.0.0.7");
    windows.SetFocus(nullptr);
    // The list is closed, so asking leaves the focus empty.
    dlg->FocusApplicationList();  // closed
    EXPECT_EQ(windows.GetFocus(), nullptr);

    api.SetServer(&wire);
    Tick(kSlideTime);
    windows.SetFocus(nullptr);
    dlg->FocusApplicationList();  // open
    EXPECT_EQ(windows.GetFocus(), dlg->GetApplicationList());

    windows.SetFocus(nullptr);
    api.SetServer(nullptr);
    // A closing list is still shown but is going away, so it is not given the focus.
    dlg->FocusApplicationList();  // closing, still shown
    EXPECT_EQ(windows.GetFocus(), nullptr);
}

TEST_F(ConnectionDlgTest, WithoutASlideTimeTheListOpensAndClosesAtOnce)
{
    // Zero and negative slide times both skip the animation. One tick after the server arrives the
    // slide is open at full alpha, and one tick after it leaves the slide is closed.
    for (double seconds : {0.0, -1.0}) {
        // Each pass overrides the fixture's 0.5 only inside the loop body.
        ScopedSetting instant(TheAppConfig.slide_time, seconds);
        ConnectTo(L"10.0.0.7");
        api.SetServer(&wire);
        Tick(0.01f);
        EXPECT_EQ(dlg->GetSlide().GetState(), ConnectionSlide::kOpen) << seconds;
        EXPECT_EQ(dlg->GetConnectionText()->GetColor() >> 24, 255u) << seconds;
        api.SetServer(nullptr);
        Tick(0.01f);
        EXPECT_EQ(dlg->GetSlide().GetState(), ConnectionSlide::kClosed) << seconds;
        EXPECT_FALSE(dlg->GetApplicationList()->IsVisible()) << seconds;
        // Disconnecting lets the next pass's ConnectTo start a new connection.
        connection.Disconnect();
    }
}

TEST_F(ConnectionDlgTest, AFailedConnectionLeavesTheListClosed)
{
    SetAddress(L"10.0.0.7");
    dlg->Connect();
    tcp.Say(L"Connection refused");
    tcp.SetState(CONNECTION_DISCONNECTED);
    // No server was ever attached, so ticking a whole slide time leaves everything closed.
    Tick(kSlideTime);
    EXPECT_EQ(dlg->GetSlide().GetState(), ConnectionSlide::kClosed);
    EXPECT_FALSE(dlg->GetApplicationList()->IsVisible());
    EXPECT_FALSE(dlg->GetConnectionText()->IsVisible());
}

TEST_F(ConnectionDlgTest, TheAddressEditTakesTheFocusBackWhenTheConnectionEnds)
{
    // Typing a correction and Enter must reach the end of the address without a click, however
    // the attempt ended; a focus the user placed outside the dialog stays where it is.
    const struct Case {
        const char* name;
        void (*end)(ConnectionDlgTest&);
        bool focusOutside;
    } cases[] = {
        {"refused", [](ConnectionDlgTest& t) { t.tcp.SetState(CONNECTION_DISCONNECTED); }, false},
        {"stopped", [](ConnectionDlgTest& t) { t.dlg->GetConnectButton()->Click(); }, false},
        {"left",
         [](ConnectionDlgTest& t) {
             t.tcp.SetState(CONNECTION_CONNECTED);
             t.dlg->GetReturnButton()->Click();
         },
         false},
        {"refused, focus outside",
         [](ConnectionDlgTest& t) { t.tcp.SetState(CONNECTION_DISCONNECTED); }, true},
    };
    UI::WindowManager& windows = ui.Context().GetWindowManager();
    for (const Case& c : cases) {
        // The address lacks its last part, so typing 9 must land at the end: "10.0.0." plus 9
        // gives the expected 10.0.0.9.
        SetAddress(L"10.0.0.");
        windows.SetFocus(dlg->GetAddressEdit());
        ASSERT_TRUE(Key(UI::kKeyEnter)) << c.name;
        if (c.focusOutside) windows.SetFocus(statusBar.Get());
        c.end(*this);
        // Every ending leaves the connection disconnected before the focus is checked.
        ASSERT_EQ(connection.GetState(), CONNECTION_DISCONNECTED) << c.name;
        if (c.focusOutside) {
            EXPECT_EQ(windows.GetFocus(), statusBar.Get()) << c.name;
            continue;
        }
        EXPECT_EQ(windows.GetFocus(), dlg->GetAddressEdit()) << c.name;
        calls.clear();
        Type(L"9");  // at the end of the address
        EXPECT_TRUE(Key(UI::kKeyEnter)) << c.name;
        EXPECT_EQ(calls, std::vector<std::string>{"tcp connect 10.0.0.9"}) << c.name;
        // Disconnecting resets the state for the next case.
        connection.Disconnect();
    }
}

TEST_F(ConnectionDlgTest, LayoutClosedAndOpen)
{
    test::CallLog log;
    auto devices = std::make_shared<test::FakeDeviceManager>(log);
    // One device gives two address rows: the typed row and A1.
    devices->AddDevice("A1");
    dlg->SetDeviceManager(devices);
    // The header's height comes from the toolbar setting.
    const float header = float(TheAppConfig.toolbar.height->Get());
    const UI::Window& panel = *dlg->GetApplicationPanel();

    // Closed: the rows stand 67 apart, the panel holds just them, the header is above.
    EXPECT_EQ(RowTops(), (std::vector<float>{0, 67}));
    EXPECT_EQ(panel.GetSize().x, 460);
    // The expected height is the last row's top, 67, plus 62. With three rows it becomes 134 + 62.
    EXPECT_EQ(panel.GetSize().y, 67 + 62);
    // A header bottom below 1 means the header sits above the dialog while the list is closed.
    EXPECT_LT(dlg->GetHeader()->GetPosition().y + dlg->GetHeader()->GetSize().y, 1);
    EXPECT_EQ(dlg->GetHeader()->GetSize().y, header);

    OpenList();
    // Open: the rows slide away above the panel, the list fills it under the header.
    EXPECT_EQ(RowTops(), (std::vector<float>{-62, -62}));
    EXPECT_GE(dlg->GetHeader()->GetPosition().y, 0);
    const UI::Container& list = *dlg->GetApplicationList();
    EXPECT_EQ(list.GetOuterPosition().y, 0);
    EXPECT_GT(list.GetSize().y, 0);
    // The panel's height equals the list's top border, content height and bottom border, so the
    // list alone fills it.
    EXPECT_EQ(panel.GetSize().y, list.GetBorderTop() + list.GetSize().y + list.GetBorderBottom());
    const float panelTop = panel.GetOuterPosition().y;
    // The open panel lies below the header and ends within the dialog's height.
    EXPECT_GE(panelTop, header);
    EXPECT_LE(panelTop + panel.GetSize().y, kHeight);
    // Centred across.
    EXPECT_NEAR(panel.GetPosition().x + panel.GetSize().x / 2, kWidth / 2, 1);
    // The version text in the bottom right corner.
    const UI::Text& version = *dlg->GetVersionText();
    // A 5-pixel margin separates the version text from the right edge and a 3-pixel margin from
    // the bottom.
    EXPECT_EQ(version.GetPosition().x + version.GetSize().x + version.GetBorderRight() + 5, kWidth);
    EXPECT_EQ(version.GetPosition().y + version.GetSize().y + version.GetBorderBottom() + 3,
              kHeight);
}

// The version text lies on the dialog's own panel beside the closed and the open list, and
// reads there in every line.
TEST_F(ConnectionDlgTest, TheVersionTextReadsOnThePanelBesideTheList)
{
    // The centre texel of the dialog's background sprite is the panel colour the text is judged
    // against.
    const uint32_t panel = test::CentreTexel(ui, "orv/connection_dlg");
    for (const bool open : {false, true}) {
        const char* name = open ? "list open" : "list closed";
        // The first pass checks the closed dialog; OpenList then opens the list for the second.
        if (open) OpenList();
        const UI::Text& version = *dlg->GetVersionText();
        const UI::Container& list = *dlg->GetApplicationPanel();
        // The outer bottom of the application panel. The version text must start at or below it.
        const float below = list.GetOuterPosition().y + list.GetOuterSize().y;
        EXPECT_GE(version.GetOuterPosition().y, below) << name;
        // Each line over its black shadow.
        std::vector<test::DrawnText> lines = test::PaintTexts(ui, *dlg->GetVersionText());
        // Black draws are the shadows, so they are removed and the three remaining draws are the
        // lines themselves.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const test::DrawnText& t) { return t.color == UI::kBlack; }),
                    lines.end());
        ASSERT_EQ(lines.size(), 3u) << name;
        for (const test::DrawnText& line : lines) {
            // Each line's colour is blended over the panel, so a translucent colour is judged by
            // what actually shows. It must reach UI::kTextContrast and keep a saturation below
            // 0.1.
            const uint32_t drawn = test::BlendOver(line.color, panel);
            EXPECT_GE(test::ContrastRatio(drawn, panel), UI::kTextContrast)
                << name << ": " << std::hex << drawn << " on " << panel;
            EXPECT_LT(test::Saturation(drawn), 0.1) << name << ": a grey";
        }
    }
}

TEST_F(ConnectionDlgTest, ATinyDialogGivesTheListNoNegativeHeight)
{
    // At 200 by 40 the dialog is smaller than its header and rows; the list's and the panel's
    // heights must still not go negative.
    dlg->SetSize(200, 40);
    OpenList();
    EXPECT_GE(dlg->GetApplicationList()->GetSize().y, 0);
    EXPECT_GE(dlg->GetApplicationPanel()->GetSize().y, 0);
}

// ---- the application list ------------------------------------------------------------------

TEST_F(ConnectionDlgTest, TheListShowsCategoriesAndApplicationsInOrder)
{
    // Category order follows character codes, so "Games" comes before "apps". Names compare
    // without case, with a prefix first, so "App" precedes "apple". An empty category gets a
    // disabled "<None>" row with data -1.
    const struct Case {
        const char* name;
        std::vector<std::wstring> categories;
        std::vector<App> apps;
        std::string rows;
        bool running = false;  // the server reports application 1 running
    } cases[] = {
        {"category order is by character code",
         {L"apps", L"Games"},
         {{L"Chess", 1, 1, 1}, {L"Mail", 0, 2, 2}},
         "[Games 1] off | Chess #0 | [apps 1] off | Mail #1"},
        {"names ignore case, a prefix first",
         {L"Games"},
         {{L"gamma", 0, 1, 1}, {L"apple", 0, 2, 2}, {L"Beta", 0, 3, 3}, {L"App", 0, 4, 4}},
         "[Games 4] off | App #3 | apple #1 | Beta #2 | gamma #0"},
        {"an empty category gets a placeholder",
         {L"Games", L"Tools"},
         {{L"Racer", 0, 1, 1}},
         "[Games 1] off | Racer #0 | [Tools 1] off | <None> #-1 off"},
        {"the running application is current",
         {L"Games"},
         {{L"Racer", 0, 1, 1}, {L"Arena", 0, 2, 2}},
         "[Games 2] off | Arena #1 | *Racer #0",
         true},
    };
    ConnectTo(L"10.0.0.7");
    api.SetServer(&wire);
    for (const Case& c : cases) {
        List(c.categories, c.apps);
        if (c.running) {
            // Application 1 is reported running, and the list is built again so that Racer's row
            // comes out current.
            api.OnCurrentApplication(1, 1, &wire);
            List(c.categories, c.apps);
        }
        EXPECT_EQ(Rows(), c.rows) << c.name;
        // No select reaches the server from building the list or marking the current row.
        EXPECT_TRUE(wire.Take("select").empty()) << c.name;  // building chooses nothing
    }
}

TEST_F(ConnectionDlgTest, AnEmptyListWaitsForApplicationsWhileAServerIsThere)
{
    ConnectTo(L"10.0.0.7");
    api.SetServer(&wire);
    // With a server and no applications the list is empty, and the status shows the waiting notice
    // at level 0.
    List({}, {});
    EXPECT_EQ(Rows(), "");
    EXPECT_EQ(statusBar->GetStatusText(), L"Waiting for application(s) to profile");
    EXPECT_EQ(status.Take(), "0:Waiting for application(s) to profile");
    // Applications arriving clear the notice.
    List({L"Games"}, {{L"Racer", 0, 1, 1}});
    EXPECT_EQ(statusBar->GetStatusText(), L"");
    List({}, {});
    api.SetServer(nullptr);  // the server goes: the entry goes with it
    EXPECT_EQ(statusBar->GetStatusText(), L"");
    // With no server attached, an empty list does not bring the notice back.
    List({}, {});
    EXPECT_EQ(statusBar->GetStatusText(), L"");
}

TEST_F(ConnectionDlgTest, ChoosingAnApplicationSelectsItAndLocksTheOthers)
{
    // Both settings are tried. Each pass overrides the fixture's setting only within the loop
    // body.
    for (bool reconnect : {false, true}) {
        ScopedSetting allow(TheAppConfig.connect_ui.enable_application_reconnect, reconnect);
        OpenList();
        ASSERT_EQ(Rows(), "[Games 2] off | Arena #1 | Racer #0");
        UI::List& list = *dlg->GetApplicationList();
        // An entry set by the dialog, to show that choosing an application clears it.
        statusBar->SetStatus(dlg.Get(), L"old trouble", 3);

        // Row 0 is the category header, so choosing it sends nothing.
        list.SetCurrentRow(0, false);  // the header: nothing
        EXPECT_EQ(wire.Take("select"), "") << reconnect;
        // Row 2 is Racer, id 1 and pid 100. Without reconnect, choosing it disables Arena's row.
        list.SetCurrentRow(2, false);
        EXPECT_EQ(wire.Take("select"), "select 1 100 none") << reconnect;
        EXPECT_EQ(statusBar->GetStatusText(), L"") << reconnect;
        EXPECT_EQ(Rows(), reconnect ? "[Games 2] off | Arena #1 | *Racer #0"
                                    : "[Games 2] off | Arena #1 off | *Racer #0")
            << reconnect;

        // The server starts it: the row stays current.
        api.OnCurrentApplication(1, 100, &wire);
        EXPECT_EQ(list.GetCurrentRow(), 2u) << reconnect;
        if (reconnect) {
            // With reconnect, Arena stays choosable, and choosing it sends a new select for id 2,
            // pid 200.
            list.SetCurrentRow(1, false);
            EXPECT_EQ(wire.Take("select"), "select 2 200 none") << reconnect;
        }
        // The selection ends on the server's side: every row can be chosen again.
        api.OnCurrentApplication(NO_APPLICATION, 0, nullptr);
        EXPECT_EQ(Rows(), "[Games 2] off | Arena #1 | Racer #0") << reconnect;

        // Detaching, disconnecting and ticking the slide shut let the next pass's OpenList start
        // from a closed dialog.
        api.SetServer(nullptr);
        connection.Disconnect();
        Tick(kSlideTime);
    }
}

TEST_F(ConnectionDlgTest, TheSelectedRowShowsTheProgressIconCycling)
{
    // With speed 10 and ticks of 0.1 s the loop expects one frame per tick: frame 1 after the
    // first tick, wrapping to 0 after frames ticks.
    ScopedSetting speed(TheAppConfig.animation_speed, 10);
    OpenList();
    const int sprite = Sprite("orv/icon/progress");
    const int frames = int(ui.Atlas().GetFrameCount(sprite));
    // At least two frames are needed to see the icon cycle.
    ASSERT_GT(frames, 1);
    auto& list = *dlg->GetApplicationList();
    list.SetCurrentRow(2, false);
    std::vector<int> seen;
    // One more tick than there are frames, so the wrap back to the first frame is covered.
    for (int i = 0; i < frames + 1; ++i) {
        Tick(0.1f);
        EXPECT_EQ(list.GetRowIconSprite(2), sprite) << i;
        // Only the chosen row carries the icon; Arena's row reports -1.
        EXPECT_EQ(list.GetRowIconSprite(1), -1) << i;
        seen.push_back(list.GetRowIconFrame(2));
    }
    // Float steps of 0.1 s can land a hair below a whole frame: allow either neighbour.
    for (int i = 0; i < frames + 1; ++i) {
        EXPECT_TRUE(seen[i] == (i + 1) % frames || seen[i] == i % frames) << i << " " << seen[i];
    }
    // The selection ends: no icon.
    api.SelectApplication(ServerAPI::kNoSelection, nullptr);
    Tick(0.1f);
    EXPECT_EQ(list.GetRowIconSprite(2), -1);
}

// ---- Android device rows -------------------------------------------------------------------

class DeviceRowsDlgTest : public ConnectionDlgTest {
protected:
    // The fake device manager records into the shared log. The dialog has no manager until a test
    // attaches this one.
    DeviceRowsDlgTest() { devices = std::make_shared<test::FakeDeviceManager>(log); }

    test::CallLog log;
    std::shared_ptr<test::FakeDeviceManager> devices;
};

TEST_F(DeviceRowsDlgTest, WithoutADeviceManagerOnlyTheTypedRowIsShown)
{
    // Detaching when nothing is attached is accepted, and attaching an empty manager adds no rows.
    dlg->SetDeviceManager(nullptr);
    EXPECT_EQ(dlg->GetAddressRows().size(), 1u);
    dlg->SetDeviceManager(devices);
    EXPECT_EQ(dlg->GetAddressRows().size(), 1u);
    EXPECT_EQ(RowTops(), std::vector<float>{0});
}

TEST_F(DeviceRowsDlgTest, RowsFollowTheDeviceList)
{
    // Rows follow the manager's order: emulator-5554 before A1.
    devices->AddDevice("emulator-5554");
    devices->AddDevice("A1");
    dlg->SetDeviceManager(devices);
    EXPECT_EQ(Serials(), (std::vector<std::wstring>{L"emulator-5554", L"A1"}));
    EXPECT_EQ(RowTops(), (std::vector<float>{0, 67, 134}));
    // Linked at the front of the panel: painted under the typed row and the list.
    EXPECT_EQ(dlg->GetApplicationPanel()->GetFirstChild(),
              dlg->GetAddressRows()[2].background.Get());
    const auto& row = dlg->GetAddressRows()[1];
    // A device row's address is the android scheme plus the serial, with android as the scheme and
    // the serial as the host.
    EXPECT_EQ(row.address.text, L"android://emulator-5554");
    EXPECT_EQ(row.address.scheme, L"android");
    // The serial label is the first child of the row's background.
    const auto* serial = dynamic_cast<const UI::Text*>(row.background->GetFirstChild());
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->GetText(), L"emulator-5554");
    EXPECT_EQ(serial->GetAlignment(), 3);

    devices->RemoveDevice("emulator-5554");
    devices->AddDevice("B2");
    // Changes appear only on DeviceListChanged. The removed device's row goes, B2 is appended, and
    // the rows keep their 67-pixel spacing.
    devices->DeviceListChanged();
    EXPECT_EQ(Serials(), (std::vector<std::wstring>{L"A1", L"B2"}));
    EXPECT_EQ(RowTops(), (std::vector<float>{0, 67, 134}));
    // Three rows give a panel height of the last top, 134, plus 62.
    EXPECT_EQ(dlg->GetApplicationPanel()->GetSize().y, 134 + 62);

    // Detached: the rows stay, changes no longer arrive.
    dlg->SetDeviceManager(nullptr);
    devices->AddDevice("C3");
    devices->DeviceListChanged();
    EXPECT_EQ(Serials(), (std::vector<std::wstring>{L"A1", L"B2"}));
}

TEST_F(DeviceRowsDlgTest, ADeviceButtonConnectsAndThenStops)
{
    devices->AddDevice("A1");
    devices->AddDevice("B2");
    dlg->SetDeviceManager(devices);
    // The typed row stays off because its edit is empty, while every device button can connect.
    EXPECT_EQ(Buttons(), "connect off | connect | connect");

    // B2's row connects through the android scheme. Its button turns to stop, every other button
    // hides, and the connection text stays empty while connecting.
    dlg->GetAddressRows()[2].button->Click();
    EXPECT_EQ(calls.back(), "android connect B2");
    EXPECT_EQ(Buttons(), "- | - | stop");
    EXPECT_EQ(dlg->GetConnectionText()->GetText(), L"");

    // A device arriving meanwhile shows what the others show.
    devices->AddDevice("C3");
    devices->DeviceListChanged();
    // C3, arriving mid-connection, gets a hidden button like the others.
    EXPECT_EQ(Buttons(), "- | - | stop | -");

    dlg->GetAddressRows()[2].button->Click();
    EXPECT_EQ(calls.back(), "android disconnect");
    // After stop every device row can connect again; the typed row is still off.
    EXPECT_EQ(Buttons(), "connect off | connect | connect | connect");

    dlg->GetAddressRows()[1].button->Click();
    // Once A1 is connected every button hides and the text names the serial.
    android.SetState(CONNECTION_CONNECTED);
    EXPECT_EQ(Buttons(), "- | - | - | -");
    EXPECT_EQ(dlg->GetConnectionText()->GetText(), L"Connected to: A1");
    // Also a device's connection remembers the typed text.
    EXPECT_EQ(TheAppConfig.connect_ui.last_server_addr->GetValue(), L"");
}

TEST_F(DeviceRowsDlgTest, ConnectingATypedAddressHidesTheDeviceButtons)
{
    devices->AddDevice("A1");
    dlg->SetDeviceManager(devices);
    SetAddress(L"10.0.0.7");
    dlg->Connect();
    // Connecting the typed address shows stop on its own row and hides the device button.
    EXPECT_EQ(Buttons(), "stop | -");
}

TEST_F(DeviceRowsDlgTest, DeviceManagerErrorsAreTheDialogsEntry)
{
    dlg->SetDeviceManager(devices);
    // A manager failure becomes the dialog's level-3 entry. The shown text ends at "server ",
    // without the message's last byte.
    devices->Failed("adb: cannot start server \xff");
    EXPECT_EQ(statusBar->GetStatusText(), L"adb: cannot start server ");
    EXPECT_EQ(status.Take(), "3:adb: cannot start server ");
    // Attaching the same manager again clears the entry.
    dlg->SetDeviceManager(devices);  // attached again: cleared
    EXPECT_EQ(statusBar->GetStatusText(), L"");
    // Only one registration is left.
    devices->Failed("again");
    EXPECT_EQ(status.Take(), "3:again");
}

TEST_F(DeviceRowsDlgTest, RowsComeFromTheDeviceManagerOverAdb)
{
    // The fake adb lists two devices, then one goes away.
    test::FakeAdbEnvironment adb(R"({"devices_sequence": [
        [["emulator-5554", "device"], ["R58M123", "device"]],
        [["R58M123", "device"]]]})");
    const std::shared_ptr<Android::IDeviceManager> manager =
        Android::CreateDeviceManager(test::FakeAdbEnvironment::AdbPath().c_str(), false);
    dlg->SetDeviceManager(manager);
    const auto pump = [&](double seconds) { manager->Update(seconds); };
    ASSERT_TRUE(test::FakeAdbEnvironment::PumpUntil(pump, [&] { return Serials().size() == 2; }));
    EXPECT_EQ(Serials(), (std::vector<std::wstring>{L"emulator-5554", L"R58M123"}));
    // Refreshing asks for the next listing, in which only R58M123 remains, so the rows shrink to
    // the typed row plus one.
    manager->RefreshDevices();
    ASSERT_TRUE(test::FakeAdbEnvironment::PumpUntil(pump, [&] { return Serials().size() == 1; }));
    EXPECT_EQ(Serials(), std::vector<std::wstring>{L"R58M123"});
    EXPECT_EQ(RowTops(), (std::vector<float>{0, 67}));
    // Detaching stops the manager's changes from reaching the dialog, as RowsFollowTheDeviceList
    // shows, before the local manager and fake adb leave scope.
    dlg->SetDeviceManager(nullptr);
}

// ---- the update notice ---------------------------------------------------------------------

TEST_F(ConnectionDlgTest, TheUpdateNoticeShowsTheVersionAboveTheVersionText)
{
    // The version is passed as UTF-8 bytes and appears converted in the wide link text. The
    // address is kept exactly as given.
    dlg->ShowUpdateNotice("2021 R2 \xc3\xa9", "https://update.vexa.invalid/download");
    const UI::TextButton& link = *dlg->GetUpdateLink();
    EXPECT_TRUE(link.IsVisible());
    EXPECT_EQ(link.GetText(), L"New version is available (2021 R2 \u00e9)");
    EXPECT_EQ(dlg->GetUpdateAddress(), "https://update.vexa.invalid/download");
    const UI::Text& version = *dlg->GetVersionText();
    const float linkBottom = link.GetPosition().y + link.GetSize().y + link.GetBorderBottom();
    // The link's bottom sits on the version text's top, which is the dialog's height minus the
    // version text's outer height. Both share the 5-pixel right margin.
    EXPECT_EQ(linkBottom,
              kHeight - (version.GetBorderTop() + version.GetSize().y + version.GetBorderBottom()));
    EXPECT_EQ(link.GetPosition().x + link.GetSize().x + link.GetBorderRight() + 5, kWidth);
    dlg->HideUpdateNotice();
    EXPECT_FALSE(link.IsVisible());
}

}  // namespace
