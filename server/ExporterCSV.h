#pragma once
// Writes the values of the subscribed metrics of the current application into a CSV file (or
// standard output) while the server delivers them: one row per frame in frame mode, one per
// sample batch in sampled mode.
#include "ServerAPI/ServerInterfaces.h"
#include "server/CsvWriter.h"
#include "server/IExporterCSVListener.h"
#include "server/SampleAccumulator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ServerAPI;
class CustomMetricListener;
class AppTimeMetricListener;

class ExporterCSV : public IAllMetricsListener,
                    public IMetricListener,
                    public IServerListener,
                    public IRegionListener {
public:
    explicit ExporterCSV(ServerAPI& server);
    ~ExporterCSV() override;
    ExporterCSV(const ExporterCSV&) = delete;
    ExporterCSV& operator=(const ExporterCSV&) = delete;

    void SetMessageLogger(IMessageLogger* logger) { logger_ = logger; }
    void SetPrivateMetricsEnabled(bool enabled) { privateMetrics_ = enabled; }
    // How long a start waits for a pipe's reader (CsvWriter::SetReaderDeadline).
    void SetReaderDeadline(CsvWriter::Deadline deadline)
    {
        writer_.SetReaderDeadline(std::move(deadline));
    }
    ExporterState GetState() const { return state_; }

    // Calls the listener once at once; destroying the subscription removes it.
    std::unique_ptr<Subscription> AddListener(IExporterCSVListener* listener);

    // An empty path exports to standard output. Throws std::runtime_error when the file can't be
    // opened; a running export is stopped first.
    void Start(const std::string& path, bool append, bool configured, bool sampled);
    // As Start without appending, for a path made from peer text: an existing file is never
    // replaced; the export goes to the first free name "<stem>_<n><extension>" instead.
    void StartNewFile(const std::string& path, bool configured, bool sampled);
    void StopIfRunning();

    // IAllMetricsListener
    void OnMetricValues(const MetricSample* samples, const double* timesNs, const uint32_t* indexes,
                        uint32_t count) override;
    // IMetricListener, for "metric.dx.frame_number"
    void OnMetricValue(const MetricSample& sample) override;
    void OnReset() override {}
    // IServerListener
    void OnMetricListChanged() override;
    void OnSubscribedMetrics(const std::wstring* uris, uint32_t count) override;
    void OnSelectedApplicationChanged() override;
    // IRegionListener
    void OnRegion(const std::string& name, bool begin, double time) override;

private:
    friend class AppTimeMetricListener;

    bool IsRunning() const { return state_ == EXPORTER_STARTING || state_ == EXPORTER_ACTIVE; }
    void Begin(const std::string& path, bool append, bool configured, bool sampled);
    void Stop(ExporterState newState);
    void UpdateState();
    void UpdateFrameMode();
    void OpenFile();
    void Activate(double origin);
    void MapColumnsToAcceptedUris();
    bool WriteHeaderOnce();
    void WriteRow(double seconds);
    void FailOnWriteError();
    void SetState(ExporterState state);
    void Notify();

    ServerAPI& server_;
    IMessageLogger* logger_ = nullptr;
    CsvWriter writer_;
    SampleAccumulator accumulator_;
    std::unique_ptr<CustomMetricListener> frameRateListener_;
    std::unique_ptr<AppTimeMetricListener> appTimeListener_;
    ListenerList<IExporterCSVListener> listeners_;
    std::unique_ptr<Subscription> allMetricsSubscription_;
    std::unique_ptr<Subscription> frameNumberSubscription_;
    std::unique_ptr<Subscription> frameRateSubscription_;
    std::unique_ptr<Subscription> appTimeSubscription_;
    std::unique_ptr<Subscription> serverSubscription_;
    std::unique_ptr<Subscription> regionSubscription_;
    std::vector<std::wstring> startUris_;
    std::vector<MetricInfo> columns_;
    std::vector<uint32_t> columnMap_;  // per accepted subscription index: its column, or kNoColumn
    std::vector<std::wstring> acceptedUris_;
    std::vector<CsvCell> batchCells_;  // reused for every batch, one per column
    std::string path_;
    bool append_ = false;
    bool newFileOnly_ = false;
    ExporterState state_ = EXPORTER_UNAVAILABLE;
    bool frameMode_ = false;
    bool hasApplicationTime_ = false;
    bool sampled_ = false;
    bool addingListener_ = false;
    bool headerWritten_ = false;
    bool configured_ = false;
    bool privateMetrics_ = false;
    double origin_ = 0;  // seconds on the local clock
};
