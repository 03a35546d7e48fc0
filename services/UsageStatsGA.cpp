/*
 * Builds measurement-format hits for session start and end, generic events and feedback, and posts
 * each one on a detached sender thread. Init fills the client's fields under lock_ from the
 * program folder, the subnet check and the host description, then marks the stage initialised.
 * SendSessionStart marks it started, and Close waits on stageChanged_ for that before sending the
 * end hit. Every builder copies fields into an Event while holding lock_ and releases it before
 * Send, so a sender only ever holds its own copies. A process-wide sender count bounds shutdown,
 * and an optional log records each hit and its send status.
 */
#include "services/UsageStatsGA.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/StringUtils.h"
#include "services/ClientIdentity.h"
#include "services/IHttpRequest.h"
#include "services/InternalNetwork.h"
#include "services/SystemDescription.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace {

constexpr char kLogSwitchVariable[] = "VEXA_GA_LOG_ENABLE";
constexpr char kLogSwitchOn[] = "1";
constexpr char kVersionText[] = "20.1";
constexpr char kBuildText[] = "1582212073";
constexpr char kInternalSuiteName[] = "VEXATest";
constexpr char kTrackingIdPrefix[] = "UA-";
constexpr char kFeedbackTrackingId[] = "40615273-52";
constexpr char kInternalTrackingId[] = "63150478-26";
constexpr char kPublicTrackingId[] = "36291057-4";
constexpr int32_t kBundleSuite = 2;
constexpr int32_t kUnknownSuite = 3;

constexpr const char* kApplicationNames[] = {"Orvella",         "Kilnview",  "Hollowmere",
                                             "KilnviewDirectX", "Spoolview", "UnknownApp"};
// Indexed by installSuite_: 0 and 1 come from app.config, 2 from SetBundle, and 3 (the empty name)
// when neither is found.
constexpr const char* kSuiteNames[] = {"Ulvo", "Standalone", "Tessline", ""};

// Sender threads in flight. Never destroyed: a detached sender may leave it while the
// process's static objects are already going.
class SenderCount {
public:
    void Enter()
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++count_;
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Waiters are woken only when the count reaches zero, which is the only state
        // WaitForNone's predicate accepts.
        if (--count_ == 0) none_.notify_all();
    }
    bool WaitForNone(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(lock_);
        // Returns false when the deadline passes with senders still counted; the predicate also
        // absorbs spurious wake-ups.
        return none_.wait_until(lock, deadline, [this] { return count_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable none_;
    int count_ = 0;
};

SenderCount& Senders()
{
    static SenderCount* const senders = new SenderCount;
    return *senders;
}

// Runs body on a detached thread counted among the senders; a thread that cannot be started
// drops its hit.
template <typename Body> void StartSender(Body body)
{
    // Counted before the thread exists, so a WaitForSenders call made right after StartSender
    // cannot miss this sender.
    Senders().Enter();
    try {
        std::thread([body = std::move(body)] {
            body();
            Senders().Leave();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread reports a failed start with std::system_error; the count is undone so that
        // waiters are not held until their deadline.
        Senders().Leave();
    }
}

// Hits of several senders each stay together in the event log.
std::mutex& EventLogLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::string EventLogPath()
{
    std::string name = "GA_event";
    OS_UTILS::MakeOutputName(name, false, ".log", OS_UTILS::GetDataDir());
    return name;
}

void AppendToEventLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(EventLogLock());
    // The file is reopened in append mode for each block while the lock is held; if it cannot be
    // opened, the text is dropped silently.
    std::ofstream(EventLogPath(), std::ios::app) << text;
}

bool LogSwitchOn(const std::string& value)
{
    // Only the exact text "1" counts, so "true" or "01" leave logging off.
    return value == kLogSwitchOn;
}

// Form encoding of a value: besides the blank ("%20"), the characters that would end or
// change a pair ("&", "=", "+", "%", "#") and control bytes are percent-encoded.
std::string EscapeFormValue(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "a b&c" becomes "a%20b%26c"; bytes from 0x80 up pass unchanged, so UTF-8 text
        // is sent raw.
        const bool encode = byte <= 0x20 || byte == 0x7F || c == '&' || c == '=' || c == '+' ||
                            c == '%' || c == '#';
        if (!encode) {
            escaped += c;
            continue;
        }
        escaped += '%';
        // High nibble then low nibble, so '=' (0x3D) becomes "%3D".
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0x0F];
    }
    return escaped;
}

// The first line holding "InstallSuite" (or the line after it when it lacks "<value>").
std::string InstallSuiteLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!OS_UTILS::Contains(line, "InstallSuite")) continue;
        // A matching line without "<value>" means the value is on the next line; end of file at
        // that point gives the empty text.
        if (!OS_UTILS::Contains(line, "<value>") && !std::getline(file, line)) return {};
        return line;
    }
    return {};
}

}  // namespace

