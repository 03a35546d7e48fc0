/*
 * Keeps a client-side model of a measurement server. The attached IServer and its current
 * IServerApp call the On… methods, which store applications, metrics and metric sets, state
 * overrides, actions and accepted subscriptions, and then tell the listeners. Calls from the user
 * side are forwarded to server_ or serverApp_, or they change settings that SetServerApp replays
 * to each new application. Metric listeners are grouped into one entry per URI; subscribed URIs
 * listed in the current set go to the application, and the list it accepts maps each sample's
 * index to an entry. HeldSubscriptions and EntryWalk are nesting counters that defer sending that
 * list and erasing emptied entries.
 */
#include "server/ServerAPI.h"

#include "ServerAPI/MessageHeader.h"
#include "Utils/ReusedVector.h"

#include <algorithm>

namespace {

// What the wire sends for "none" as an application id or process id.
constexpr uint32_t kNoneId = 0xFFFFFFFF;
// The application the server announces as id 0 is always sent an empty subscription list.
constexpr uint32_t kAppIdWithoutSubscriptions = 0;

}  // namespace

// The registration of one metric listener; the last one of a URI ends its entry and sends
// the subscription list again.
class ServerAPI::MetricSubscriptionImpl final : public Subscription {
public:
    MetricSubscriptionImpl(ServerAPI& api, EntryList::iterator entry,
                           ListenerList<IMetricListener>::Node node)
        : api_(api),
          entry_(entry),
          node_(node)
    {
    }
    // Holds the ServerAPI by reference, so the subscription has to be destroyed before the
    // ServerAPI is.
    ~MetricSubscriptionImpl() override { api_.RemoveMetricListener(entry_, node_); }

private:
    ServerAPI& api_;
    EntryList::iterator entry_;
    ListenerList<IMetricListener>::Node node_;
};

// While one lives, changed subscriptions are only noted; whoever made it sends them.
class ServerAPI::HeldSubscriptions {
public:
    // Holds nest. While any hold is alive, SubscriptionsChanged only sets subscriptionsChanged_;
    // ChangeSubscriptions or SetServerApp sends once after the last hold ends.
    explicit HeldSubscriptions(ServerAPI& api) : api_(api) { ++api_.subscriptionChanges_; }
    ~HeldSubscriptions() { --api_.subscriptionChanges_; }
    HeldSubscriptions(const HeldSubscriptions&) = delete;
    HeldSubscriptions& operator=(const HeldSubscriptions&) = delete;

private:
    ServerAPI& api_;
};

// Keeps the entries in place while listeners are called, even if one unsubscribes.
class ServerAPI::EntryWalk {
public:
    explicit EntryWalk(ServerAPI& api) : api_(api) { ++api_.entryWalks_; }
    ~EntryWalk()
    {
        // Only the outermost walk erases. Entries emptied during the walk were left in place so
        // the listener lists being walked stayed valid, and the stale flag makes the next sample
        // re-resolve acceptedEntries_.
        if (--api_.entryWalks_ != 0 || !api_.emptiedEntries_) return;
        api_.emptiedEntries_ = false;
        api_.metricSubscriptions_.remove_if(
            [](const MetricSubscriptionEntry& e) { return e.listeners.Empty(); });
        api_.acceptedEntriesStale_ = true;
    }

private:
    ServerAPI& api_;
};

ServerAPI::ServerAPI(uint32_t featureMask) : featureMask_(featureMask) {}

ServerAPI::~ServerAPI()
{
    // Detaching clears the per-server state and notifies, so listeners still registered are called
    // during destruction.
    SetServer(nullptr);
}

void ServerAPI::NotifyAll(void (IServerListener::*operation)())
{
    serverListeners_.ForEach([operation](IServerListener& l) { (l.*operation)(); });
}

void ServerAPI::NotifySubscribedMetrics()
{
    // Listeners see no subscriptions while no application is current, even when
    // acceptedSubscriptions_ still holds some.
    const bool any = HasApplication() && !acceptedSubscriptions_.empty();
    const std::wstring* uris = any ? acceptedSubscriptions_.data() : nullptr;
    const auto count = any ? static_cast<uint32_t>(acceptedSubscriptions_.size()) : 0u;
    serverListeners_.ForEach([&](IServerListener& l) { l.OnSubscribedMetrics(uris, count); });
}

// ---- attachment ----------------------------------------------------------------------------

