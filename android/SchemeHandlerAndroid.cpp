// The connection side of the "android" scheme: connect, poll, disconnect, state and status.
#include "android/SchemeHandlerAndroid.h"

#include "ServerAPI/MessageHeader.h"
#include "Utils/Environment.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "server/SchemeTransport.h"
#include "server/ServerAPI.h"

#include <utility>

namespace {

// An empty detail (a command that failed without a word) leaves the entry alone.
std::wstring Joined(const Config::String* entry, const std::wstring& detail)
{
    // Example: an entry "Error" with the detail "timeout" gives "Error: timeout".
    return detail.empty() ? entry->GetValue() : entry->GetValue() + L": " + detail;
}

}  // namespace

// The PATH in effect now is saved, so that SetAdbPath always rebuilds from it rather than stacking
// folders.
SchemeHandlerAndroid::SchemeHandlerAndroid(ServerAPI* server,
                                           std::shared_ptr<Android::IDeviceManager> deviceManager)
    : deviceManager_(std::move(deviceManager)),
      server_(server),
      encoder_(&transport_),
      decoder_(&encoder_, &server->GetClient()),
      savedPath_(OS_UTILS::GetEnv("PATH"))
{
    // The transport reports its state and messages back to this handler as an
    // IConnectionStatusListener.
    transportSubscription_ = transport_.Subscribe(this);
    serverSubscription_ = server_->AddServerListener(this);
}

SchemeHandlerAndroid::~SchemeHandlerAndroid()
{
    Disconnect();
}

void SchemeHandlerAndroid::ReportStateChange()
{
    statusListeners_.ForEach([](IConnectionStatusListener& l) { l.OnConnectionStateChanged(); });
}

// An error from Connect is held until here, so listeners hear it, and the disconnection follows,
// on the next update rather than inside Connect.
void SchemeHandlerAndroid::Update(double)
{
    if (!pendingError_.empty()) {
        // The error is moved out and cleared before it is reported, so an error set again by a
        // listener during the report is kept for the next update.
        const std::wstring message = std::move(pendingError_);
        pendingError_.clear();
        OnStatusMessage(message, MessageLevel::kError);
        Disconnect();
        return;
    }
    // When PollSchemeTransport returns false, the link is reported broken and the transport is
    // disconnected.
    if (PollSchemeTransport(transport_, &decoder_)) return;
    OnStatusMessage(g_strOrv.transport.conn_broken->GetValue(), MessageLevel::kError);
    transport_.Disconnect();
}

void SchemeHandlerAndroid::Connect(const ConnectionAddress& address, bool flag)
{
    connecting_ = true;
    // The option step of an earlier disconnection would otherwise drop this attempt's device
    // subscription when it completes.
    pendingAction_ = kNoAction;
    pendingDevice_.reset();
    ReportStateChange();
    try {
        if (!deviceManager_ || !deviceManager_->IsAdbFound())
            throw CATALOGUE_FAILURE(adm.unable_find_adb);
        if (!address.scheme.empty() && address.scheme != L"android")
            throw CATALOGUE_FAILURE(schemeandroid.unsupported_format);
        PickDevice(address);
        // The handler subscribes before Initialize so that the device's OnInitialized or OnError
        // reaches it.
        deviceSubscription_ = device_->Subscribe(static_cast<Android::IDeviceListener*>(this));
        device_->SetVsyncControlEnabled(vsyncControl_);
        device_->Initialize(flag);
        ReportStateChange();
    } catch (const OrvExceptionBase& e) {
        // Nothing is reported here; Update reports the stored text and disconnects.
        pendingError_ = Joined(g_strOrv.schemeandroid.conn_error, e.GetText());
    } catch (const std::exception& e) {
        pendingError_ = Joined(g_strOrv.schemeandroid.conn_error, Utf8::ToWide(e.what()));
    }
}

void SchemeHandlerAndroid::PickDevice(const ConnectionAddress& address)
{
    std::shared_ptr<Android::IDeviceEnumeration> devices = deviceManager_->GetDevices();
    std::shared_ptr<Android::IDevice> picked;
    ConnectionAddress pickedAddress;
    if (!address.host.empty()) {
        // The host keeps any port suffix: a network device's serial is "address:port".
        for (int i = 0; i < devices->GetCount() && !picked; ++i) {
            std::shared_ptr<Android::IDevice> device = devices->GetItem(i);
            if (Utf8::ToWide(device->GetSerial()) == address.host) picked = device;
        }
        // With a host, the address is kept as it was given.
        pickedAddress = address;
    } else if (devices->GetCount() == 1) {
        picked = devices->GetItem(0);
        std::wstring text = L"android://" + Utf8::ToWide(picked->GetSerial());
        if (!address.path.empty()) text += L"/" + address.path;
        pickedAddress = ConnectionAddress::Parse(text);
    }
    // A failed search fails even after an earlier connection: going on with the earlier device
    // would connect to a device the address does not name.
    if (!picked) throw CATALOGUE_FAILURE(schemeandroid.device_not_found);
    device_ = std::move(picked);
    address_ = std::move(pickedAddress);
}

