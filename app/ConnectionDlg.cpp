/*
 * A connection screen: the user types an address or picks a device row to connect, and once a
 * server is present an application list slides open below the address rows. The constructor builds
 * the widgets, subscribes to ticks, server notices and connection status, then calls
 * OnConnectionStateChanged. That method feeds the state and row addresses to ConnectionView::For,
 * whose answer sets every row button, the edit and the list. OnConnectionChanged opens or closes
 * slide_; OnTick advances it, and OnResized places the header, rows, list and texts by its
 * progress. Selections made by the code itself set selectionGuard_ so that OnApplicationChosen
 * ignores them.
 */
#include "app/ConnectionDlg.h"

#include "ServerAPI/IMessageLogger.h"
#include "app/DesktopLinks.h"
#include "app/DeviceRows.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/Utf8.h"
#include "server/ConnectionManager.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "ui/ColorTable.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Edit.h"
#include "ui/FontRegistry.h"
#include "ui/ImageButton.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/Text.h"
#include "ui/TextButton.h"
#include "ui/WindowManager.h"
#include "views/StatusBar.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// Only a starting colour: the constructor passes it through ReadableOn against the panel's colour
// before the version text uses it.
constexpr uint32_t kVersionColor = 0x99999999;
constexpr float kEditWidth = 371;
constexpr float kMonitorEditWidth = 200;
constexpr float kMonitorSpacing = 15;
constexpr float kTextGap = 3;
constexpr float kVersionGap = 10;
constexpr float kCornerMargin = 5;
// Width given to column 0 of the application list.
constexpr float kListColumnWidth = 20;
// Left offset of a device row's serial text within its row.
constexpr float kSerialLeft = 8;
// Layers a row button's sprite swap touches; ShowRowButtons passes the button's own current state,
// so a swap between connect and stop keeps it pressed or hovered.
constexpr int kButtonLayers = UI::Window::kBackgroundLayer | UI::Window::kBorderLayer |
                              UI::Window::kSetSprite | UI::Window::kSetFrame;

// Three lines joined with newlines around the build number; the text has word wrap off, so only
// these newlines break it.
std::wstring VersionText()
{
    return std::wstring(L"Orvella 2020 R1 (20.1.") + kAppBuildVersion +
           L")\nReal-time graphics and system metrics\nfor Linux desktops and Android devices";
}

// A button in the middle of the right end of its row.
void PlaceRowButton(UI::Container& background, UI::ImageButton& button)
{
    // Vertically centred: a button 30 high in a row of kRowHeight sits at (kRowHeight - 30) / 2;
    // horizontally its right edge goes one unit past the row's width.
    button.SetOuterPosition(background.GetSize().x - button.GetOuterSize().x + 1,
                            (ConnectionDlg::kRowHeight - button.GetOuterSize().y) * 0.5f);
}

// Checked before the window base exists: a widget whose constructor throws leaks its parts.
const UI::AllocationInfo& Checked(const UI::AllocationInfo& alloc, const ServerAPI* server,
                                  const ConnectionManager* connection, const StatusBar* statusBar)
{
    // Every member dereferences these pointers without a check, so a null one is refused here with
    // std::invalid_argument.
    if (!server || !connection || !statusBar)
        throw std::invalid_argument("ConnectionDlg needs a server, a connection and a status bar");
    return alloc;
}

}  // namespace

// Throws std::invalid_argument from Checked when any of the three pointers is null.
UI::Handle<ConnectionDlg> ConnectionDlg::Create(const UI::AllocationInfo& alloc, ServerAPI* server,
                                                ConnectionManager* connection, StatusBar* statusBar)
{
    return UI::MakeHandle<ConnectionDlg>(alloc, server, connection, statusBar);
}