void ServerAPI::SetServer(IServer* server)
{
    // Setting the already attached server again keeps all state.
    if (server == server_) return;
    // IndexMetrics on the emptied list empties the URI index too. Listeners are told only while an
    // application is current, which is the only time GetMetricCount reports the list.
    if (!metrics_.empty() || !metricSets_.empty()) {
        metrics_.clear();
        IndexMetrics();
        metricSets_.clear();
        if (HasApplication()) NotifyAll(&IServerListener::OnMetricListChanged);
    }
    // A lost server is told by OnConnectionChanged below, not as the end of a selection.
    selectedAppId_ = NO_APPLICATION;
    selectedAppPid_ = -1;
    OnCurrentApplication(NO_APPLICATION, kNoneId, nullptr);
    // The accepted list is gone, so the sample index map has to be rebuilt before it is used
    // again.
    if (!acceptedSubscriptions_.empty()) {
        acceptedSubscriptions_.clear();
        acceptedEntriesStale_ = true;
        serverListeners_.ForEach([](IServerListener& l) { l.OnSubscribedMetrics(nullptr, 0); });
    }
    actions_ = {};
    NotifyAll(&IServerListener::OnActionsChanged);
    // server_ is cleared before OnApplicationsChanged, so listeners that query it see no server.
    if (server_) {
        server_ = nullptr;
        if (!applications_.empty()) {
            applications_.clear();
            NotifyAll(&IServerListener::OnApplicationsChanged);
        }
    }
    server_ = server;
    NotifyAll(&IServerListener::OnConnectionChanged);
}

void ServerAPI::OnCurrentApplication(uint32_t id, uint32_t pid, IServerApp* app)
{
    if (id == kNoneId && currentAppId_ != NO_APPLICATION) return;
    const bool selectionEnds = selectedAppId_ != NO_APPLICATION;
    selectedAppId_ = NO_APPLICATION;
    selectedAppPid_ = -1;
    if (id == currentAppId_) {
        // A start that failed is told as "no application" while none is current: without a
        // notice the listeners would wait for the selected application for ever.
        if (selectionEnds && id == NO_APPLICATION)
            NotifyAll(&IServerListener::OnSelectedApplicationChanged);
        return;
    }
    CloseApplication();
    // With id NO_APPLICATION, closing was all there is to do, and nothing new becomes current.
    if (id == currentAppId_) return;
    // The wire's none pid 0xFFFFFFFF becomes -1, the value used for no pid.
    currentAppPid_ = static_cast<int32_t>(pid);
    currentAppId_ = id;
    SetServerApp(app);
}

void ServerAPI::CloseApplication()
{
    if (!HasApplication()) return;
    // The application is cleared before the notices, so listeners that re-read the state find no
    // application, and NotifySubscribedMetrics passes no URIs.
    serverApp_ = nullptr;
    currentAppId_ = NO_APPLICATION;
    currentAppPid_ = -1;
    RefreshListeners();
    serverListeners_.ForEach([](IServerListener& l) {
        l.OnSelectedApplicationChanged();
        l.OnApplicationClosed();
    });
    // Overrides and system information belong to the application; each is cleared, and told, only
    // when it held something.
    if (currentStateOverride_ != -1) {
        currentStateOverride_ = -1;
        NotifyAll(&IServerListener::OnCurrentStateOverrideChanged);
    }
    if (!stateOverrides_.empty()) {
        stateOverrides_.clear();
        NotifyAll(&IServerListener::OnStateOverridesChanged);
    }
    if (!systemInfo_.empty()) {
        systemInfo_.clear();
        NotifyAll(&IServerListener::OnSystemInfoChanged);
    }
}

void ServerAPI::SetServerApp(IServerApp* app)
{
    serverApp_ = app;
    {
        // What the listeners subscribe on hearing of the application goes out with the list that
        // follows the settings.
        const HeldSubscriptions held(*this);
        NotifyAll(&IServerListener::OnSelectedApplicationChanged);
        if (app) RefreshListeners();
    }
    if (!app) return;
    // A new application has its own clock, so the median of earlier clock differences no longer
    // applies.
    clockDifferences_.Clear();
    // The stored settings are replayed, so values set while nothing was attached reach the
    // application.
    app->SetLogOutput(logToStdout_, logToStderr_);
    app->SetAveragingInterval(static_cast<uint32_t>(averagingInterval_));
    app->SetSamplingInterval(static_cast<uint32_t>(samplingInterval_));
    app->SetCaptureFrameCount(captureFrameCount_);
    // Changes held above are covered by the full list sent next; a hold still open outside this
    // one keeps the flag for its own sender.
    if (subscriptionChanges_ == 0) subscriptionsChanged_ = false;
    if (!metricSubscriptions_.empty()) SendSubscriptions(SubscriptionList::kCurrent);
}

