#include "server/ExporterCSV.h"

#include "ServerAPI/MessageHeader.h"
#include "config/MessageCatalogue.h"
#include "config/Utf8.h"
#include "server/ServerAPI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

const wchar_t kFrameNumberUri[] = L"metric.dx.frame_number";
const wchar_t kFrameRateUri[] = L"metric.dx.frame_rate";
const wchar_t kApplicationTimeUri[] = L"metric.cpu.Orv.application_time";

constexpr uint32_t kNoColumn = 0xFFFFFFFF;
constexpr uint32_t kFrameNumberFeature = 1u << 0;
constexpr uint32_t kFrameRateFeature = 1u << 1;

}  // namespace

// Keeps "metric.dx.frame_rate" subscribed during a frame-mode export so that it is a column.
class CustomMetricListener : public IMetricListener {};

// The first application-time sample of an export fixes its time origin and activates it.
class AppTimeMetricListener : public IMetricListener {
public:
    explicit AppTimeMetricListener(ExporterCSV& exporter) : exporter_(exporter) {}

    void OnMetricValue(const MetricSample& sample) override
    {
        if (done_ || exporter_.GetState() != EXPORTER_STARTING) return;
        // Set before the notice: a listener that stops the export destroys this object.
        done_ = true;
        exporter_.Activate(sample.time -
                           sample.value / 1000000.0);  // the value counts microseconds
    }

private:
    ExporterCSV& exporter_;
    bool done_ = false;
};

ExporterCSV::ExporterCSV(ServerAPI& server) : server_(server)
{
    serverSubscription_ = server_.AddServerListener(this);
    UpdateState();
}

ExporterCSV::~ExporterCSV()
{
    Stop(EXPORTER_UNAVAILABLE);
    serverSubscription_.reset();
}

std::unique_ptr<Subscription> ExporterCSV::AddListener(IExporterCSVListener* listener)
{
    std::unique_ptr<Subscription> subscription =
        SubscriptionImpl<IExporterCSVListener>::Prepend(listeners_, listener);
    // A stop requested from this first notice is ignored.
    addingListener_ = true;
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clear{addingListener_};
    listener->OnExporterStateChanged();
    return subscription;
}

void ExporterCSV::Start(const std::string& path, bool append, bool configured, bool sampled)
{
    newFileOnly_ = false;
    Begin(path, append, configured, sampled);
}

void ExporterCSV::StartNewFile(const std::string& path, bool configured, bool sampled)
{
    newFileOnly_ = true;
    Begin(path, false, configured, sampled);
}

void ExporterCSV::Begin(const std::string& path, bool append, bool configured, bool sampled)
{
    if (IsRunning()) Stop(EXPORTER_AVAILABLE);

    path_ = path;
    append_ = append;
    configured_ = configured;
    sampled_ = sampled;
    UpdateFrameMode();
    hasApplicationTime_ = server_.FindMetric(kApplicationTimeUri) != -1;

    // The export's own metrics reach the server in one subscription list.
    server_.ChangeSubscriptions([this] {
        if (server_.GetFeatureMask() & kFrameNumberFeature)
            frameNumberSubscription_ = server_.AddMetricListener(kFrameNumberUri, this);
        regionSubscription_ = server_.AddRegionListener(this);
        if (frameMode_ && !configured_) {
            frameRateSubscription_.reset();
            frameRateListener_ = std::make_unique<CustomMetricListener>();
            frameRateSubscription_ =
                server_.AddMetricListener(kFrameRateUri, frameRateListener_.get());
        }
        // In frame mode the batches are subscribed by the next OnSubscribedMetrics.
        if (!frameMode_) allMetricsSubscription_ = server_.AddAllMetricsListener(this);

        startUris_.clear();
        server_.GetSubscribedUris(startUris_);
        appTimeSubscription_.reset();
        appTimeListener_ = std::make_unique<AppTimeMetricListener>(*this);
        appTimeSubscription_ =
            server_.AddMetricListener(kApplicationTimeUri, appTimeListener_.get());
    });

    std::stable_partition(startUris_.begin(), startUris_.end(),
                          [](const std::wstring& uri) { return uri == kFrameNumberUri; });
    columns_.clear();
    for (const std::wstring& uri : startUris_) {
        const int32_t index = server_.FindMetric(uri);
        if (index == -1) continue;
        MetricInfo metric;
        server_.GetMetric(index, metric);
        if (configured_ || metric.isPublic || privateMetrics_)
            columns_.push_back(std::move(metric));
    }

    OpenFile();
    headerWritten_ = false;
    const bool headerFailed = !append_ && !WriteHeaderOnce();
    MapColumnsToAcceptedUris();
    SetState(EXPORTER_STARTING);
    if (headerFailed) FailOnWriteError();
}