ConnectionDlg::ConnectionDlg(const UI::AllocationInfo& alloc, ServerAPI* server,
                             ConnectionManager* connection, StatusBar* statusBar)
    : UI::Window(Checked(alloc, server, connection, statusBar)),
      connection_(connection),
      server_(server),
      statusBar_(statusBar)
{
    UI::SpriteAtlas& atlas = GetSpriteAtlas();
    UI::FontRegistry& fonts = GetFontRegistry();
    const float w = GetSize().x;
    const float h = GetSize().y;

    applicationPanel_ = UI::Window::Create(alloc);
    AddChild(applicationPanel_);

    progressSprite_ = atlas.Find("orv/icon/progress");
    connectSprite_ = atlas.Find("orv/button/connect");
    stopSprite_ = atlas.Find("orv/button/stop");
    // Held until the destructor resets it, so OnTick stops before the members go.
    tick_ = GetWindowManager()->SubscribeTick(this);

    versionText_ = UI::Text::Create(alloc, VersionText(), UI::kAlignTopRight, w, h);
    AddChild(versionText_);
    versionText_->SetWordWrap(false);
    // On the dialog's own panel, whichever screen it shows.
    const uint32_t panel =
        UI::BlendOver(atlas.GetCentreColor(atlas.Find("orv/connection_dlg"), 0), UI::kBlack);
    versionText_->SetColor(UI::ReadableOn(kVersionColor, panel));

    updateLink_ = UI::TextButton::Create(alloc, L"New version available", w,
                                         h - versionText_->GetOuterSize().y);
    AddChild(updateLink_);
    updateLink_->SetShadow(false);
    updateLink_->SetUnderline(true);
    updateLink_->SetVisible(false);
    updateLink_->ClickCallback = [this] { OpenUpdateLink(); };

    header_ = UI::Window::Create(alloc);
    AddChild(header_);
    header_->SetSprite(atlas.Find("orv/toolbar/background"), 0, kAllFromSprite);
    returnButton_ = UI::ImageButton::Create(alloc, "orv/toolbar/button_return", 0, 0);
    header_->AddChild(returnButton_);

    // Only a raw pointer is kept: the handle goes to the panel's child tree. The list is enabled
    // only while the server object reports a server.
    UI::Handle<ApplicationList> list = ApplicationList::Create(alloc, 0, 0, 0, 0);
    applicationList_ = list.Get();
    applicationPanel_->AddChild(list);
    applicationList_->ShowBackground(false);
    applicationList_->ShowBorder(false);
    applicationList_->SetEnabled(server_->GetServer() != nullptr);
    // Selections the code makes itself go through SetCurrentRowQuietly, whose guard makes
    // OnApplicationChosen return at once.
    applicationList_->OnSelect = [this](unsigned row) { OnApplicationChosen(row); };
    // Stays hidden until OnTick sees the slide opening while connected.
    applicationList_->SetVisible(false);
    applicationList_->SetGroupStyle(UI::List::kFlatStyle);
    applicationList_->SetColumnWidth(0, kListColumnWidth);
    applicationList_->SetFont(fonts.Find("ui/font/main_unicode"));
    applicationList_->SetGroupFont(fonts.Find("ui/font/main_bold_unicode"));

    monitorEdit_ = UI::Edit::Create(alloc, 0, 0, kMonitorEditWidth);
    AddChild(monitorEdit_);
    monitorEdit_->SetVisible(false);
    // Placed again in OnResized, beside the monitor label.
    monitorEdit_->SetOuterPosition(3, 62);

    monitorLabel_ = UI::Text::Create(alloc, L"Monitor address:", UI::kAlignCentre, 0, 0);
    AddChild(monitorLabel_);
    monitorLabel_->SetColor(UI::ColorTable["editTextDisabled"]);
    monitorLabel_->SetFont(fonts.Find("ui/font/subtitle"));
    monitorLabel_->SetWordWrap(false);
    monitorLabel_->SetVisible(false);

    // Clipping cuts off the address rows as OnResized slides them above the panel's top and the
    // list as the panel shrinks.
    applicationPanel_->SetClipChildren(true);
    applicationPanel_->SetSprite(atlas.Find("orv/applist"), 0, kAllFromSprite);
    // Height stays 0 until OnResized sets it from the slide's progress.
    applicationPanel_->SetSize(kPanelWidth, 0);
    applicationPanel_->ShowBackground(true);
    applicationPanel_->ShowBorder(true);

    connectionText_ = UI::Text::Create(alloc, L"", UI::kAlignCentre, 0, 0);
    AddChild(connectionText_);
    connectionText_->SetColor(UI::ColorTable["editTextDisabled"]);
    connectionText_->SetFont(fonts.Find("ui/font/subtitle"));
    connectionText_->SetWordWrap(false);

    // Must precede the lines below: it creates addressEdit_ and connectButton_ and puts the typed
    // row at index 0 of addressRows_.
    BuildTypedAddressRow();

    addressEdit_->SetText(TheAppConfig.connect_ui.last_server_addr->GetValue());
    addressEdit_->SetTag(g_strOrv.connection_dialog.addres_hint->GetValue());
    // The whole remembered address is selected, so typing replaces it.
    addressEdit_->SetSelection(0, -1);
    GetWindowManager()->SetFocus(addressEdit_.Get());

    serverSubscription_ = server_->AddServerListener(this);
    statusSubscription_ = connection_->AddStatusListener(this);

    SetSprite(atlas.Find("orv/connection_dlg"), 0, kAllFromSprite);
    SetClipChildren(true);

    // Brings buttons, edit and list into line with the connection state before any notice arrives.
    OnConnectionStateChanged();
}