void ServerAPI::RefreshListeners()
{
    if (!metrics_.empty() || !metricSets_.empty()) NotifyAll(&IServerListener::OnMetricListChanged);
    if (!acceptedSubscriptions_.empty()) NotifySubscribedMetrics();
    NotifyAll(&IServerListener::OnActionsChanged);
}

// ---- listeners -----------------------------------------------------------------------------

std::unique_ptr<Subscription> ServerAPI::AddServerListener(IServerListener* listener)
{
    // A new listener hears the accepted list at once, without the application check that
    // NotifySubscribedMetrics applies.
    if (acceptedSubscriptions_.empty()) {
        listener->OnSubscribedMetrics(nullptr, 0);
    } else {
        listener->OnSubscribedMetrics(acceptedSubscriptions_.data(),
                                      static_cast<uint32_t>(acceptedSubscriptions_.size()));
    }
    // Server listeners are appended, while region and all-metrics listeners are prepended, so the
    // latter run newest first.
    return SubscriptionImpl<IServerListener>::Append(serverListeners_, listener);
}

std::unique_ptr<Subscription> ServerAPI::AddRegionListener(IRegionListener* listener)
{
    return SubscriptionImpl<IRegionListener>::Prepend(regionListeners_, listener);
}

std::unique_ptr<Subscription> ServerAPI::AddAllMetricsListener(IAllMetricsListener* listener)
{
    return SubscriptionImpl<IAllMetricsListener>::Prepend(allMetricsListeners_, listener);
}

std::unique_ptr<Subscription> ServerAPI::AddMetricListener(const std::wstring& uri,
                                                           IMetricListener* listener)
{
    auto indexed = entryIndex_.find(uri);
    EntryList::iterator entry;
    if (indexed != entryIndex_.end()) {
        entry = indexed->second;
    } else {
        entry = metricSubscriptions_.emplace(metricSubscriptions_.end(), uri);
        entryIndex_.emplace(entry->uri, entry);
        // A new entry may resolve an accepted URI whose slot in acceptedEntries_ was null, so the
        // map is rebuilt.
        acceptedEntriesStale_ = true;
    }
    auto node = entry->listeners.PushFront(listener);
    auto subscription = std::make_unique<MetricSubscriptionImpl>(*this, entry, node);
    // Only a URI's first listener changes the list that is sent; further listeners on the same URI
    // send nothing.
    if (entry->listeners.Size() == 1) SubscriptionsChanged();
    return subscription;
}

void ServerAPI::RemoveMetricListener(EntryList::iterator entry,
                                     ListenerList<IMetricListener>::Node node)
{
    entry->listeners.Remove(node);
    if (!entry->listeners.Empty()) return;
    // The entry is unindexed at once, so a new AddMetricListener for this URI builds a fresh entry
    // even while this one waits for a walk to end.
    entryIndex_.erase(entry->uri);
    if (entryWalks_ == 0) {
        metricSubscriptions_.erase(entry);
    } else {
        emptiedEntries_ = true;  // erased when the walk ends; skipped until then
    }
    acceptedEntriesStale_ = true;
    SubscriptionsChanged();
}

void ServerAPI::SubscriptionsChanged()
{
    if (subscriptionChanges_ != 0) {
        subscriptionsChanged_ = true;
        return;
    }
    SendSubscriptions(SubscriptionList::kCurrent);
}

void ServerAPI::ChangeSubscriptions(const std::function<void()>& change)
{
    {
        // Any number of subscribes and unsubscribes inside change produce at most one list:
        // subscribing three new URIs sends once, not three times.
        const HeldSubscriptions held(*this);
        change();
    }
    // A change that threw is sent with the next one.
    if (subscriptionChanges_ != 0 || !subscriptionsChanged_) return;
    subscriptionsChanged_ = false;
    SendSubscriptions(SubscriptionList::kCurrent);
}

// ---- applications --------------------------------------------------------------------------

void ServerAPI::GetApplication(uint32_t index, ApplicationInfo& out) const
{
    // An index out of range leaves out unchanged; the other indexed getters behave the same way.
    if (index < applications_.size()) out = applications_[index];
}