// Atomic, so a clock stored on one thread is read without a data race by senders calling
// FormatUtcTime.
std::atomic<std::time_t (*)(std::time_t*)> g_usageClock{&std::time};

std::string FormatUtcTime()
{
    const std::time_t now = g_usageClock.load()(nullptr);
    std::tm utc{};
    // A time that gmtime_r cannot break down gives the empty text.
    if (!gmtime_r(&now, &utc)) return {};
    char buffer[24];
    // strftime returns 0 when the result does not fit, so the text is then empty rather than cut
    // short.
    const size_t length = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %X", &utc);
    return std::string(buffer, length);
}

// ---- Set-up

void UsageStatsGA::SetBundle(bool bundle)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Read only by DetectInstallSuite, so the setting takes effect at the next Init.
    bundle_ = bundle;
}

void UsageStatsGA::Init(const std::string& programFolder, int32_t applicationIndex,
                        const std::string& subnetPatterns, std::string& clientId)
{
    // The slow parts run before the lock is taken: Close may be waiting for it.
    bool internalNetwork = false;
    IsInternalNetwork(subnetPatterns, &internalNetwork, false);
    const SystemDescription description(true, "");

    std::lock_guard<std::mutex> lock(lock_);
    programFolder_ = programFolder;
    applicationIndex_ = applicationIndex;
    // Runs after programFolder_ is stored because it reads that field; GetApplicationName below
    // then reads installSuite_.
    installSuite_ = DetectInstallSuite();
    feedbackInProgress_ = false;
    // Precedence: the caller's identifier, then one kept from an earlier Init or GetClientId, then
    // a new one. The result is written back to the caller so it can be stored.
    if (clientId.empty()) clientId = clientId_.empty() ? GenerateClientId() : clientId_;
    clientId_ = clientId;
    internalNetwork_ = internalNetwork;
    GetApplicationName(internalNetwork);
    TakeSystemValues(description);
    // A Close that is already waiting wakes here, but it only proceeds once the stage is started
    // or kStartWait runs out.
    stage_ = Stage::kInitialised;
    stageChanged_.notify_all();
}

int32_t UsageStatsGA::DetectInstallSuite() const
{
    // A bundle overrides whatever app.config says.
    if (bundle_) return kBundleSuite;
    std::string path = programFolder_;
    // Example: "/opt/app" reads "/opt/app/app.config"; an empty folder reads "app.config" relative
    // to the working directory.
    if (!path.empty() && path.back() != '/') path += '/';
    const std::string line = InstallSuiteLine(path + "app.config");
    // "ulvo" is tested first, so a line containing both words gives 0.
    if (OS_UTILS::Contains(line, "ulvo")) return 0;
    if (OS_UTILS::Contains(line, "standalone")) return 1;
    return kUnknownSuite;
}

void UsageStatsGA::GetApplicationName(bool internalNetwork)
{
    // Six names, so an index of 7 or -1 falls back to index 5.
    constexpr int32_t kApplications = std::size(kApplicationNames);
    // An index outside the table names the unknown application rather than reading past it.
    const int32_t application = applicationIndex_ >= 0 && applicationIndex_ < kApplications
                                    ? applicationIndex_
                                    : kApplications - 1;
    // The internal network overrides the install suite; installSuite_ is always 0 to 3 here,
    // within kSuiteNames.
    suiteName_ = internalNetwork ? kInternalSuiteName : kSuiteNames[installSuite_];
    applicationName_ = kApplicationNames[application];
    versionText_ = kVersionText;
    buildText_ = kBuildText;
}