ConnectionDlg::~ConnectionDlg()
{
    // The widgets outlive this object's own part (the tree ends them later): none may call
    // back into it.
    tick_.reset();
    applicationList_->OnSelect = nullptr;
    addressEdit_->OnChange = nullptr;
}

// This row stays at index 0: RemoveDeviceRows keeps the first row and drops the rest, and the
// connect button is reached as connectButton_ rather than through the row.
void ConnectionDlg::BuildTypedAddressRow()
{
    const UI::AllocationInfo alloc{GetContext()};
    AddressRow row;
    row.background = UI::Window::Create(alloc);
    applicationPanel_->AddChild(row.background);
    row.background->SetSprite(GetSpriteAtlas().Find("orv/address/bkgr"), 0, kAllFromSprite);
    row.background->SetOuterPosition(0, 0);
    row.background->SetOuterSize(kPanelWidth, kRowHeight);
    row.background->ShowBackground(true);
    row.background->ShowBorder(true);

    addressEdit_ = UI::Edit::Create(alloc, 0, 0, kEditWidth);
    row.background->AddChild(addressEdit_);
    addressEdit_->OnChange = [this] { OnConnectionStateChanged(); };

    connectButton_ = UI::ImageButton::Create(alloc, "orv/button/connect", 0, 0);
    row.background->AddChild(connectButton_);
    PlaceRowButton(*row.background, *connectButton_);
    // Centred after the button is placed, rounded down to a whole pixel.
    addressEdit_->SetOuterPosition(
        3, std::floor((kRowHeight - addressEdit_->GetOuterSize().y) * 0.5f));

    row.button = connectButton_;
    addressRows_.push_back(std::move(row));
}

// ---- typed address and connection state ----------------------------------------------------

void ConnectionDlg::Connect()
{
    // Empty text does nothing; kThisMachine is sent as localhost; a parse failure goes to the
    // status bar and no connection starts.
    const std::wstring& text = addressEdit_->GetText();
    if (text.empty()) return;
    ConnectionAddress address;
    try {
        address = ConnectionAddress::Parse(text == kThisMachine ? L"localhost" : text);
    } catch (const OrvExceptionBase& error) {
        ShowAddressError(error);
        return;
    }
    connection_->Connect(address, false);
}

void ConnectionDlg::Disconnect()
{
    connection_->Disconnect();
}

void ConnectionDlg::ShowAddressError(const OrvExceptionBase& error)
{
    // A malformed address is the user's typing, not a reason to end the program.
    statusBar_->SetStatus(this, error.GetText(), MessageLevel::kError);
}