void SchemeHandlerAndroid::Disconnect()
{
    // The state is taken before anything is cleared, so a handler that was already disconnected
    // does not report again.
    const ConnectionState before = GetState();
    connecting_ = false;
    serverAddress_.clear();
    // Another scheme may be attached by now; only this handler's own attachment ends here.
    if (server_->GetServer() == static_cast<IServer*>(this)) server_->SetServer(nullptr);
    ClearSelection();
    transport_.Disconnect();
    DropApplication();
    applications_.reset();
    address_ = ConnectionAddress{};
    // The option step is heard only while a device subscription exists; the check is made before
    // ApplyOptions runs.
    const bool optionStepHeard = device_ && deviceSubscription_;
    if (device_) {
        device_->CancelCommands();
        // The device is kept alive with its subscription until OnOptionsApplied or OnError ends
        // the step in FinishOptionStep.
        pendingDevice_ = device_;
        pendingAction_ = kFinishDisconnect;
        device_->ApplyOptions();
    }
    // A disconnection whose option step is heard reports when it completes; every other one
    // reports now, so that listeners never stay at "connecting".
    if (!optionStepHeard && before != CONNECTION_DISCONNECTED) ReportStateChange();
}

ConnectionState SchemeHandlerAndroid::GetState()
{
    // Connect sets connecting_; OnInitialized and Disconnect clear it. Once it is clear, holding
    // an application snapshot means connected.
    if (connecting_) return CONNECTION_CONNECTING;
    return applications_ ? CONNECTION_CONNECTED : CONNECTION_DISCONNECTED;
}

ConnectionAddress SchemeHandlerAndroid::GetAddress()
{
    return address_;
}

std::unique_ptr<Subscription>
SchemeHandlerAndroid::AddStatusListener(IConnectionStatusListener* listener)
{
    // New listeners go to the front, so the newest one hears events first.
    return SubscriptionImpl<IConnectionStatusListener>::Prepend(statusListeners_, listener);
}

// Clears the pending action before acting, so a call made from within does not see it again.
// kFinishDisconnect drops the device subscription and the kept device, then reports the state.
// kStartSelected starts the application selected while another one ran.
void SchemeHandlerAndroid::FinishOptionStep()
{
    const PendingAction action = pendingAction_;
    pendingAction_ = kNoAction;
    if (action == kFinishDisconnect) {
        deviceSubscription_.reset();
        pendingDevice_.reset();
        ReportStateChange();
    } else if (action == kStartSelected) {
        StartSelectedApplication();
    }
}

void SchemeHandlerAndroid::OnOptionsApplied(std::shared_ptr<Android::IDevice>)
{
    FinishOptionStep();
}

void SchemeHandlerAndroid::OnError(std::shared_ptr<Android::IDevice>, const std::string& text)
{
    // During an option step, an error ends the step as if it had succeeded, with no message and no
    // disconnection.
    if (pendingAction_ != kNoAction) return FinishOptionStep();
    OnStatusMessage(
        Joined(g_strOrv.schemeandroid.device_error, Utf8::ToWideShortened(text, kMaxPeerTextBytes)),
        MessageLevel::kError);
    Disconnect();
}

void SchemeHandlerAndroid::OnError(std::shared_ptr<Android::IDeviceManager>, std::string text)
{
    OnStatusMessage(
        Joined(g_strOrv.schemeandroid.device_error, Utf8::ToWideShortened(text, kMaxPeerTextBytes)),
        MessageLevel::kError);
    Disconnect();
}

void SchemeHandlerAndroid::OnStatusMessage(const std::wstring& text, int code)
{
    // The text that SchemeStatusText makes from the message and the two catalogue entries is
    // passed unchanged, with code, to every status listener.
    const std::wstring& passed =
        SchemeStatusText(text, *g_strOrv.schemeandroid.connection_init_fail,
                         *g_strOrv.schemeandroid.connection_broken);
    statusListeners_.ForEach(
        [&](IConnectionStatusListener& l) { l.OnStatusMessage(passed, code); });
}

void SchemeHandlerAndroid::SetAdbPath(const std::string& folder)
{
    // Example: the folder "/opt/adb" and the saved "/usr/bin" give "/opt/adb:/usr/bin"; an empty
    // folder restores the saved PATH.
    OS_UTILS::SetEnv("PATH", folder.empty() ? savedPath_ : folder + ":" + savedPath_);
}

void SchemeHandlerAndroid::SetVoltageFile(const std::wstring& path)
{
    voltageFile_ = path;
    // The path is always stored; it goes to the server now only while the transport is connected,
    // and otherwise OpenApplicationLink passes it on later.
    if (transport_.GetState() == CONNECTION_CONNECTED) server_->SetVoltageFile(path);
}

void SchemeHandlerAndroid::SetCurrentFile(const std::wstring& path)
{
    currentFile_ = path;
    if (transport_.GetState() == CONNECTION_CONNECTED) server_->SetCurrentFile(path);
}

void SchemeHandlerAndroid::SetDeviceManager(
    const std::shared_ptr<Android::IDeviceManager>& deviceManager)
{
    Disconnect();
    // With the pending action and the kept device cleared, an option reply that comes later from
    // the old device finishes nothing.
    pendingAction_ = kNoAction;
    pendingDevice_.reset();
    managerSubscription_.reset();
    deviceManager_ = deviceManager;
    if (!deviceManager_) return;
    // The stored package directory is handed over before subscribing, so every new manager gets
    // it.
    deviceManager_->SetPackageDirectory(packageDirectory_);
    managerSubscription_ =
        deviceManager_->Subscribe(static_cast<Android::IDeviceManagerListener*>(this));
}