void ExporterCSV::StopIfRunning()
{
    if (IsRunning() && !addingListener_) Stop(EXPORTER_AVAILABLE);
}

void ExporterCSV::OnMetricValues(const MetricSample* samples, const double* timesNs,
                                 const uint32_t* indexes, uint32_t count)
{
    if (state_ == EXPORTER_STARTING && !hasApplicationTime_) {
        SetState(EXPORTER_ACTIVE);  // this batch only activates the export
        return;
    }
    if (state_ != EXPORTER_ACTIVE || count == 0) return;
    if (!WriteHeaderOnce()) return FailOnWriteError();

    for (size_t j = 0; j < batchCells_.size(); ++j) {
        CsvCell& cell = batchCells_[j];
        cell.metric.receiving = columns_[j].receiving;
        cell.sample = MetricSample{};
        cell.hasValue = false;
    }
    // Once every column has its sample, the rest of a large batch can't change the row.
    size_t filled = 0;
    for (uint32_t k = 0; k < count && filled < batchCells_.size(); ++k) {
        if (indexes[k] >= columnMap_.size()) continue;
        const uint32_t column = columnMap_[indexes[k]];
        if (column >= batchCells_.size() || batchCells_[column].hasValue)
            continue;  // the first sample of a column in a batch counts
        batchCells_[column].sample = samples[k];
        batchCells_[column].hasValue = true;
        ++filled;
    }
    accumulator_.Add(batchCells_);
    if (!frameMode_) WriteRow(SampleTimeSeconds(timesNs[0], server_.GetClockOffset()));
}

void ExporterCSV::OnMetricValue(const MetricSample& sample)
{
    if (state_ != EXPORTER_ACTIVE || !frameMode_) return;
    if (!WriteHeaderOnce()) return FailOnWriteError();
    WriteRow(sample.time);
}

void ExporterCSV::OnMetricListChanged()
{
    std::vector<std::wstring> subscribed;
    server_.GetSubscribedUris(subscribed);
    const std::unordered_set<std::wstring_view> isSubscribed(subscribed.begin(), subscribed.end());
    const int32_t metricCount = static_cast<int32_t>(server_.GetMetricCount());
    for (MetricInfo& column : columns_) {
        const int32_t index = server_.FindMetric(column.uri);
        if (index != -1 && index < metricCount)
            column.receiving = isSubscribed.count(column.uri) != 0;
    }
    UpdateState();
}

void ExporterCSV::OnSubscribedMetrics(const std::wstring* uris, uint32_t count)
{
    acceptedUris_.assign(uris, uris + count);
    columnMap_.resize(count, 0);
    if (IsRunning()) {
        if (!allMetricsSubscription_) allMetricsSubscription_ = server_.AddAllMetricsListener(this);
        MapColumnsToAcceptedUris();
    } else {
        // Outside an export the columns mirror the accepted list.
        columns_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t index = server_.FindMetric(uris[i]);
            if (index == -1) continue;
            server_.GetMetric(index, columns_[i]);
            columnMap_[i] = i;
        }
    }
    UpdateState();
}

void ExporterCSV::OnSelectedApplicationChanged()
{
    UpdateState();
}

void ExporterCSV::OnRegion(const std::string& name, bool begin, double /*time*/)
{
    if (state_ == EXPORTER_ACTIVE && !writer_.WriteRegion(name, begin)) FailOnWriteError();
}

void ExporterCSV::Stop(ExporterState newState)
{
    if (newState == state_) return;
    if (logger_ && state_ == EXPORTER_ACTIVE)
        logger_->Log(g_strOrv.csv.exp_stopped->GetValue(), MessageLevel::kPlain);
    state_ = newState;

    allMetricsSubscription_.reset();
    server_.ChangeSubscriptions([this] {
        frameNumberSubscription_.reset();
        frameRateSubscription_.reset();
        appTimeSubscription_.reset();
    });
    regionSubscription_.reset();
    frameRateListener_.reset();
    appTimeListener_.reset();

    if (!writer_.Close() && logger_)
        logger_->Log(Utf8::ToWide(std::strerror(writer_.GetError())), MessageLevel::kError);
    accumulator_.Clear();
    startUris_.clear();
    columns_.clear();
    batchCells_.clear();
    headerWritten_ = false;
    frameMode_ = false;
    origin_ = 0;
    Notify();
}