void UsageStatsGA::TakeSystemValues(const SystemDescription& description)
{
    osName_ = description.osName;
    // Only architecture code 1 reports x64; any other value reports x86.
    architecture_ = description.architecture == 1 ? "x64" : "x86";
    // Example: 1920 and 1080 give "1920x1080".
    screen_ = std::to_string(static_cast<uint32_t>(description.displayWidth)) + "x" +
              std::to_string(static_cast<uint32_t>(description.displayHeight));
    colorDepth_ = std::to_string(static_cast<uint32_t>(description.displayDepth));
    language_ = description.language;
    const size_t hyphen = language_.find('-');
    // Only the first hyphen is replaced, so "en-US" becomes "en_US".
    if (hyphen != std::string::npos) language_[hyphen] = '_';
}

// ---- Session hits

void UsageStatsGA::SendSessionStart()
{
    std::unique_lock<std::mutex> lock(lock_);
    // The event is built under the lock so all fields come from one state; Send runs after unlock
    // because it reads the environment and starts a thread.
    const Event event = SessionEvent(kSessionStartEvent, "start", "start");
    // Marking the stage started before sending lets a waiting Close queue the end hit right away.
    stage_ = Stage::kStarted;
    stageChanged_.notify_all();
    lock.unlock();
    Send(event);
}

void UsageStatsGA::SendSessionEnd()
{
    std::unique_lock<std::mutex> lock(lock_);
    const Event event = SessionEvent(kSessionEndEvent, "finish_ok", "end");
    lock.unlock();
    Send(event);
}

void UsageStatsGA::Close()
{
    Close(std::chrono::steady_clock::time_point::max());
}

void UsageStatsGA::Close(std::chrono::steady_clock::time_point deadline)
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        // The wait ends at the earlier of now plus kStartWait and deadline; for example, a
        // deadline 500 ms away caps it at 500 ms.
        const auto until = std::min(std::chrono::steady_clock::now() + kStartWait, deadline);
        stageChanged_.wait_until(lock, until, [this] { return stage_ == Stage::kStarted; });
        // Only a client that never completed Init stays silent; one stuck at initialised still
        // sends the end hit once the wait times out.
        if (stage_ == Stage::kEmpty) return;
    }
    // Called after the inner scope releases lock_, because SendSessionEnd takes lock_ itself.
    SendSessionEnd();
}

UsageStatsGA::Event UsageStatsGA::SessionEvent(EventType type, const std::string& action,
                                               const std::string& control)
{
    Event event(type);
    // The caller holds lock_; the tracking id depends on feedbackInProgress_ and internalNetwork_.
    event.SetParameter(kTrackingId, TrackingIdLocked());
    event.SetParameter(kDataSourceKind, "exe");
    event.SetParameter(kClientId, clientId_);
    event.SetParameter(kHitType, "event");
    event.SetParameter(kApplicationName, applicationName_);
    event.SetParameter(kApplicationVersion, versionText_);
    event.SetParameter(kEventCategory, DataSourceLocked());
    event.SetParameter(kEventAction, action);
    event.SetParameter(kSessionControl, control);
    event.SetParameter(kLanguage, language_);
    event.SetParameter(kScreenResolution, screen_);
    event.SetParameter(kColorDepth, colorDepth_);
    event.SetDimension(kBuildDimension, buildText_);
    event.SetDimension(kPlatformDimension, "linux");
    event.SetDimension(kOsNameDimension, osName_);
    event.SetDimension(kCodeKindDimension, "cpp");
    event.SetDimension(kArchitectureDimension, architecture_);
    event.SetDimension(kSuiteDimension, suiteName_);
    // The identifier is repeated as a dimension only on the internal network.
    if (internalNetwork_) event.SetDimension(kClientIdDimension, clientId_);
    return event;
}

// ---- Generic events and feedback

