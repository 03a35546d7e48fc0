#pragma once
// The usage-statistics client: anonymous hits in the collection service's measurement format
// (session start and end, generic events, feedback), each posted by a short-lived sender
// thread of its own with a time-out of 5 seconds; nothing waits for the answer and a failed
// hit is not sent again. A sender holds only its own copies: the client may go while it posts,
// and the program decides how long to wait for the senders at its end (WaitForSenders). With
// "VEXA_GA_LOG_ENABLE" set to "1", every hit and the outcome of every send are appended to
// "GA_event.log" in the per-user data folder.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SystemDescription;

// Where hits are posted.
inline constexpr char kUsageCollectionAddress[] = "https://collect.vexa.invalid/collect";

// The current UTC time as "%Y-%m-%d %X"; empty when it does not fit 24 bytes.
std::string FormatUtcTime();
// The clock of FormatUtcTime (std::time's signature); tests fix it.
extern std::atomic<std::time_t (*)(std::time_t*)> g_usageClock;

class UsageStatsGA {
public:
    enum EventType : int32_t {
        kSessionStartEvent = 0,
        kSessionEndEvent = 21,
        kOpenStreamEvent = 23,
        kConnectEvent = 24,
    };
    enum ParameterType : int32_t {
        kProtocolVersion = 1,
        kTrackingId = 2,
        kDataSourceKind = 3,  // "exe"; has no key
        kClientId = 4,
        kHitType = 6,
        kApplicationName = 7,
        kApplicationVersion = 8,
        kEventCategory = 9,
        kEventAction = 10,
        kEventLabel = 11,
        kSessionControl = 12,
        kAnonymizeAddress = 14,
        kLanguage = 15,  // has no key
        kScreenResolution = 16,
        kColorDepth = 17,  // has no key
        kCacheBuster = 18,
    };
    enum DimensionType : int32_t {
        kBuildDimension = 1,
        kPlatformDimension = 5,
        kOsNameDimension = 6,
        kCodeKindDimension = 9,       // "cpp"; has no key
        kArchitectureDimension = 10,  // has no key
        kGraphicsApiDimension = 21,
        kGraphicsApiVersionDimension = 22,
        kSuiteDimension = 23,
        kVendorChangedDimension = 26,  // 26 to 28 have no key
        kModelChangedDimension = 27,
        kDriverChangedDimension = 28,
        kPreviousVendorDimension = 29,
        kPreviousModelDimension = 30,
        kPreviousDriverDimension = 32,
        kGpuVendorDimension = 37,
        kGpuModelDimension = 38,
        kDriverDetailDimension = 39,  // 39 and 40 have no key
        kDriverVersionDimension = 40,
        kOsFamilyDimension = 41,
        kSystemNameDimension = 42,
        kSystemArchitectureDimension = 43,  // 43 and 44 have no key
        kMemoryDimension = 44,
        kClientIdDimension = 47,  // has no key
    };
    // "&cd1=" to "&cd20=" for the types 1 to 20.
    enum FeedbackDimensionType : int32_t {
        kFeedbackSummary = 1,  // list A
        kFeedbackPart = 2,     // 2 and 3: the part label and list B
        kFeedbackText = 4,     // 4 to 18: list C
        kFeedbackOsName = 19,
        kFeedbackBuild = 20,
    };

    // The most units (starting characters plus one per list element) of a feedback value.
    static constexpr size_t kMaxFeedbackUnits = 150;
    // Feedback hits are cut so that their estimated length stays below this.
    static constexpr size_t kMaxHitLength = 2048;
    static constexpr unsigned kPostTimeoutSeconds = 5;

    // One hit before it is turned into text. Each map holds at most one value per type.
    struct Event {
        explicit Event(EventType type);  // parameter 14 is "1"

        void SetParameter(ParameterType type, std::string value);
        void SetDimension(DimensionType type, std::string value);
        void SetFeedbackDimension(FeedbackDimensionType type, std::string value);
        // Dimensions 21 and 22 from "OpenGL 4.5", "Direct3D 12", "Vulkan 1.2", ...
        void SetGraphicsApi(const std::string& api);
        // Dimensions 37 to 44 from the operating system, memory and first reportable device.
        void SetSystemDimensions(const SystemDescription& description);
        // Dimensions 26 to 28: whether 37, 38 and 40 differ from 29, 30 and 32, which must all
        // be set (std::out_of_range otherwise).
        void SetChangeDimensions();

        // Spreads list elements from position on over count feedback dimensions from first,
        // the label in front of the first, so that no value reaches kMaxFeedbackUnits and the
        // estimated hit stays below kMaxHitLength; dimensions without a piece hold a blank.
        // Position ends after the last element used.
        void AddFeedbackText(int count, FeedbackDimensionType first,
                             const std::vector<std::string>& list, size_t& position,
                             const std::string& label);
        // The part label ("001:" for part 1, "End:" below 1) and list B in dimensions 2 and 3.
        void AddFeedbackPart(int part, const std::vector<std::string>& list);

        EventType type;
        std::map<DimensionType, std::string> dimensions;
        std::map<FeedbackDimensionType, std::string> feedbackDimensions;
        std::map<ParameterType, std::string> parameters;
    };