bool ConnectionDlg::OnKeyDown(int key, int)
{
    // Enter connects only while the slide is fully closed; otherwise the key is returned
    // unhandled.
    if (key != UI::kKeyEnter || slide_.GetState() != ConnectionSlide::kClosed) return false;
    Connect();
    return true;
}

void ConnectionDlg::OnConnectionStateChanged()
{
    const ConnectionState state = connection_->GetState();
    // Outside a connection attempt the list selection is cleared without acting on it.
    if (state != CONNECTION_CONNECTING) SetCurrentRowQuietly(kNoRow);
    // While disconnected the status is kept, so an error from a failed attempt stays in view.
    if (state != CONNECTION_DISCONNECTED) statusBar_->ClearStatus(this);
    ClearRowIcons();
    const ConnectionAddress current = connection_->GetAddress();
    std::vector<std::wstring> rowAddresses;
    rowAddresses.reserve(addressRows_.size());
    for (const AddressRow& row : addressRows_) rowAddresses.push_back(row.address.text);
    // Decides each row's button, what the typed row's button does and which widgets are enabled.
    const ConnectionView view =
        ConnectionView::For(state, addressEdit_->GetTextLength() > 0, rowAddresses, current.text);

    monitorEdit_->SetVisible(false);
    monitorLabel_->SetVisible(false);
    ShowRowButtons(view);
    // The same button connects or disconnects; its callback is swapped on every state change.
    if (view.typedAction == ConnectionView::Action::kConnect)
        connectButton_->ClickCallback = [this] { Connect(); };
    else
        connectButton_->ClickCallback = [this] { Disconnect(); };
    connectButton_->SetEnabled(view.typedEnabled);
    returnButton_->SetEnabled(view.returnEnabled);
    if (view.returnEnabled)
        returnButton_->ClickCallback = [this] { Disconnect(); };
    else
        returnButton_->ClickCallback = nullptr;
    // Disabling the edit dropped its focus and put its caret at the start: a correction typed
    // after the attempt ends must reach the end of the address without a click.
    const bool editReturns = view.editEnabled && !addressEdit_->IsEnabled();
    addressEdit_->SetEnabled(view.editEnabled);
    applicationList_->SetEnabled(view.listEnabled);
    if (editReturns) {
        addressEdit_->SetSelection(-1, -1);
        UI::WindowManager* windows = GetWindowManager();
        UI::Container* focus = windows->GetFocus();
        if (!focus || IsAncestorOf(focus)) windows->SetFocus(addressEdit_.Get());
    }
    // Only a connected state goes on to the label, the saved address and the monitor address.
    if (state != CONNECTION_CONNECTED) return;

    connectionText_->SetText(L"Connected to: " + current.host);
    // Saved only once connected, so the constructor fills the edit next time with an address that
    // worked.
    TheAppConfig.connect_ui.last_server_addr->SetValue(addressEdit_->GetText());
    if (server_->IsApplicationConnection()) ShowMonitorAddress();
}

void ConnectionDlg::ShowRowButtons(const ConnectionView& view)
{
    // Bound by both sizes: rows without a button entry, or with a null button, keep what they
    // show.
    for (size_t i = 0; i < addressRows_.size() && i < view.rowButtons.size(); ++i) {
        UI::ImageButton* button = addressRows_[i].button.Get();
        if (!button) continue;
        const ConnectionView::Button kind = view.rowButtons[i];
        button->SetVisible(kind != ConnectionView::Button::kHidden);
        if (kind == ConnectionView::Button::kHidden) continue;
        button->SetSprite(kind == ConnectionView::Button::kStop ? stopSprite_ : connectSprite_,
                          button->GetState(), kButtonLayers);
    }
}

