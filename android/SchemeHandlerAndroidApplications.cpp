// The server side of the "android" scheme: the device's applications as the server's list,
// selection and start, and the link to the measurement server inside the started application.
#include "ServerAPI/MessageHeader.h"
#include "android/SchemeHandlerAndroid.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "server/ServerAPI.h"

#include <algorithm>

namespace {

// A pid value meaning no process.
constexpr uint32_t kNoPid = 0xffffffff;
// Every application of a reference board is offered with this pid.
constexpr uint32_t kReferenceBoardPid = 1;
// The measurement server's own list: the application to analyse is the first entry of the
// second distinct category.
constexpr uint32_t kServerApplicationCategory = 1;
constexpr const char* kMonitorPortSuffix = ":12721";

}  // namespace

void SchemeHandlerAndroid::OnInitialized(std::shared_ptr<Android::IDevice> device)
{
    // A device whose run-as state is unknown is refused with a message and a disconnection.
    if (device->GetRunAsState() == Android::RunAsPackageUnknown) {
        OnStatusMessage(g_strOrv.schemeandroid.device_doesnt_supported->GetValue(),
                        MessageLevel::kError);
        Disconnect();
        return;
    }
    // The snapshot is taken before the state is reported, so GetState already answers connected.
    applications_ = device->GetApplications();
    connecting_ = false;
    server_->SetServer(this);
    ReportStateChange();
    OfferApplications();
}

// Builds one record per application, with 1-based ids in snapshot order, and gives the list with
// its distinct categories to the client.
void SchemeHandlerAndroid::OfferApplications()
{
    // A listener told of the state change may have disconnected already.
    if (!applications_ || !device_) return;
    const bool referenceBoard = device_->IsReferenceBoard();
    const int count = applications_->GetCount();
    std::vector<ApplicationInfo> records;
    records.reserve(static_cast<size_t>(count));
    std::vector<std::wstring> categories;
    int analyzable = 0;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<Android::IApplication> application = applications_->GetItem(i);
        ApplicationInfo info;
        info.id = static_cast<uint32_t>(i) + 1;
        info.pid = referenceBoard ? kReferenceBoardPid : kNoPid;
        info.name = Utf8::ToWide(application->GetLabel());
        // The category field carries the component name; OnApplicationList reads the field back as
        // arguments.
        info.category = application->GetComponent();
        const std::wstring category = Utf8::ToWide(application->GetCategory());
        auto found = std::find(categories.begin(), categories.end(), category);
        // Categories are numbered in the order they first appear: A, B, A give the indexes 0, 1, 0
        // and the list [A, B].
        info.categoryIndex = static_cast<uint32_t>(found - categories.begin());
        if (found == categories.end()) categories.push_back(category);
        info.icon = application->GetIcon();
        if (application->IsAnalyzable()) ++analyzable;
        records.push_back(std::move(info));
    }
    // With no analysable application, one extra category is added after the others and a hint is
    // shown.
    if (analyzable == 0) {
        categories.push_back(g_strOrv.schemeandroid.analyzable_apps->GetValue());
        OnStatusMessage(g_strOrv.schemeandroid.make_analyzable_app->GetValue(),
                        MessageLevel::kHint);
    }
    server_->GetClient().OnApplications(records, categories);
}

void SchemeHandlerAndroid::ClearSelection()
{
    selectedId_ = NO_APPLICATION;
    selectedPid_ = kNoPid;
}

void SchemeHandlerAndroid::DropApplication()
{
    applicationSubscription_.reset();
    application_.reset();
}

// Only a change of id acts. With no application running, the first real selection forwards a port
// and starts later in OnServerAddress, while later selections start at once. With one running, the
// transport and the application are dropped, the subscribed metrics are emptied, and the start
// waits for the option step (kStartSelected).
void SchemeHandlerAndroid::SelectApplication(uint32_t id, uint32_t pid, const wchar_t* arguments)
{
    if (id != selectedId_) {
        // Taken before ClearSelection and DropApplication reset the state it depends on.
        const bool running = application_ != nullptr;
        if (device_) device_->CancelCommands();
        if (running) {
            transport_.Disconnect();
            ClearSelection();
            DropApplication();
        }
        selectedId_ = id;
        selectedPid_ = pid;
        // A null pointer means no arguments, stored as an empty string.
        arguments_ = arguments ? Utf8::FromWide(arguments) : std::string();
        if (!running) {
            // An option step that was to start an earlier selection was cancelled above.
            if (pendingAction_ == kStartSelected) pendingAction_ = kNoAction;
            // The port forwarded for the first selection serves every later one.
            if (id != NO_APPLICATION && device_ && serverAddress_.empty())
                device_->ForwardPort(kFirstLocalPort, kLocalPortLimit, kDevicePort);
            else
                StartSelectedApplication();
        } else {
            server_->GetClient().OnSubscribedMetrics({});
            pendingAction_ = kStartSelected;
            if (device_) device_->ApplyOptions();
        }
    }
    // Deselecting on a reference board ends the whole connection.
    if (device_ && device_->IsReferenceBoard() && id == NO_APPLICATION) Disconnect();
}