uint32_t ServerAPI::GetApplicationCategoryCount() const
{
    return static_cast<uint32_t>(applicationCategories_.size());
}

void ServerAPI::GetApplicationCategory(uint32_t index, std::wstring& out) const
{
    if (index < applicationCategories_.size()) out = applicationCategories_[index];
}

void ServerAPI::SelectApplication(uint32_t index, const wchar_t* arguments)
{
    // kNoSelection closes the current application locally before the server is asked for none.
    if (index == kNoSelection) {
        selectedAppId_ = NO_APPLICATION;
        selectedAppPid_ = -1;
        CloseApplication();
    } else if (index < applications_.size()) {
        selectedAppId_ = applications_[index].id;
        selectedAppPid_ = static_cast<int32_t>(applications_[index].pid);
    } else {
        return;  // a stale index selects nothing
    }
    // Listeners hear of the selection before the request is sent; without a server, the selection
    // stays local.
    NotifyAll(&IServerListener::OnSelectedApplicationChanged);
    if (server_) {
        server_->SelectApplication(selectedAppId_, static_cast<uint32_t>(selectedAppPid_),
                                   arguments);
    }
}

void ServerAPI::SelectSystemView()
{
    for (size_t i = 0; i < applications_.size(); ++i) {
        // The first application named exactly "System View" is selected; when there is none,
        // nothing happens.
        if (applications_[i].name == L"System View") {
            SelectApplication(static_cast<uint32_t>(i), L"");
            return;
        }
    }
}

bool ServerAPI::IsApplicationConnection()
{
    return server_ && server_->IsApplicationConnection();
}

void ServerAPI::ConnectApplication(const ConnectionAddress& address)
{
    if (server_) server_->ConnectApplication(address);
}

bool ServerAPI::GetApplicationAddress(ConnectionAddress& out)
{
    return server_ && server_->GetApplicationAddress(out);
}

void ServerAPI::OnApplications(const std::vector<ApplicationInfo>& applications,
                               const std::vector<std::wstring>& categories)
{
    applications_ = applications;
    applicationCategories_ = categories;
    // The list is stored either way. Listeners are told only when no server is attached or the
    // server's OnApplicationList returns false.
    if (server_ && server_->OnApplicationList(applications_)) return;
    NotifyAll(&IServerListener::OnApplicationsChanged);
}

// ---- state overrides and system information ------------------------------------------------

uint32_t ServerAPI::GetStateOverrideCount() const
{
    return HasApplication() ? static_cast<uint32_t>(stateOverrides_.size()) : 0;
}

void ServerAPI::GetStateOverride(uint32_t index, StateOverride& out) const
{
    if (index < stateOverrides_.size()) out = stateOverrides_[index];
}

void ServerAPI::SelectStateOverride(int32_t id)
{
    // A script may ask while nothing is attached; there is nobody to tell then.
    if (!HasApplication() || id == currentStateOverride_) return;
    // This is only a request: currentStateOverride_ changes when the application answers through
    // OnCurrentStateOverride.
    serverApp_->SelectStateOverride(static_cast<uint32_t>(id));
}

const SystemInfoEntry* ServerAPI::GetSystemInfo(uint32_t index) const
{
    // The pointer refers into systemInfo_ and is only good until that list next changes.
    return index < systemInfo_.size() ? &systemInfo_[index] : nullptr;
}

void ServerAPI::OnSystemInfo(const std::vector<SystemInfoEntry>& entries)
{
    systemInfo_ = entries;
    NotifyAll(&IServerListener::OnSystemInfoChanged);
}

void ServerAPI::OnCurrentStateOverride(uint32_t id)
{
    // The wire value 0xFFFFFFFF becomes -1, the value meaning no override.
    const auto value = static_cast<int32_t>(id);
    if (value == currentStateOverride_) return;
    currentStateOverride_ = value;
    NotifyAll(&IServerListener::OnCurrentStateOverrideChanged);
}

void ServerAPI::OnStateOverrides(const std::vector<StateOverride>& overrides)
{
    // A new list always resets the current override and notifies both listeners, even when the
    // list is identical.
    currentStateOverride_ = -1;
    NotifyAll(&IServerListener::OnCurrentStateOverrideChanged);
    stateOverrides_ = overrides;
    NotifyAll(&IServerListener::OnStateOverridesChanged);
}