void UsageStatsGA::LogEvent(Event& event)
{
    std::unique_lock<std::mutex> lock(lock_);
    CompleteEventLocked(event);
    // Types without an entry get the action "open".
    static const std::map<int32_t, const char*> kActions = {{kOpenStreamEvent, "open_stream"},
                                                            {kConnectEvent, "connect"}};
    const auto action = kActions.find(event.type);
    event.SetParameter(kEventAction, action == kActions.end() ? "open" : action->second);
    // Types 19, 20 and 22 to 24 mark a session start and 21 a session end; any other type sets no
    // session control. Example: type 23 gets "open_stream" and "start".
    if (event.type >= 0 && event.type <= 24) {
        if (event.type == 19 || event.type == 20 || event.type >= 22)
            event.SetParameter(kSessionControl, "start");
        else if (event.type == kSessionEndEvent)
            event.SetParameter(kSessionControl, "end");
    }
    event.SetDimension(kSuiteDimension, suiteName_);
    event.SetDimension(kBuildDimension, buildText_);
    event.SetDimension(kPlatformDimension, "linux");
    event.SetDimension(kOsNameDimension, osName_);
    event.SetDimension(kArchitectureDimension, architecture_);
    event.SetDimension(kCodeKindDimension, "cpp");
    if (internalNetwork_) event.SetDimension(kClientIdDimension, clientId_);
    lock.unlock();
    Send(event);
}

void UsageStatsGA::CompleteEventLocked(Event& event) const
{
    event.SetParameter(kTrackingId, TrackingIdLocked());
    event.SetParameter(kApplicationName, applicationName_);
    event.SetParameter(kApplicationVersion, versionText_);
    event.SetParameter(kDataSourceKind, "exe");
    event.SetParameter(kClientId, clientId_);
    event.SetParameter(kHitType, "event");
    event.SetParameter(kEventCategory, DataSourceLocked());
    event.SetParameter(kLanguage, language_);
    event.SetParameter(kScreenResolution, screen_);
    event.SetParameter(kColorDepth, colorDepth_);
}

void UsageStatsGA::LogFeedback(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               const std::vector<std::string>& c,
                               std::shared_ptr<IErrorReporter> reporter)
{
    // An empty list returns without telling the reporter anything.
    if (a.empty() || b.empty() || c.empty()) return;
    std::vector<Event> hits;
    if (!BuildFeedbackHits(a, b, c, hits)) {
        // Covers both a missing identifier and an element of c that fits no hit; the status is
        // reported on the caller's thread.
        if (reporter) reporter->ReportStatus(kHttpOtherFailure);
        return;
    }
    // The hits and the reporter move into one sender, which posts the hits in order and reports
    // once.
    StartSender([hits = std::move(hits), reporter = std::move(reporter)] {
        PostFeedbackThreadMain(hits, reporter);
    });
}

bool UsageStatsGA::BuildFeedbackHits(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b,
                                     const std::vector<std::string>& c, std::vector<Event>& hits)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Unlike GetClientId, this does not create a missing identifier.
    if (clientId_.empty()) return false;
    // Raised only around CompleteEventLocked so the base carries the feedback tracking id; it is
    // cleared before the lock is released, so no other event sees it.
    feedbackInProgress_ = true;
    Event base(kSessionEndEvent);
    CompleteEventLocked(base);
    base.SetParameter(kEventAction, "start");
    base.SetParameter(kSessionControl, "start");
    base.SetFeedbackDimension(kFeedbackOsName, osName_);
    base.SetFeedbackDimension(kFeedbackBuild, buildText_);
    feedbackInProgress_ = false;

    size_t position = 0;
    // List A goes into dimension 1 of the base, so every part repeats the summary; position is
    // reset for list C right after.
    base.AddFeedbackText(1, kFeedbackSummary, a, position, "");
    // Each copy takes as much of c as fits into dimensions 4 to 18, starting at position. Example:
    // if each part held 40 elements and c had 100, three hits would be labelled "001:", "002:" and
    // "003:".
    for (position = 0; position < c.size();) {
        Event hit = base;
        hit.AddFeedbackPart(static_cast<int>(hits.size()) + 1, b);
        const size_t before = position;
        hit.AddFeedbackText(15, kFeedbackText, c, position, "");
        // An element that fits no hit would make copies for ever.
        if (position == before) return false;
        hits.push_back(std::move(hit));
    }
    // The last part's label becomes "End:"; LogFeedback rejects an empty c, so hits is never empty
    // here.
    hits.back().AddFeedbackPart(-1, b);
    return true;
}

