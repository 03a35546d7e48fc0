#pragma once
// The connection screen's dialog: the typed-address row and one row per Android device in a
// framed column, the application list that slides open under them once a measurement server
// is attached, a header with the return (disconnect) button, the "Connected to: " line, the
// monitor address of targets that need one, and the version text with the update notice.
// It follows the connection manager, the server model and the device manager through their
// listener interfaces; its connection problems are its own status entry in the status bar.
// Main thread only.
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "android/IDeviceManager.h"
#include "app/ApplicationRows.h"
#include "app/ConnectionSlide.h"
#include "app/ConnectionView.h"
#include "server/ConnectionAddress.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/Window.h"

#include <memory>
#include <string>
#include <vector>

class ConnectionManager;
class OrvExceptionBase;
class ServerAPI;
class StatusBar;

namespace UI {
class Edit;
class ImageButton;
class Text;
class TextButton;
class TickSubscription;
}  // namespace UI

class ConnectionDlg : public UI::Window,
                      public IServerListener,
                      public IConnectionStatusListener,
                      public Android::IDeviceManagerListener {
public:
    using ApplicationList = UI::ListAdapter<UI::ListDataSourceDefault, UI::List>;

    static constexpr unsigned kNoRow = UI::List::kNoRow;
    static constexpr float kPanelWidth = 460;
    static constexpr float kRowHeight = 62;
    static constexpr float kRowPitch = 67;  // rows stand this far apart while the list is closed
    static constexpr wchar_t kThisMachine[] = L"<This Machine>";
    static constexpr wchar_t kWaitingText[] = L"Waiting for application(s) to profile";

    // One address row: row 0 is the typed address (its address empty, its button the connect
    // button), rows 1 to n the Android devices.
    struct AddressRow {
        UI::Handle<UI::Window> background;
        UI::Handle<UI::ImageButton> button;
        ConnectionAddress address;
    };

    // The status bar receives the dialog's entries and must outlive it; none may be null.
    static UI::Handle<ConnectionDlg> Create(const UI::AllocationInfo& alloc, ServerAPI* server,
                                            ConnectionManager* connection, StatusBar* statusBar);
    ConnectionDlg(const UI::AllocationInfo& alloc, ServerAPI* server, ConnectionManager* connection,
                  StatusBar* statusBar);

    // Rows for the manager's devices, rebuilt whenever it reports a change; null ends the
    // registration and keeps the rows.
    void SetDeviceManager(const std::shared_ptr<Android::IDeviceManager>& manager);
    // version: UTF-8; address: what the link opens.
    void ShowUpdateNotice(const std::string& version, const std::string& address);
    void HideUpdateNotice();

    // UI::Container
    bool OnKeyDown(int key, int modifiers) override;
    void OnResized(float width, float height) override;
    void OnTick(float seconds) override;

    // IServerListener
    void OnConnectionChanged() override;
    void OnApplicationsChanged() override;
    void OnSelectedApplicationChanged() override;

    // IConnectionStatusListener
    void OnConnectionStateChanged() override;
    void OnStatusMessage(const std::wstring& text, int code) override;

    // Android::IDeviceManagerListener
    void OnDeviceListChanged(std::shared_ptr<Android::IDeviceManager> manager) override;
    void OnError(std::shared_ptr<Android::IDeviceManager> manager, std::string text) override;

    // The actions of the dialog's controls.
    void Connect();
    void Disconnect();
    void OpenUpdateLink();
    void OnApplicationChosen(unsigned row);
    void OnDeviceButton(const ConnectionAddress& address);
    void ClearRowIcons();
    // The open or opening list takes the keyboard focus once it shows; a closing one does not.
    void FocusApplicationList();

    // What the dialog shows, for its owner and its tests.
    UI::Window* GetApplicationPanel() const { return applicationPanel_.Get(); }
    UI::Edit* GetAddressEdit() const { return addressEdit_.Get(); }
    UI::ImageButton* GetConnectButton() const { return connectButton_.Get(); }
    UI::Text* GetVersionText() const { return versionText_.Get(); }
    UI::TextButton* GetUpdateLink() const { return updateLink_.Get(); }
    const std::string& GetUpdateAddress() const { return updateAddress_; }
    UI::Edit* GetMonitorEdit() const { return monitorEdit_.Get(); }
    UI::Text* GetMonitorLabel() const { return monitorLabel_.Get(); }
    const std::vector<AddressRow>& GetAddressRows() const { return addressRows_; }
    UI::Window* GetHeader() const { return header_.Get(); }
    UI::Text* GetConnectionText() const { return connectionText_.Get(); }
    UI::ImageButton* GetReturnButton() const { return returnButton_.Get(); }
    ApplicationList* GetApplicationList() const { return applicationList_; }
    const ConnectionSlide& GetSlide() const { return slide_; }

protected:
    ~ConnectionDlg() override;

private:
    void BuildTypedAddressRow();
    AddressRow MakeDeviceRow(const std::wstring& serial, const ConnectionAddress& address);
    void RemoveDeviceRows();
    void ShowRowButtons(const ConnectionView& view);
    void ShowMonitorAddress();
    void PlaceUpdateLink();
    void SyncSelection();
    // The list's rows as the row model sees them (texts left out).
    std::vector<ApplicationRow> ReadRows() const;
    void StepProgressIcon(float seconds);
    // Makes the row current with the selection guard set, so that no choice is acted on.
    void SetCurrentRowQuietly(unsigned row);
    // Where a typed or monitor address that does not parse is reported.
    void ShowAddressError(const OrvExceptionBase& error);
    void LayOut() { OnResized(GetSize().x, GetSize().y); }
    const void* ListOwner() const { return applicationList_; }

    // Declared in the order of teardown's reverse: the tick stops first, the widgets go next
    // and the three registrations last (status, server, device manager).
    std::unique_ptr<Android::Subscription> deviceSubscription_;
    ConnectionManager* connection_;
    ServerAPI* server_;
    std::unique_ptr<Subscription> serverSubscription_;
    std::unique_ptr<Subscription> statusSubscription_;
    UI::Handle<StatusBar> statusBar_;
    UI::Handle<UI::Window> applicationPanel_;
    UI::Handle<UI::Edit> addressEdit_;
    UI::Handle<UI::ImageButton> connectButton_;
    UI::Handle<UI::Text> versionText_;
    UI::Handle<UI::TextButton> updateLink_;
    std::string updateAddress_;
    UI::Handle<UI::Edit> monitorEdit_;
    UI::Handle<UI::Text> monitorLabel_;
    std::vector<AddressRow> addressRows_;
    UI::Handle<UI::Window> header_;
    UI::Handle<UI::Text> connectionText_;
    UI::Handle<UI::ImageButton> returnButton_;
    ApplicationList* applicationList_ = nullptr;  // a child of the application panel
    ConnectionSlide slide_;
    float iconTime_ = 0;
    int progressSprite_;
    int connectSprite_;
    int stopSprite_;
    std::unique_ptr<UI::TickSubscription> tick_;
    bool selectionGuard_ = false;
};