    // Receives the outcome of a feedback send.
    class IErrorReporter {
    public:
        virtual ~IErrorReporter() = default;
        // 0 when every hit was sent, else the HttpStatus of the request that failed.
        virtual void ReportStatus(int32_t status) = 0;
    };

    UsageStatsGA() = default;
    UsageStatsGA(const UsageStatsGA&) = delete;
    UsageStatsGA& operator=(const UsageStatsGA&) = delete;

    // Before Init: the program runs as part of the bundle (install suite 2).
    void SetBundle(bool bundle);

    // Sets the client up from the program folder ("app.config"), the internal-subnet patterns
    // and the host's description. An empty identifier is replaced by the stored one or a new
    // one; it stays empty only when no random bytes can be had, and then nothing is sent.
    void Init(const std::string& programFolder, int32_t applicationIndex,
              const std::string& subnetPatterns, std::string& clientId);
    void SendSessionStart();
    void SendSessionEnd();
    // The session-end hit, once the set-up and the start hit are done (waiting for them at most
    // kStartWait, and not past deadline); none when Init never completed.
    void Close();
    void Close(std::chrono::steady_clock::time_point deadline);

    // Completes the caller's event with the client's values and sends it.
    void LogEvent(Event& event);
    // Sends the three lists as a numbered series of hits on one thread, which reports the
    // outcome when a reporter is given. Nothing happens unless all three are non-empty; a
    // feedback that cannot be split (an element of c too long for any hit) is refused with
    // status 5 on the caller's thread and nothing is sent.
    void LogFeedback(const std::vector<std::string>& a, const std::vector<std::string>& b,
                     const std::vector<std::string>& c, std::shared_ptr<IErrorReporter> reporter);

    // The identifier, made first when there is none yet.
    std::string GetClientId();
    std::string GetDataSource() const;  // "test" or "runtime"
    void SetTestDataSource(bool test);
    std::string GetTrackingId() const;
    int32_t GetApplicationIndex() const;  // as given to Init, also outside the name table
    std::string GetVersionText() const;
    std::string GetBuildText() const;
    std::string GetApplicationNameText() const;
    std::string GetSuiteName() const;
    static constexpr size_t GetMaxFeedbackUnits() { return kMaxFeedbackUnits; }
    // Two fixed values of the client's interface that the client itself has no use for.
    static constexpr int32_t GetConstant284() { return 284; }
    static constexpr int32_t GetConstant24576() { return 24576; }
    // Widened, so that no two 32-bit arguments overflow.
    static constexpr int64_t Sum(int32_t a, int32_t b) { return int64_t(a) + b; }

    // The hit text: "v=1", the pairs of the parameters, dimensions and feedback dimensions in
    // ascending type order, then "&z=" and the time; values form-encoded.
    static std::string BuildHit(const Event& event);
    // key + value; the empty text for a type without key.
    static std::string ParameterKey(ParameterType type, const std::string& value);
    // key + value; the empty text for a type without key or an empty value.
    static std::string DimensionKey(DimensionType type, const std::string& value);
    static std::string FeedbackDimensionKey(FeedbackDimensionType type, const std::string& value);

    // Waits at most limit (or until deadline) for every sender thread of the process still
    // posting; true when none is left.
    static bool WaitForSenders(std::chrono::milliseconds limit);
    static bool WaitForSenders(std::chrono::steady_clock::time_point deadline);

    static constexpr std::chrono::milliseconds kStartWait{2000};

private:
    enum class Stage { kEmpty, kInitialised, kStarted };

    // These run with lock_ held.
    int32_t DetectInstallSuite() const;
    void GetApplicationName(bool internalNetwork);
    void TakeSystemValues(const SystemDescription& description);
    std::string TrackingIdLocked() const;
    std::string DataSourceLocked() const;
    Event SessionEvent(EventType type, const std::string& action, const std::string& control);
    // Fills the values that every generic event and feedback carries.
    void CompleteEventLocked(Event& event) const;

    bool BuildFeedbackHits(const std::vector<std::string>& a, const std::vector<std::string>& b,
                           const std::vector<std::string>& c, std::vector<Event>& hits);

    static void Send(const Event& event);
    static void AppendEventLog(const Event& event);
    static void AppendSendLog(int32_t status);
    static void PostHitThreadMain(const std::string& hit, const std::string& logSwitch);
    static void PostFeedbackThreadMain(const std::vector<Event>& hits,
                                       const std::shared_ptr<IErrorReporter>& reporter);

    mutable std::mutex lock_;  // guards every field below
    std::condition_variable stageChanged_;
    Stage stage_ = Stage::kEmpty;
    int32_t installSuite_ = 0;
    int32_t applicationIndex_ = 0;
    std::string programFolder_;
    std::string versionText_;
    std::string buildText_;
    std::string applicationName_;
    std::string suiteName_;
    std::string clientId_;
    std::string osName_;
    std::string architecture_;
    std::string language_;
    std::string screen_;
    std::string colorDepth_;
    bool internalNetwork_ = false;
    bool feedbackInProgress_ = false;
    bool testDataSource_ = false;
    bool bundle_ = false;
};

// The body of the usage-statistics thread: reads the client identifier, sets the client up,
// writes the identifier back and sends the session-start hit. The subnet patterns are a copy
// taken on the main thread (settings are not read from other threads).
void UsageStatsThreadMain(UsageStatsGA& client, std::string subnetPatterns);