// ---- Accessors

std::string UsageStatsGA::GetClientId()
{
    std::lock_guard<std::mutex> lock(lock_);
    // Created under the lock, so concurrent callers get the same identifier, and a later Init
    // keeps it when its caller passes none.
    if (clientId_.empty()) clientId_ = GenerateClientId();
    return clientId_;
}

std::string UsageStatsGA::GetDataSource() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return DataSourceLocked();
}

void UsageStatsGA::SetTestDataSource(bool test)
{
    std::lock_guard<std::mutex> lock(lock_);
    testDataSource_ = test;
}

std::string UsageStatsGA::GetTrackingId() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return TrackingIdLocked();
}

int32_t UsageStatsGA::GetApplicationIndex() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return applicationIndex_;
}

std::string UsageStatsGA::GetVersionText() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return versionText_;
}

std::string UsageStatsGA::GetBuildText() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return buildText_;
}

std::string UsageStatsGA::GetApplicationNameText() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return applicationName_;
}

std::string UsageStatsGA::GetSuiteName() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return suiteName_;
}

std::string UsageStatsGA::TrackingIdLocked() const
{
    // Feedback takes precedence over the internal network.
    if (feedbackInProgress_) return std::string(kTrackingIdPrefix) + kFeedbackTrackingId;
    if (internalNetwork_) return std::string(kTrackingIdPrefix) + kInternalTrackingId;
    return std::string(kTrackingIdPrefix) + kPublicTrackingId;
}

std::string UsageStatsGA::DataSourceLocked() const
{
    return testDataSource_ ? "test" : "runtime";
}

// ---- Hit text

std::string UsageStatsGA::ParameterKey(ParameterType type, const std::string& value)
{
    static const std::map<ParameterType, const char*> kKeys = {
        {kProtocolVersion, "v="},  {kTrackingId, "&tid="},       {kClientId, "&cid="},
        {kHitType, "&t="},         {kApplicationName, "&an="},   {kApplicationVersion, "&av="},
        {kEventCategory, "&ec="},  {kEventAction, "&ea="},       {kEventLabel, "&el="},
        {kSessionControl, "&sc="}, {kAnonymizeAddress, "&aip="}, {kScreenResolution, "&sr="},
        {kCacheBuster, "&z="},
    };
    const auto key = kKeys.find(type);
    // Example: kTrackingId with "X" gives "&tid=X". Types 3, 15 and 17 have no entry and give the
    // empty text.
    return key == kKeys.end() ? std::string() : key->second + value;
}

std::string UsageStatsGA::DimensionKey(DimensionType type, const std::string& value)
{
    // Only these types produce a pair; for example, 23 with "Ulvo" gives "&cd23=Ulvo".
    static const int32_t kKeyed[] = {1, 5, 6, 21, 22, 23, 25, 29, 30, 33, 34, 37, 38, 41, 42};
    if (value.empty() || std::find(std::begin(kKeyed), std::end(kKeyed), type) == std::end(kKeyed))
        return {};
    return "&cd" + std::to_string(type) + "=" + value;
}

std::string UsageStatsGA::FeedbackDimensionKey(FeedbackDimensionType type, const std::string& value)
{
    // Example: 19 with "Linux" gives "&cd19=Linux", while 0 or 21 give nothing.
    if (value.empty() || type < 1 || type > 20) return {};
    return "&cd" + std::to_string(type) + "=" + value;
}