// ---- actions -------------------------------------------------------------------------------

bool ServerAPI::IsActionAvailable(uint32_t id) const
{
    return HasApplication() && id < kActionCount && actions_[id].available;
}

bool ServerAPI::IsActionActive(uint32_t id) const
{
    return HasApplication() && id < kActionCount && actions_[id].active;
}

void ServerAPI::PerformAction(uint32_t id)
{
    // A script's action while nothing is attached would call through a null interface.
    if (!HasApplication()) return;
    serverApp_->PerformAction(id);
    if (id < kActionCount) {
        // Active is flipped ahead of the application's answer, which a later OnActionStates entry
        // for this action overwrites.
        actions_[id].active = !actions_[id].active;
        actions_[id].available = false;  // until the server's next action states
    }
    if (id == ACTION_SWITCH_PROFILED_CTX) {
        // Every listener of every URI gets OnReset.
        EntryWalk walk(*this);
        for (MetricSubscriptionEntry& entry : metricSubscriptions_) {
            entry.listeners.ForEach([](IMetricListener& l) { l.OnReset(); });
        }
    }
    NotifyAll(&IServerListener::OnActionsChanged);
}

void ServerAPI::OnActionStates(const std::vector<uint64_t>& entries)
{
    for (uint64_t entry : entries) {
        // Each entry packs the wire id in its low 32 bits and its flags in the high 32:
        // 0x0000000300000005 gives wire id 5 and flags 3. Ids at or past the limit are skipped,
        // and actions not listed keep their flags.
        const auto wireId = static_cast<uint32_t>(entry);
        const auto flags = static_cast<uint32_t>(entry >> 32);
        if (wireId >= kActionStateWireIdLimit) continue;
        ActionFlags& a = actions_[ClientActionId(wireId)];
        a.active = (flags & kActionFlagActive) != 0;
        a.available = (flags & kActionFlagAvailable) != 0;
    }
    NotifyAll(&IServerListener::OnActionsChanged);
}

// ---- settings ------------------------------------------------------------------------------

void ServerAPI::SetLogOutput(bool toStdout, bool toStderr)
{
    // Only a change is forwarded; the stored value is what SetServerApp replays.
    if (toStdout == logToStdout_ && toStderr == logToStderr_) return;
    logToStdout_ = toStdout;
    logToStderr_ = toStderr;
    if (HasApplication()) serverApp_->SetLogOutput(toStdout, toStderr);
}

void ServerAPI::SetAveragingInterval(uint64_t interval)
{
    if (interval == averagingInterval_) return;
    averagingInterval_ = interval;
    // The interval is truncated to 32 bits for the application: 4294967301 arrives as 5.
    if (HasApplication()) serverApp_->SetAveragingInterval(static_cast<uint32_t>(interval));
}

void ServerAPI::SetSamplingInterval(uint64_t interval)
{
    if (interval == samplingInterval_) return;
    samplingInterval_ = interval;
    if (HasApplication()) serverApp_->SetSamplingInterval(static_cast<uint32_t>(interval));
}

void ServerAPI::SetCaptureFrameCount(uint32_t count)
{
    if (count == captureFrameCount_) return;
    captureFrameCount_ = count;
    if (HasApplication()) serverApp_->SetCaptureFrameCount(count);
}

void ServerAPI::SetVoltageFile(const std::wstring& path)
{
    if (path == voltageFile_) return;
    voltageFile_ = path;
    if (HasApplication()) serverApp_->SetVoltageFile(path);
}

void ServerAPI::SetCurrentFile(const std::wstring& path)
{
    if (path == currentFile_) return;
    currentFile_ = path;
    if (HasApplication()) serverApp_->SetCurrentFile(path);
}

void ServerAPI::SetPlatformOption(int32_t value)
{
    if (value == platformOption_) return;
    platformOption_ = value;
    if (HasApplication()) serverApp_->SetPlatformOption(static_cast<uint32_t>(value));
}

void ServerAPI::EnableFineGrained(bool on)
{
    // Not stored, so nothing replays it to a later application.
    if (HasApplication()) serverApp_->EnableFineGrained(on);
}

void ServerAPI::OnAveragingAck()
{
    clientAveraging_ = (averagingInterval_ == 0);
}

// ---- messages, regions, traces -------------------------------------------------------------