void SchemeHandlerAndroid::OnServerAddress(std::shared_ptr<Android::IDevice>,
                                           const std::string& address)
{
    // A non-empty serverAddress_ marks the forward as done for later selections.
    serverAddress_ = Utf8::ToWide(address);
    StartSelectedApplication();
}

void SchemeHandlerAndroid::StartSelectedApplication()
{
    if (selectedId_ == NO_APPLICATION) return;
    // The id may come from the measurement server's own list: it must name an entry here.
    const uint32_t count = applications_ ? static_cast<uint32_t>(applications_->GetCount()) : 0;
    // Ids are 1-based indexes into the snapshot, so id 3 is item 2. An id outside 1..count is
    // reported and cleared, and ServerAPI is told that no application is current.
    if (selectedId_ < 1 || selectedId_ > count) {
        OnStatusMessage(g_strOrv.schemeandroid.app_error->GetValue(), MessageLevel::kError);
        ClearSelection();
        DropApplication();
        server_->OnCurrentApplication(NO_APPLICATION, kNoPid, nullptr);
        return;
    }
    std::shared_ptr<Android::IApplication> application =
        applications_->GetItem(static_cast<int>(selectedId_ - 1));
    application_ = application;
    // The handler subscribes before StartForAnalysis so that OnStarted or OnError reaches it.
    applicationSubscription_ =
        application->Subscribe(static_cast<Android::IApplicationListener*>(this));
    application->StartForAnalysis(arguments_.empty() ? nullptr : arguments_.c_str());
}

void SchemeHandlerAndroid::OnStarted(std::shared_ptr<Android::IApplication>)
{
    // Connects the transport to the forwarded local port; the link is opened once the transport
    // reports connected.
    transport_.Connect(serverAddress_);
}

void SchemeHandlerAndroid::OnError(std::shared_ptr<Android::IApplication>, const std::string& text)
{
    OnStatusMessage(g_strOrv.schemeandroid.app_error->GetValue() + L": " +
                        Utf8::ToWideShortened(text, kMaxPeerTextBytes),
                    MessageLevel::kError);
    ClearSelection();
    DropApplication();
    server_->OnCurrentApplication(NO_APPLICATION, kNoPid, nullptr);
}

void SchemeHandlerAndroid::OpenApplicationLink()
{
    // The encoder becomes the current application's server side. The stored files and the
    // fine-grained setting are passed here because the setters pass them on only while connected.
    server_->OnCurrentApplication(selectedId_, selectedPid_, static_cast<IServerApp*>(&encoder_));
    if (device_) device_->SetAutoApply(true);
    server_->SetVoltageFile(voltageFile_);
    server_->SetCurrentFile(currentFile_);
    server_->EnableFineGrained(fineGrained_);
}

void SchemeHandlerAndroid::OnConnectionStateChanged()
{
    switch (transport_.GetState()) {
    case CONNECTION_CONNECTED:
        // A reference board's link opens with the server's own application list.
        if (!(device_ && device_->IsReferenceBoard())) OpenApplicationLink();
        break;
    case CONNECTION_DISCONNECTED:
        // On a lost link, the selection and the application are cleared and the device stops
        // auto-applying options.
        server_->OnCurrentApplication(NO_APPLICATION, kNoPid, nullptr);
        ClearSelection();
        DropApplication();
        if (device_) device_->SetAutoApply(false);
        break;
    case CONNECTION_CONNECTING:
        break;
    }
}

bool SchemeHandlerAndroid::OnApplicationList(const std::vector<ApplicationInfo>& applications)
{
    // With no application running, this returns false and does nothing else.
    if (!application_) return false;
    auto found =
        std::find_if(applications.begin(), applications.end(), [](const ApplicationInfo& entry) {
            // Selects the first entry of the second distinct category, on the server side through
            // the encoder.
            return entry.categoryIndex == kServerApplicationCategory;
        });
    if (found != applications.end()) {
        const ApplicationInfo entry = *found;  // the list may change under the calls below
        selectedId_ = entry.id;
        selectedPid_ = entry.pid;
        arguments_ = entry.category;
        OpenApplicationLink();
        encoder_.SelectApplication(entry.id, entry.pid, L"");
    }
    // Found or not, the server's own list never reaches the listeners while an application runs.
    return true;
}

void SchemeHandlerAndroid::ConnectApplication(const ConnectionAddress& address)
{
    if (!device_) return;
    device_->WriteMonitorAddress(Utf8::FromWide(address.text) + kMonitorPortSuffix);
    applicationAddress_ = address;
}

bool SchemeHandlerAndroid::GetApplicationAddress(ConnectionAddress& address)
{
    if (!device_) return false;
    const std::string network = device_->GetNetworkAddress();
    if (network.empty()) return false;
    try {
        // Parse throws when the device's text is not an address.
        address = ConnectionAddress::Parse(Utf8::ToWide(network));
    } catch (const OrvExceptionBase&) {
        return false;  // the device's text is no address: there is none to offer
    }
    return true;
}

bool SchemeHandlerAndroid::IsApplicationConnection()
{
    return device_ && device_->IsReferenceBoard();
}

void SchemeHandlerAndroid::OnServerReady(std::shared_ptr<Android::IDevice>)
{
    // Connects to the address last given to ConnectApplication.
    transport_.Connect(applicationAddress_.text);
}