std::string UsageStatsGA::BuildHit(const Event& event)
{
    // Values are escaped before the key is prefixed, so the keys' own "&" and "=" stay literal;
    // std::map iteration fixes the pair order.
    std::string hit = "v=1";
    for (const auto& [type, value] : event.parameters)
        hit += ParameterKey(type, EscapeFormValue(value));
    for (const auto& [type, value] : event.dimensions)
        hit += DimensionKey(type, EscapeFormValue(value));
    for (const auto& [type, value] : event.feedbackDimensions)
        hit += FeedbackDimensionKey(type, EscapeFormValue(value));
    // The blank between the date and the time becomes "%20"; colons pass unchanged.
    return hit + "&z=" + EscapeFormValue(FormatUtcTime());
}

// ---- Sending and the event log

void UsageStatsGA::Send(const Event& event)
{
    // at throws if the parameter is absent, but SessionEvent and CompleteEventLocked always set
    // it. An empty identifier returns before anything is logged or posted.
    if (event.parameters.at(kClientId).empty()) return;  // no identifier: nothing this run
    std::string hit = BuildHit(event);
    // Read once and handed to the sender, so both log entries for one hit follow the same setting.
    std::string logSwitch = OS_UTILS::GetEnv(kLogSwitchVariable);
    if (LogSwitchOn(logSwitch)) AppendEventLog(event);
    StartSender([hit = std::move(hit), logSwitch = std::move(logSwitch)] {
        PostHitThreadMain(hit, logSwitch);
    });
}

void UsageStatsGA::PostHitThreadMain(const std::string& hit, const std::string& logSwitch)
{
    const std::unique_ptr<IHttpRequest> request = MakeHttpRequest();
    // The hit is never retried; the status is used only for the log.
    request->Post(kUsageCollectionAddress, hit, kPostTimeoutSeconds);
    if (LogSwitchOn(logSwitch)) AppendSendLog(request->GetLastStatus());
}

void UsageStatsGA::PostFeedbackThreadMain(const std::vector<Event>& hits,
                                          const std::shared_ptr<IErrorReporter>& reporter)
{
    int32_t status = kHttpSuccess;
    for (const Event& hit : hits) {
        const std::string text = BuildHit(hit);
        // Unlike Send, the switch is read again for each hit, so logging can change partway
        // through a series.
        const bool log = LogSwitchOn(OS_UTILS::GetEnv(kLogSwitchVariable));
        if (log) AppendEventLog(hit);
        const std::unique_ptr<IHttpRequest> request = MakeHttpRequest();
        request->Post(kUsageCollectionAddress, text, kPostTimeoutSeconds);
        status = request->GetLastStatus();
        if (log) AppendSendLog(status);
        // The first failing part ends the series, and its status is the one reported.
        if (status != kHttpSuccess) break;
    }
    if (reporter) reporter->ReportStatus(status);
}

void UsageStatsGA::AppendEventLog(const Event& event)
{
    std::string text = FormatUtcTime() + "\n";
    // Values are written unescaped, one pair per line, and feedback dimensions are left out; types
    // without a key leave blank lines.
    for (const auto& [type, value] : event.parameters) text += ParameterKey(type, value) + "\n";
    for (const auto& [type, value] : event.dimensions) text += DimensionKey(type, value) + "\n";
    AppendToEventLog(text);
}

void UsageStatsGA::AppendSendLog(int32_t status)
{
    AppendToEventLog("cURL return code: " + std::to_string(static_cast<uint32_t>(status)) +
                     "\n=========================\n");
}

bool UsageStatsGA::WaitForSenders(std::chrono::milliseconds limit)
{
    // Turns the limit into an absolute deadline.
    return WaitForSenders(std::chrono::steady_clock::now() + limit);
}

bool UsageStatsGA::WaitForSenders(std::chrono::steady_clock::time_point deadline)
{
    // Counts the senders of every client in the process, not only this client's.
    return Senders().WaitForNone(deadline);
}

// ---- The usage-statistics thread

void UsageStatsThreadMain(UsageStatsGA& client, std::string subnetPatterns)
{
    const std::string programFolder = OS_UTILS::GetExecutableDir();
    // Init may replace an empty identifier through the reference; the result is stored before the
    // start hit is sent.
    std::string clientId = ReadClientId();
    client.Init(programFolder, 0, subnetPatterns, clientId);
    WriteClientId(clientId);
    client.SendSessionStart();
}