void ServerAPI::PostMessage(const std::wstring& text, int level)
{
    serverListeners_.ForEach([&](IServerListener& l) { l.OnMessage(text, level); });
}

void ServerAPI::NotifyMetricListChanged()
{
    NotifyAll(&IServerListener::OnMetricListChanged);
}

void ServerAPI::OnServerMessage(uint32_t level, const std::wstring& text)
{
    PostMessage(text, static_cast<int>(level));
}

void ServerAPI::OnRegion(uint64_t timeNs, const std::string& name, bool begin)
{
    if (!HasApplication()) return;
    // Regions are dropped without an application; their time is converted with the current clock
    // offset, like metric samples.
    const double time = SampleTimeSeconds(timeNs, clockOffset_);
    regionListeners_.ForEach([&](IRegionListener& l) { l.OnRegion(name, begin, time); });
}

void ServerAPI::OnTraceData(const void* data, uint32_t size)
{
    if (traceListener_) traceListener_->OnTraceData(data, size);
}

void ServerAPI::OnOutputFolder(const std::string& folder)
{
    // Stored as reported; MakeDefaultExportPath checks it before writing there.
    outputFolder_ = folder;
}

// ---- metric list and metric sets -----------------------------------------------------------

void ServerAPI::RenameCpuGroups(std::vector<MetricInfo>& metrics, bool privateMetrics)
{
    for (MetricInfo& m : metrics) {
        // A renamed group still contains "CPU", so a later call with the other private setting
        // renames it again. Group "CPU Cores" becomes "CPU", or with private metrics it becomes
        // "CPU (SEP)" when the URI contains "emon".
        if (m.group.find(L"CPU") == std::wstring::npos) continue;
        if (!privateMetrics) {
            m.group = L"CPU";
        } else {
            m.group = m.uri.find(L"emon") != std::wstring::npos ? L"CPU (SEP)" : L"CPU (OS)";
        }
    }
}

void ServerAPI::FilterMetricsBySets(std::vector<MetricInfo>& metrics,
                                    const std::map<uint32_t, std::string>& sets)
{
    // A metric with no sets is always kept, and one with sets is kept when any of them is offered.
    // With sets {1, 2}, a metric in {3} goes and one in {2, 3} stays.
    auto outsideEverySet = [&](const MetricInfo& m) {
        if (m.metricSets.empty()) return false;
        return std::none_of(m.metricSets.begin(), m.metricSets.end(),
                            [&](uint32_t id) { return sets.count(id) != 0; });
    };
    metrics.erase(std::remove_if(metrics.begin(), metrics.end(), outsideEverySet), metrics.end());
}

namespace {

bool SameListedMetric(const MetricInfo& a, const MetricInfo& b)
{
    // Only these fields count, so a resend that differs only elsewhere counts as unchanged.
    return a.uri == b.uri && a.name == b.name && a.group == b.group && a.units == b.units &&
           a.isPublic == b.isPublic && a.value1 == b.value1;
}

}  // namespace

void ServerAPI::OnMetricList(std::vector<MetricInfo>& metrics,
                             std::map<uint32_t, std::string>& metricSets)
{
    // The stored list is filtered and renamed: bring the incoming one into the same form
    // before comparing, or an identical resend would count as a change (resubscribing and
    // switching the user's metric set).
    if (!metricSets.empty()) FilterMetricsBySets(metrics, metricSets);
    RenameCpuGroups(metrics, privateMetrics_);
    if (metrics.size() == metrics_.size() && metricSets == metricSets_ &&
        std::equal(metrics.begin(), metrics.end(), metrics_.begin(), SameListedMetric)) {
        return;
    }
    metricSets_ = std::move(metricSets);
    // The caller's vectors are left empty rather than in a moved-from state.
    metricSets.clear();
    metrics_ = std::move(metrics);
    metrics.clear();
    IndexMetrics();
    if (HasApplication()) {
        NotifyAll(&IServerListener::OnMetricListChanged);
        // The list sent depends on which URIs are listed, so it is sent again.
        SendSubscriptions(SubscriptionList::kCurrent);
    }
    // Each changed list that has sets switches to the lowest set id.
    if (!metricSets_.empty()) SwitchMetricSet(metricSets_.begin()->first);
}

void ServerAPI::SetPrivateMetricsEnabled(bool enabled)
{
    // Kept even when there is no list, so the next OnMetricList renames accordingly.
    privateMetrics_ = enabled;
    if (metrics_.empty()) return;
    RenameCpuGroups(metrics_, enabled);
    if (HasApplication()) NotifyAll(&IServerListener::OnMetricListChanged);
}

