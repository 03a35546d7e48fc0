#pragma once
// The client-side model of one measurement server. The decoder tells it what the server said
// (IClient); the rest of the program reads its state, subscribes to it, and sends settings
// and actions through it, which it remembers and resends whenever an application attaches.
// Single-threaded: everything runs on the thread that polls the scheme handlers.
#include "ServerAPI/ServerInterfaces.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ServerAPI : public IClient {
public:
    explicit ServerAPI(uint32_t featureMask);
    ~ServerAPI() override;
    ServerAPI(const ServerAPI&) = delete;
    ServerAPI& operator=(const ServerAPI&) = delete;

    IClient& GetClient() { return *this; }
    IServer* GetServer() const { return server_; }
    void SetServer(IServer* server);
    void SetTraceListener(ITraceListener* listener) { traceListener_ = listener; }
    ITraceListener* GetTraceListener() const { return traceListener_; }
    uint32_t GetFeatureMask() const { return featureMask_; }

    // Listener registration; the handles must be destroyed before this object.
    std::unique_ptr<Subscription> AddServerListener(IServerListener* listener);
    std::unique_ptr<Subscription> AddRegionListener(IRegionListener* listener);
    std::unique_ptr<Subscription> AddAllMetricsListener(IAllMetricsListener* listener);
    std::unique_ptr<Subscription> AddMetricListener(const std::wstring& uri,
                                                    IMetricListener* listener);

    // Applications
    uint32_t GetApplicationCount() const { return static_cast<uint32_t>(applications_.size()); }
    void GetApplication(uint32_t index, ApplicationInfo& out) const;
    uint32_t GetApplicationCategoryCount() const;
    void GetApplicationCategory(uint32_t index, std::wstring& out) const;
    // The index that ends the selection: no application is analysed afterwards.
    static constexpr uint32_t kNoSelection = 0xFFFFFFFF;
    void SelectApplication(uint32_t index, const wchar_t* arguments);
    void SelectSystemView();
    uint32_t GetCurrentApplicationId() const { return currentAppId_; }
    int32_t GetCurrentApplicationPid() const { return currentAppPid_; }
    uint32_t GetSelectedApplicationId() const { return selectedAppId_; }
    int32_t GetSelectedApplicationPid() const { return selectedAppPid_; }
    bool IsApplicationConnection();
    virtual void ConnectApplication(const ConnectionAddress& address);
    virtual bool GetApplicationAddress(ConnectionAddress& out);

    // State overrides and system information
    uint32_t GetStateOverrideCount() const;
    void GetStateOverride(uint32_t index, StateOverride& out) const;
    int32_t GetCurrentStateOverride() const { return currentStateOverride_; }
    void SelectStateOverride(int32_t id);
    uint32_t GetSystemInfoCount() const { return static_cast<uint32_t>(systemInfo_.size()); }
    const SystemInfoEntry* GetSystemInfo(uint32_t index) const;

    // Actions (client action ids)
    bool IsActionAvailable(uint32_t id) const;
    bool IsActionActive(uint32_t id) const;
    void PerformAction(uint32_t id);

    // Settings: stored, sent when changed while an application is attached.
    void SetLogOutput(bool toStdout, bool toStderr);
    void SetAveragingInterval(uint64_t interval);
    void SetSamplingInterval(uint64_t interval);
    void SetCaptureFrameCount(uint32_t count);
    void SetVoltageFile(const std::wstring& path);
    void SetCurrentFile(const std::wstring& path);
    void SetPlatformOption(int32_t value);
    void EnableFineGrained(bool on);

    bool NeedsClientAveraging() const { return clientAveraging_; }
    void SetRemoteServer(bool remote) { remoteServer_ = remote; }
    bool IsRemoteServer() const { return remoteServer_; }
    const std::string& GetOutputFolder() const { return outputFolder_; }
    void PostMessage(const std::wstring& text, int level);
    void NotifyMetricListChanged();

    // Metrics, metric sets and subscriptions
    void SetPrivateMetricsEnabled(bool enabled);
    uint32_t GetMetricCount() const;
    void GetMetric(uint32_t index, MetricInfo& out) const;
    int32_t FindMetric(const std::wstring& uri) const;
    bool IsMetricInCurrentSet(const MetricInfo& metric) const;
    void GetSubscribedUris(std::vector<std::wstring>& out) const;
    // What SendSubscriptions sends: an empty list, or the subscribed metrics of the current set.
    enum class SubscriptionList { kEmpty, kCurrent };
    void SendSubscriptions(SubscriptionList list);
    // Runs change, which adds and removes metric listeners, and then sends the subscription list
    // once if it changed, rather than once for every URI that came or went: a script replacing
    // its list of thousands of metrics sent as many lists, each holding every URI so far. Calls
    // may nest; the outermost sends.
    void ChangeSubscriptions(const std::function<void()>& change);
    // The program is closing and its connection ends with it: from now on no subscription list
    // is sent. The listeners that go with the program's views, each of which would send the
    // list again, cost the close nothing on the wire.
    void EndSubscriptionTraffic() { subscriptionTrafficEnded_ = true; }
    void SwitchMetricSet(uint32_t id);
    void SwitchToNextMetricSet();
    const std::map<uint32_t, std::string>& GetMetricSets() const { return metricSets_; }
    uint32_t GetCurrentMetricSetId() const { return currentMetricSet_; }

    // Clock: sample times map as nanoseconds / 1e9 + offset onto the owner's clock.
    void SetLocalTime(double seconds) { localTime_ = seconds; }
    double GetLocalTime() const { return localTime_; }
    double GetClockOffset() const { return clockOffset_; }

    // IClient
    void OnApplications(const std::vector<ApplicationInfo>& applications,
                        const std::vector<std::wstring>& categories) override;
    void OnCurrentApplication(uint32_t id, uint32_t pid, IServerApp* app) override;
    void OnSystemInfo(const std::vector<SystemInfoEntry>& entries) override;
    void OnCurrentStateOverride(uint32_t id) override;
    void OnStateOverrides(const std::vector<StateOverride>& overrides) override;
    void OnMetricList(std::vector<MetricInfo>& metrics,
                      std::map<uint32_t, std::string>& metricSets) override;
    using IClient::OnMetricValues;
    void OnMetricValues(const WireSampleList& samples) override;
    void OnRegion(uint64_t timeNs, const std::string& name, bool begin) override;
    void OnSubscribedMetrics(const std::vector<std::wstring>& uris) override;
    void OnAveragingAck() override;
    void OnServerMessage(uint32_t level, const std::wstring& text) override;
    void OnActionStates(const std::vector<uint64_t>& entries) override;
    void OnServerTime(double seconds) override;
    void OnTraceData(const void* data, uint32_t size) override;
    void OnOutputFolder(const std::string& folder) override;

    static void RenameCpuGroups(std::vector<MetricInfo>& metrics, bool privateMetrics);
    static void FilterMetricsBySets(std::vector<MetricInfo>& metrics,
                                    const std::map<uint32_t, std::string>& sets);