void ConnectionDlg::ShowMonitorAddress()
{
    monitorLabel_->SetVisible(true);
    ConnectionAddress address;
    // GetApplicationAddress fills address when it returns true; otherwise the last server address
    // stands in the edit.
    monitorEdit_->SetText(server_->GetApplicationAddress(address)
                              ? address.text
                              : TheAppConfig.connect_ui.last_server_addr->GetValue());
    monitorEdit_->SetTag(g_strOrv.connection_dialog.addres_hint->GetValue());
    monitorEdit_->SetSelection(0, -1);
    monitorEdit_->SetVisible(true);
    GetWindowManager()->SetFocus(monitorEdit_.Get());
}

void ConnectionDlg::OnStatusMessage(const std::wstring& text, int code)
{
    statusBar_->SetStatus(this, text, code);
}

// ---- the slide -----------------------------------------------------------------------------

void ConnectionDlg::OnConnectionChanged()
{
    // Without a server the slide closes and the list's status, kept under ListOwner rather than
    // this, is cleared.
    if (!server_->GetServer()) {
        slide_.Close();
        statusBar_->ClearStatus(ListOwner());
        return;
    }
    // When Open returns false the selection and focus are left as they are.
    if (!slide_.Open()) return;
    // Without the guard: the choice of "nothing" is acted on.
    applicationList_->SetCurrentRow(kNoRow, false);
    UI::WindowManager* windows = GetWindowManager();
    // Focus inside the dialog is dropped as the slide opens; focus elsewhere is left.
    if (windows && IsAncestorOf(windows->GetFocus())) windows->SetFocus(nullptr);
}

void ConnectionDlg::OnTick(float seconds)
{
    // Runs on every tick, whatever the slide's state.
    StepProgressIcon(seconds);
    const float slideTime = TheAppConfig.slide_time->GetFloat();
    switch (slide_.GetState()) {
    case ConnectionSlide::kOpening: {
        // The list appears only once connected; focus moves to it unless another part of the
        // window holds it.
        if (connection_->GetState() == CONNECTION_CONNECTED &&
            !applicationList_->IsVisibleInTree()) {
            applicationList_->SetVisible(true);
            UI::WindowManager* windows = GetWindowManager();
            UI::Container* focus = windows->GetFocus();
            if (!focus || IsAncestorOf(focus)) windows->SetFocus(applicationList_);
        }
        slide_.Advance(seconds, slideTime);
        LayOut();
        break;
    }
    case ConnectionSlide::kClosing:
        slide_.Advance(seconds, slideTime);
        // Hidden once fully closed, so the list can't keep focus or keys behind the rows.
        if (slide_.GetState() == ConnectionSlide::kClosed) applicationList_->SetVisible(false);
        LayOut();
        break;
    default:
        break;
    }
}

void ConnectionDlg::FocusApplicationList()
{
    // Nothing while the slide closes or the list is hidden.
    if (slide_.GetState() == ConnectionSlide::kClosing || !applicationList_->IsVisibleInTree())
        return;
    GetWindowManager()->SetFocus(applicationList_);
}