uint32_t ServerAPI::GetMetricCount() const
{
    return HasApplication() ? static_cast<uint32_t>(metrics_.size()) : 0;
}

void ServerAPI::GetMetric(uint32_t index, MetricInfo& out) const
{
    if (index < metrics_.size()) out = metrics_[index];
}

void ServerAPI::IndexMetrics()
{
    firstMetricOfUri_.clear();
    nextMetricOfUri_.assign(metrics_.size(), kNoMetric);
    // From the back, so that each URI ends up with its first metric, which links to the next.
    for (size_t i = metrics_.size(); i-- > 0;) {
        // For URIs A, B, A: i=2 makes A→2, i=1 makes B→1, and i=0 links 0 to 2 and makes A→0, so
        // A's chain is 0, 2.
        auto [first, added] = firstMetricOfUri_.emplace(metrics_[i].uri, static_cast<uint32_t>(i));
        if (!added) {
            nextMetricOfUri_[i] = first->second;
            first->second = static_cast<uint32_t>(i);
        }
    }
}

uint32_t ServerAPI::FirstMetricOf(const std::wstring& uri) const
{
    const auto found = firstMetricOfUri_.find(uri);
    return found == firstMetricOfUri_.end() ? kNoMetric : found->second;
}

int32_t ServerAPI::FindMetric(const std::wstring& uri) const
{
    if (!HasApplication()) return -1;
    // A URI can be listed once per set; the first one in the current set wins.
    for (uint32_t i = FirstMetricOf(uri); i != kNoMetric; i = nextMetricOfUri_[i]) {
        if (IsMetricInCurrentSet(metrics_[i])) return static_cast<int32_t>(i);
    }
    return -1;
}

bool ServerAPI::IsMetricInCurrentSet(const MetricInfo& metric) const
{
    // A metric without sets belongs to every set; one with sets belongs to none while no sets are
    // offered.
    if (metric.metricSets.empty()) return true;
    if (metricSets_.empty()) return false;
    return std::find(metric.metricSets.begin(), metric.metricSets.end(), currentMetricSet_) !=
           metric.metricSets.end();
}

void ServerAPI::SwitchMetricSet(uint32_t id)
{
    if (!HasApplication() || metricSets_.count(id) == 0) return;
    currentMetricSet_ = id;
    serverApp_->SelectMetricSet(id);
    // The empty list first makes the application drop every subscription, before the new set's
    // list arrives.
    SendSubscriptions(SubscriptionList::kEmpty);
    SendSubscriptions(SubscriptionList::kCurrent);
    NotifyAll(&IServerListener::OnMetricSetChanged);
}

void ServerAPI::SwitchToNextMetricSet()
{
    // Nothing happens until a known set is current.
    if (metricSets_.empty() || metricSets_.count(currentMetricSet_) == 0) return;
    auto next = metricSets_.upper_bound(currentMetricSet_);
    // Wraps around in id order: with sets 2, 5, 9 and 9 current, the next set is 2.
    if (next == metricSets_.end()) next = metricSets_.begin();
    SwitchMetricSet(next->first);
}

// ---- subscriptions -------------------------------------------------------------------------

void ServerAPI::GetSubscribedUris(std::vector<std::wstring>& out) const
{
    if (!HasApplication()) return;
    // Appends to out without clearing it, and skips entries emptied during a walk.
    out.reserve(out.size() + metricSubscriptions_.size());
    for (const MetricSubscriptionEntry& e : metricSubscriptions_) {
        if (!e.listeners.Empty()) out.push_back(e.uri);
    }
}

bool ServerAPI::IsListedInCurrentSet(const std::wstring& uri) const
{
    for (uint32_t i = FirstMetricOf(uri); i != kNoMetric; i = nextMetricOfUri_[i]) {
        if (IsMetricInCurrentSet(metrics_[i])) return true;
    }
    return false;
}