private:
    struct MetricSubscriptionEntry {
        explicit MetricSubscriptionEntry(const std::wstring& u) : uri(u) {}
        std::wstring uri;
        ListenerList<IMetricListener> listeners;  // newest first
    };
    using EntryList = std::list<MetricSubscriptionEntry>;
    class MetricSubscriptionImpl;
    class EntryWalk;
    class HeldSubscriptions;

    struct ActionFlags {
        bool active = false;
        bool available = false;
    };

    bool HasApplication() const { return serverApp_ != nullptr; }
    void NotifyAll(void (IServerListener::*operation)());
    void NotifySubscribedMetrics();
    void CloseApplication();
    void SetServerApp(IServerApp* app);
    void RefreshListeners();
    void RemoveMetricListener(EntryList::iterator entry, ListenerList<IMetricListener>::Node node);
    MetricSubscriptionEntry* FindEntry(const std::wstring& uri);
    void RebuildAcceptedEntries();
    bool IsListedInCurrentSet(const std::wstring& uri) const;
    void SubscriptionsChanged();
    void IndexMetrics();
    // The index of the first metric listed under the URI, or kNoMetric.
    uint32_t FirstMetricOf(const std::wstring& uri) const;

    bool clientAveraging_ = false;
    IServer* server_ = nullptr;
    IServerApp* serverApp_ = nullptr;
    ITraceListener* traceListener_ = nullptr;
    ListenerList<IServerListener> serverListeners_;
    ListenerList<IRegionListener> regionListeners_;
    ListenerList<IAllMetricsListener> allMetricsListeners_;
    EntryList metricSubscriptions_;  // oldest first; an entry lives while it has listeners
    // The entries that have listeners, by URI (views of the entries' own, which a list keeps in
    // place): with tens of thousands of URIs a search along the list made subscribing quadratic.
    std::unordered_map<std::wstring_view, EntryList::iterator> entryIndex_;
    unsigned subscriptionChanges_ = 0;  // ChangeSubscriptions calls running
    bool subscriptionsChanged_ = false;
    bool subscriptionTrafficEnded_ = false;
    std::vector<ApplicationInfo> applications_;
    std::vector<std::wstring> applicationCategories_;
    uint32_t currentAppId_ = NO_APPLICATION;
    uint32_t selectedAppId_ = NO_APPLICATION;
    int32_t currentAppPid_ = -1;
    int32_t selectedAppPid_ = -1;
    bool privateMetrics_ = false;
    std::vector<MetricInfo> metrics_;
    // The metrics by URI, for the lookups that every subscribed URI makes: the first metric of
    // each URI (views of the URIs in metrics_, rebuilt whenever it is replaced), and for every
    // metric the next one of the same URI.
    static constexpr uint32_t kNoMetric = 0xFFFFFFFF;
    std::unordered_map<std::wstring_view, uint32_t> firstMetricOfUri_;
    std::vector<uint32_t> nextMetricOfUri_;
    std::map<uint32_t, std::string> metricSets_;
    uint32_t currentMetricSet_ = 0;
    std::vector<StateOverride> stateOverrides_;
    std::vector<std::wstring> acceptedSubscriptions_;
    int32_t currentStateOverride_ = -1;
    int32_t platformOption_ = -1;
    uint64_t averagingInterval_ = 20000;
    uint64_t samplingInterval_ = 1000;
    bool logToStdout_ = false;
    bool logToStderr_ = false;
    std::wstring voltageFile_;
    std::wstring currentFile_;
    uint32_t captureFrameCount_ = 1;
    std::vector<SystemInfoEntry> systemInfo_;
    double clockOffset_ = 0;
    double localTime_ = 0;
    // The newest differences local - server time, in a ring: a stream of server times
    // allocates nothing.
    struct ClockDifferences {
        static constexpr size_t kKept = 100;
        std::array<double, kKept> values{};
        size_t count = 0;
        size_t next = 0;  // where the next one goes, over the oldest once all are kept

        void Add(double d)
        {
            values[next] = d;
            next = (next + 1) % kKept;
            count = std::min(count + 1, kKept);
        }
        void Clear() { count = next = 0; }
    };
    ClockDifferences clockDifferences_;
    std::string outputFolder_;
    std::array<ActionFlags, kActionCount> actions_{};
    bool remoteServer_ = false;
    uint32_t featureMask_;

    // Sample delivery maps an accepted index straight to its subscription entry (null: none);
    // rebuilt lazily whenever the accepted list or the entries change.
    std::vector<MetricSubscriptionEntry*> acceptedEntries_;
    bool acceptedEntriesStale_ = true;
    // The all-metrics listeners' arrays, reused for every batch.
    struct BatchArrays {
        std::vector<MetricSample> samples;
        std::vector<double> times;
        std::vector<uint32_t> indexes;
    };
    BatchArrays batchArrays_;
    // Entries emptied during a walk over them are erased when the outermost walk ends.
    unsigned entryWalks_ = 0;
    bool emptiedEntries_ = false;
};