void ConnectionDlg::OnResized(float w, float h)
{
    // Progress p runs from 0, closed, to 1, open: at 0 the header sits its own height above the
    // top, at 1 at the top.
    const float p = slide_.GetProgress(TheAppConfig.slide_time->GetFloat());

    header_->SetSize(GetOuterSize().x, TheAppConfig.toolbar.height->GetFloat());
    header_->SetPosition(-GetBorderLeft(), std::floor(header_->GetOuterSize().y * (p - 1)));
    const float margin =
        std::floor((header_->GetSize().y - returnButton_->GetOuterSize().y) * 0.5f);
    returnButton_->SetPosition(returnButton_->GetBorderLeft() + margin,
                               returnButton_->GetBorderTop() + margin);

    for (size_t i = 0; i < addressRows_.size(); ++i) {
        if (!addressRows_[i].background) continue;
        // Row i goes from i pitches down to one row height above the panel; at p = 0.5 row 2 sits
        // at kRowPitch - kRowHeight / 2.
        addressRows_[i].background->SetOuterPosition(0, float(i) * kRowPitch * (1 - p) -
                                                            kRowHeight * p);
    }

    const float top = header_->GetOuterBottom();
    const float below = h - top;
    const UI::Window* lastRow =
        addressRows_.empty() ? nullptr : addressRows_.back().background.Get();
    const float rowsBottom = lastRow ? lastRow->GetOuterBottom() : 0;
    // Room below the header less twice the stack of bottom texts, never below 0.
    const float listHeight =
        std::max(0.0f, below - 2 * (updateLink_->GetOuterSize().y + versionText_->GetSize().y +
                                    kTextGap + kVersionGap));
    applicationList_->SetOuterPosition(0, rowsBottom);
    applicationList_->SetOuterSize(applicationPanel_->GetSize().x, listHeight);

    connectionText_->SetPosition(
        std::floor((w - connectionText_->GetSize().x) * 0.5f),
        std::floor((versionText_->GetSize().y + kVersionGap + kTextGap) * 0.5f +
                   header_->GetSize().y));
    // Label fades in with the slide: p = 0.5 gives alpha 127; at 0 it is hidden.
    const uint32_t alpha = uint32_t(p * 255);
    connectionText_->SetColor((connectionText_->GetColor() & 0xFFFFFF) | alpha << 24);
    connectionText_->SetVisible(alpha != 0);

    const UI::Vec2 text = connectionText_->GetPosition();
    monitorLabel_->SetPosition(text.x, text.y + connectionText_->GetSize().y + kTextGap);
    monitorEdit_->SetPosition(monitorLabel_->GetPosition().x + monitorLabel_->GetSize().x +
                                  kMonitorSpacing,
                              monitorLabel_->GetPosition().y);

    // Closed, the panel holds the rows only; open, the last row ends at 0, so the list alone fills
    // listHeight.
    applicationPanel_->SetSize(kPanelWidth, p * listHeight + rowsBottom);
    // Centred in the area below the header.
    applicationPanel_->SetOuterPosition(
        std::floor((w - applicationPanel_->GetOuterSize().x) * 0.5f),
        std::floor((below - applicationPanel_->GetOuterSize().y) * 0.5f) + top);

    versionText_->SetPosition(w - versionText_->GetOuterSize().x - kCornerMargin,
                              h - versionText_->GetOuterSize().y - kTextGap);
    PlaceUpdateLink();
}

// ---- the update notice ---------------------------------------------------------------------

void ConnectionDlg::ShowUpdateNotice(const std::string& version, const std::string& address)
{
    // Kept for OpenUpdateLink when the link is clicked.
    updateAddress_ = address;
    updateLink_->SetText(L"New version is available (" + Utf8::ToWide(version) + L")");
    PlaceUpdateLink();
    updateLink_->SetVisible(true);
}

// Above the version text, in the bottom right corner.
void ConnectionDlg::PlaceUpdateLink()
{
    updateLink_->SetOuterPosition(GetSize().x - updateLink_->GetOuterSize().x - kCornerMargin,
                                  GetSize().y - versionText_->GetOuterSize().y -
                                      updateLink_->GetOuterSize().y);
}

void ConnectionDlg::HideUpdateNotice()
{
    updateLink_->SetVisible(false);
}

void ConnectionDlg::OpenUpdateLink()
{
    OpenLink(updateAddress_);
}

// ---- the application list ------------------------------------------------------------------

void ConnectionDlg::SetCurrentRowQuietly(unsigned row)
{
    // The previous guard value is restored, so a quiet change inside another guarded one leaves
    // the guard on.
    const bool guarded = std::exchange(selectionGuard_, true);
    applicationList_->SetCurrentRow(row, false);
    selectionGuard_ = guarded;
}

std::vector<ApplicationRow> ConnectionDlg::ReadRows() const
{
    // A copy of each row's data, group size and enabled flag, for the helpers that take rows.
    std::vector<ApplicationRow> rows(applicationList_->GetRowCount());
    for (unsigned r = 0; r < rows.size(); ++r) {
        rows[r].data = applicationList_->GetRowData(r);
        rows[r].groupSize = applicationList_->GetGroupSize(r);
        rows[r].enabled = applicationList_->IsRowEnabled(r);
    }
    return rows;
}