void ServerAPI::SendSubscriptions(SubscriptionList list)
{
    if (!HasApplication() || subscriptionTrafficEnded_) return;
    std::vector<std::wstring> uris;
    // kEmpty and application id 0 get an empty list. Otherwise only subscribed URIs listed in the
    // current set go out, in entry order.
    if (list == SubscriptionList::kCurrent && currentAppId_ != kAppIdWithoutSubscriptions) {
        for (const MetricSubscriptionEntry& e : metricSubscriptions_) {
            // With no metric list, no URI is listed, so the loop stops early.
            if (!HasApplication() || metrics_.empty()) break;
            if (!e.listeners.Empty() && IsListedInCurrentSet(e.uri)) uris.push_back(e.uri);
        }
    }
    // Sent even when empty, so an empty list drops every subscription.
    serverApp_->SetSubscriptions(uris);
}

void ServerAPI::OnSubscribedMetrics(const std::vector<std::wstring>& uris)
{
    // An identical list changes nothing and tells nobody.
    if (uris == acceptedSubscriptions_) return;
    acceptedSubscriptions_ = uris;
    acceptedEntriesStale_ = true;
    if (HasApplication()) NotifySubscribedMetrics();
}

// ---- samples and the clock offset ----------------------------------------------------------

ServerAPI::MetricSubscriptionEntry* ServerAPI::FindEntry(const std::wstring& uri)
{
    const auto found = entryIndex_.find(uri);
    return found == entryIndex_.end() ? nullptr : &*found->second;
}

void ServerAPI::RebuildAcceptedEntries()
{
    // Slot i holds the entry for accepted URI i, or null when that URI has no entry now.
    acceptedEntries_.resize(acceptedSubscriptions_.size());
    for (size_t i = 0; i < acceptedSubscriptions_.size(); ++i) {
        acceptedEntries_[i] = FindEntry(acceptedSubscriptions_[i]);
    }
    acceptedEntriesStale_ = false;
}

void ServerAPI::OnMetricValues(const WireSampleList& samples)
{
    const uint32_t n = samples.Count();
    if (!HasApplication() || n == 0) return;
    {
        EntryWalk walk(*this);
        for (uint32_t i = 0; i < n; ++i) {
            const WireMetricSample w = samples.Sample(i);
            // Checked for each sample, because a listener called for an earlier sample may
            // subscribe or unsubscribe.
            if (acceptedEntriesStale_) RebuildAcceptedEntries();
            // Indexes past the accepted list, and URIs with no entry, are skipped.
            if (w.index >= acceptedEntries_.size()) continue;
            MetricSubscriptionEntry* entry = acceptedEntries_[w.index];
            if (!entry) continue;
            const MetricSample sample{w.minimum, w.maximum, w.value, 0,
                                      SampleTimeSeconds(w.timeNs, clockOffset_)};
            entry->listeners.ForEach([&](IMetricListener& l) { l.OnMetricValue(sample); });
        }
    }
    // All-metrics listeners get the whole batch in one call.
    if (allMetricsListeners_.Empty()) return;
    // Taken out while in use, so that a listener that reenters finds them empty.
    BatchArrays arrays = std::move(batchArrays_);
    arrays.times.resize(n);
    arrays.indexes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Unlike the per-metric path, times go out as raw nanoseconds without the clock offset.
        arrays.times[i] = static_cast<double>(samples.SampleTimeNs(i));
        arrays.indexes[i] = samples.Sample(i).index;
    }
    const MetricSample* values = samples.RewriteAsMetricSamples();
    // When the batch can't be rewritten in place, the samples are copied with time 0.
    if (!values) {
        arrays.samples.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const WireMetricSample w = samples.Sample(i);
            arrays.samples[i] = MetricSample{w.minimum, w.maximum, w.value, 0, 0};
        }
        values = arrays.samples.data();
    }
    allMetricsListeners_.ForEach([&](IAllMetricsListener& l) {
        l.OnMetricValues(values, arrays.times.data(), arrays.indexes.data(), n);
    });
    OS_UTILS::TrimReused(arrays.samples);
    OS_UTILS::TrimReused(arrays.times);
    OS_UTILS::TrimReused(arrays.indexes);
    batchArrays_ = std::move(arrays);
}

void ServerAPI::OnServerTime(double seconds)
{
    clockDifferences_.Add(localTime_ - seconds);
    // The upper median, index n / 2 of the ascending order, whatever the order in the ring.
    std::array<double, ClockDifferences::kKept> sorted = clockDifferences_.values;
    const size_t n = clockDifferences_.count;
    // A median resists one late answer. Differences 0.3, 0.1, 0.4, 0.2 sort to 0.1, 0.2, 0.3, 0.4,
    // and n=4 picks index 2, which is 0.3.
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    clockOffset_ = sorted[n / 2];
}