void ExporterCSV::UpdateState()
{
    UpdateFrameMode();
    hasApplicationTime_ = server_.FindMetric(kApplicationTimeUri) != -1;

    if (server_.GetCurrentApplicationId() != NO_APPLICATION && !columns_.empty()) {
        if (state_ == EXPORTER_PENDING || state_ == EXPORTER_UNAVAILABLE)
            SetState(EXPORTER_AVAILABLE);
    } else if (server_.GetMetricCount() == 0) {
        Stop(EXPORTER_UNAVAILABLE);
    } else if (IsRunning()) {
        // An export that lost its application ends as a stop does, rather than idling open.
        Stop(EXPORTER_PENDING);
    } else {
        SetState(EXPORTER_PENDING);  // told again even when it already was pending
    }
}

void ExporterCSV::UpdateFrameMode()
{
    const uint32_t frameFeatures = kFrameNumberFeature | kFrameRateFeature;
    frameMode_ = (server_.GetFeatureMask() & frameFeatures) == frameFeatures &&
                 server_.FindMetric(kFrameNumberUri) != -1 &&
                 server_.FindMetric(kFrameRateUri) != -1 && !sampled_;
}

void ExporterCSV::OpenFile()
{
    if (newFileOnly_)
        writer_.OpenNew(path_);
    else
        writer_.Open(path_, append_);
    accumulator_.Resize(static_cast<uint32_t>(columns_.size()));
    batchCells_.assign(columns_.size(), CsvCell{});
    for (size_t j = 0; j < columns_.size(); ++j) batchCells_[j].metric = columns_[j];
    if (logger_)
        logger_->Log(g_strOrv.csv.exp_frames->GetValue() + Utf8::ToWide(path_),
                     MessageLevel::kPlain);
}

void ExporterCSV::Activate(double origin)
{
    origin_ = origin;
    SetState(EXPORTER_ACTIVE);
}

// Maps every accepted subscription index to the column of the same URI, and marks the columns
// that the server currently samples.
void ExporterCSV::MapColumnsToAcceptedUris()
{
    columnMap_.assign(acceptedUris_.size(), kNoColumn);
    // The first index of every accepted URI: thousands of columns each searching the list made
    // every acceptance quadratic.
    std::unordered_map<std::wstring_view, size_t> accepted;
    accepted.reserve(acceptedUris_.size());
    for (size_t i = 0; i < acceptedUris_.size(); ++i) accepted.emplace(acceptedUris_[i], i);
    for (size_t j = 0; j < columns_.size(); ++j) {
        const auto found = accepted.find(columns_[j].uri);
        columns_[j].receiving = found != accepted.end();
        if (columns_[j].receiving) columnMap_[found->second] = static_cast<uint32_t>(j);
    }
}

bool ExporterCSV::WriteHeaderOnce()
{
    if (headerWritten_) return true;
    headerWritten_ = true;
    return writer_.WriteHeader(columns_);
}

// The time cell holds whole nanoseconds since the export's origin, in both modes: rounding drops
// the binary fraction noise that seconds-as-double would otherwise print.
void ExporterCSV::WriteRow(double seconds)
{
    if (!accumulator_.WriteRow(writer_, std::round((seconds - origin_) * 1e9))) FailOnWriteError();
}

// A full disk must not lose rows silently: the first failure is reported and ends the export.
void ExporterCSV::FailOnWriteError()
{
    if (logger_)
        logger_->Log(Utf8::ToWide(std::strerror(writer_.GetError())), MessageLevel::kError);
    writer_.Close();  // its error, if any, is the one just reported
    Stop(EXPORTER_AVAILABLE);
}

void ExporterCSV::SetState(ExporterState state)
{
    state_ = state;
    Notify();
}

void ExporterCSV::Notify()
{
    listeners_.ForEach([](IExporterCSVListener& listener) { listener.OnExporterStateChanged(); });
}