void ConnectionDlg::OnApplicationsChanged()
{
    {
        // Clearing may report a selection change; the guard keeps OnApplicationChosen from acting
        // on it.
        const bool guarded = std::exchange(selectionGuard_, true);
        applicationList_->Clear();
        selectionGuard_ = guarded;
    }
    const ApplicationRowList built = BuildApplicationRows(*server_);
    for (const ApplicationRow& row : built.rows) {
        const unsigned r = applicationList_->AddRow(row.text, row.data);
        // A nonzero group size marks a group header, which OnApplicationChosen ignores.
        if (row.groupSize != 0) applicationList_->SetGroupSize(r, row.groupSize);
        if (!row.enabled) applicationList_->SetRowEnabled(r, false);
    }
    if (built.current != kNoRow) SetCurrentRowQuietly(built.current);

    // An empty list while a server is present shows the waiting text under the list's own status
    // key.
    if (applicationList_->GetRowCount() == 0 && server_->GetServer())
        statusBar_->SetStatus(ListOwner(), kWaitingText, MessageLevel::kPlain);
    else
        statusBar_->ClearStatus(ListOwner());
}

void ConnectionDlg::SyncSelection()
{
    std::vector<ApplicationRow> rows = ReadRows();
    // Works on the copy; only the enabled flags that changed are written back to the list.
    const unsigned current = SyncApplicationRows(
        rows, *server_, TheAppConfig.connect_ui.enable_application_reconnect->Get());
    for (unsigned r = 0; r < rows.size(); ++r) {
        if (rows[r].enabled != applicationList_->IsRowEnabled(r))
            applicationList_->SetRowEnabled(r, rows[r].enabled);
    }
    SetCurrentRowQuietly(current);
}

void ConnectionDlg::OnSelectedApplicationChanged()
{
    // The status is cleared only once some application is selected.
    if (server_->GetSelectedApplicationId() != NO_APPLICATION) statusBar_->ClearStatus(this);
    ClearRowIcons();
    SyncSelection();
}

void ConnectionDlg::OnApplicationChosen(unsigned row)
{
    // Changes made through SetCurrentRowQuietly or the guarded clear end here.
    if (selectionGuard_) return;
    ClearRowIcons();
    SyncSelection();
    // The rows are synced first, even when the choice is then dropped as out of range or a group
    // header.
    if (row == kNoRow || row >= applicationList_->GetRowCount()) return;
    if (applicationList_->GetGroupSize(row) != 0) return;
    const int64_t index = applicationList_->GetRowData(row);
    // The placeholder's -1 would read as "select nothing" and end the running analysis.
    if (index < 0) return;
    server_->SelectApplication(uint32_t(index), nullptr);
    // An application connection also needs the monitor address, read from monitorEdit_; a parse
    // error stops before ConnectApplication.
    if (!server_->IsApplicationConnection()) return;
    ConnectionAddress address;
    try {
        address = ConnectionAddress::Parse(monitorEdit_->GetText());
    } catch (const OrvExceptionBase& error) {
        ShowAddressError(error);
        return;
    }
    server_->ConnectApplication(address);
}

void ConnectionDlg::ClearRowIcons()
{
    // Counting down with r-- > 0 stops cleanly on an empty list without unsigned wrap.
    for (unsigned r = applicationList_->GetRowCount(); r-- > 0;)
        applicationList_->SetRowIcon(r, -1, 0);
}

void ConnectionDlg::StepProgressIcon(float seconds)
{
    // With nothing selected the icons are cleared and iconTime_ is not advanced.
    if (server_->GetSelectedApplicationId() == NO_APPLICATION) {
        ClearRowIcons();
        return;
    }
    iconTime_ += seconds;
    const unsigned row = ProgressIconRow(ReadRows(), *server_);
    // Nothing drawn without a row to mark or with a negative sprite index.
    if (row == kNoRow || progressSprite_ < 0) return;
    const int frame = ProgressIconFrame(iconTime_, TheAppConfig.animation_speed->GetFloat(),
                                        int(GetSpriteAtlas().GetFrameCount(progressSprite_)));
    applicationList_->SetRowIcon(row, progressSprite_, frame);
}

// ---- Android device rows -------------------------------------------------------------------

void ConnectionDlg::SetDeviceManager(const std::shared_ptr<Android::IDeviceManager>& manager)
{
    // A null manager ends the subscription; the device rows already shown are not touched.
    if (!manager) {
        deviceSubscription_.reset();
        return;
    }
    statusBar_->ClearStatus(this);
    deviceSubscription_ = manager->Subscribe(this);
    // Fills the rows at once instead of waiting for the manager's first notice.
    OnDeviceListChanged(manager);
}

void ConnectionDlg::OnDeviceListChanged(std::shared_ptr<Android::IDeviceManager> manager)
{
    // Rows are rebuilt from scratch on each change rather than matched by serial.
    RemoveDeviceRows();
    if (manager) {
        for (DeviceRow& device : ListDeviceRows(*manager))
            addressRows_.push_back(MakeDeviceRow(device.serial, device.address));
    }
    // New rows show what the connection state shows for theirs.
    std::vector<std::wstring> rowAddresses;
    for (const AddressRow& row : addressRows_) rowAddresses.push_back(row.address.text);
    ShowRowButtons(ConnectionView::For(connection_->GetState(), addressEdit_->GetTextLength() > 0,
                                       rowAddresses, connection_->GetAddress().text));
    LayOut();
}

void ConnectionDlg::RemoveDeviceRows()
{
    // Index 0 is the typed address row and stays.
    for (size_t i = 1; i < addressRows_.size(); ++i) {
        if (addressRows_[i].background) addressRows_[i].background->RemoveFromParent();
    }
    addressRows_.resize(1);
}

ConnectionDlg::AddressRow ConnectionDlg::MakeDeviceRow(const std::wstring& serial,
                                                       const ConnectionAddress& address)
{
    const UI::AllocationInfo alloc{GetContext()};
    AddressRow row;
    row.address = address;
    row.background = UI::Window::Create(alloc);
    // Its position is set by OnResized from its index in addressRows_.
    applicationPanel_->AddChildFirst(row.background.Get());
    row.background->SetSprite(GetSpriteAtlas().Find("orv/address/bkgr"), 0, kAllFromSprite);
    row.background->SetOuterSize(kPanelWidth, kRowHeight);
    row.background->ShowBackground(true);
    row.background->ShowBorder(true);

    UI::Handle<UI::Text> text =
        UI::Text::Create(alloc, serial, UI::kAlignMiddleLeft, kSerialLeft, 0);
    row.background->AddChild(text);
    text->SetSize(kPanelWidth, kRowHeight);
    text->SetColor(UI::ColorTable["editTextDisabled"]);
    text->SetWordWrap(false);

    row.button = UI::ImageButton::Create(alloc, "orv/button/connect", 0, 0);
    row.background->AddChild(row.button);
    PlaceRowButton(*row.background, *row.button);
    // The address is captured by value, so the button keeps its device's address after the rows
    // are rebuilt.
    row.button->ClickCallback = [this, address] { OnDeviceButton(address); };
    return row;
}

void ConnectionDlg::OnDeviceButton(const ConnectionAddress& address)
{
    // Any state other than disconnected disconnects, whichever address the connection is on.
    if (connection_->GetState() == CONNECTION_DISCONNECTED)
        connection_->Connect(address, false);
    else
        connection_->Disconnect();
}

// Device manager errors share this dialog's status key with address errors, so either replaces the
// other.
void ConnectionDlg::OnError(std::shared_ptr<Android::IDeviceManager>, std::string text)
{
    statusBar_->SetStatus(this, Utf8::ToWide(text), MessageLevel::kError);
}
