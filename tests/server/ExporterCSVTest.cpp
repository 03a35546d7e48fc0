/*
 * Tests ExporterCSV, which follows a ServerAPI and writes the metric values it receives to a CSV
 * file. The fixture feeds the server as the decoder would: a metric list, an application,
 * subscriptions that it accepts, then batches of wire samples, each carrying the index of its URI
 * in the fake application's subscription list. A started export becomes active on a later batch,
 * drops the first row after that as CsvWriter does, and then writes one row per batch in sampled
 * mode or one per frame-number sample in frame mode. Other tests check the states reported to
 * listeners, the log lines, and what starting again, stopping, losing the application or a write
 * error do.
 */
#include "server/ExporterCSV.h"

#include "server/ServerAPI.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// URIs the exporter treats specially: frame-mode rows follow the frame number, frame exports add
// the frame rate, and the application time sets the origin of timestamps.
const wchar_t kFrameNumber[] = L"metric.dx.frame_number";
const wchar_t kFrameRate[] = L"metric.dx.frame_rate";
const wchar_t kAppTime[] = L"metric.cpu.Orv.application_time";

// Every metric is in group Main and receiving; isPublic decides whether an unconfigured export
// without private metrics includes it.
MetricInfo Metric(const wchar_t* uri, const wchar_t* name, const wchar_t* units,
                  bool isPublic = true)
{
    MetricInfo metric;
    metric.uri = uri;
    metric.name = name;
    metric.units = units;
    metric.group = L"Main";
    metric.isPublic = isPublic;
    metric.receiving = true;
    return metric;
}

class NoOpMetricListener : public IMetricListener {};

class RecordingLogger : public IMessageLogger {
public:
    // Each line is the level, a space and the text, e.g. "0 Export stopped".
    void Log(const std::wstring& text, int level) override
    {
        lines.push_back(std::to_wstring(level) + L" " + text);
    }
    std::vector<std::wstring> lines;
};

class StateRecorder : public IExporterCSVListener {
public:
    explicit StateRecorder(ExporterCSV& exporter) : exporter_(exporter) {}
    // Reads the state during the notice, so each entry is the state at that moment.
    void OnExporterStateChanged() override { states.push_back(exporter_.GetState()); }
    std::vector<int> states;

private:
    ExporterCSV& exporter_;
};

struct Sample {
    const wchar_t* uri;
    double value;
};

// A ServerAPI with an attached application, driven the way the decoder drives it.
class ExporterTest : public testing::Test {
protected:
    void Attach(std::vector<MetricInfo> metrics)
    {
        std::map<uint32_t, std::string> sets;
        server.SetServer(&connection);
        server.OnMetricList(metrics, sets);
        server.OnApplications({ApplicationInfo{1, 100, L"Game", "", 0, nullptr}}, {});
        // The fake application collects the subscription lists the server sends, which Message and
        // AcceptSubscriptions read.
        server.OnCurrentApplication(1, 100, &app);
    }
    void Subscribe(const wchar_t* uri)
    {
        // Kept in the fixture so each subscription lasts for the whole test.
        subscriptions.push_back(server.AddMetricListener(uri, &noOp));
    }
    // The server's answer to the last subscription list.
    void AcceptSubscriptions() { server.OnSubscribedMetrics(app.subscriptions); }

    // One metric-values message; every sample carries the same server time.
    void Message(double seconds, const std::vector<Sample>& samples)
    {
        std::vector<WireMetricSample> wire;
        for (const Sample& s : samples) {
            uint32_t index = 0;
            while (index < app.subscriptions.size() && app.subscriptions[index] != s.uri) ++index;
            // All three value fields carry the same value, and seconds become nanoseconds:
            // Message(3, ...) stamps 3000000000.
            wire.push_back(WireMetricSample{s.value, s.value, s.value,
                                            static_cast<uint64_t>(seconds * 1e9), index});
        }
        server.OnMetricValues(wire);
    }

    std::string Start(const std::string& name, bool configured, bool sampled)
    {
        const std::string path = dir.File(name);
        // The arguments are path, append, configured and sampled; this helper never appends.
        exporter.Start(path, false, configured, sampled);
        return path;
    }

    TempDir dir;
    FakeServer connection;
    FakeServerApp app;
    ServerAPI server{0xFFFFFFFF};
    NoOpMetricListener noOp;
    std::vector<std::unique_ptr<Subscription>> subscriptions;
    // Declared after server, so it is constructed after the server and destroyed before it.
    ExporterCSV exporter{server};
    RecordingLogger logger;
};

}  // namespace

TEST_F(ExporterTest, SampledExportIsByteExactInBothLocales)
{
    struct Case {
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"C", "Timestamp (ns),GPU load (%),\"a,b\",\n"
              "Region r1 - begin,\n"
              "3000000000.000000,1.500000,30.000000,\n"
              "Region end,\n"},
        {"de_DE.UTF-8", "Timestamp (ns);GPU load (%);a,b;\n"
                        "Region r1 - begin;\n"
                        "3000000000,000000;1,500000;30,000000;\n"
                        "Region end;\n"},
    };
    for (const Case& c : cases) {
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok()) << c.locale;
        FakeServer connection;
        FakeServerApp app;
        ServerAPI server(0xFFFFFFFF);
        ExporterCSV exporter(server);  // the separator follows the locale at construction
        std::map<uint32_t, std::string> sets;
        std::vector<MetricInfo> metrics = {Metric(L"m.gpu", L"GPU load", L"%"),
                                           Metric(L"m.x", L"a,b", L"")};
        server.SetServer(&connection);
        server.OnMetricList(metrics, sets);
        server.OnCurrentApplication(1, 100, &app);
        NoOpMetricListener noOp;
        auto gpu = server.AddMetricListener(L"m.gpu", &noOp);
        auto x = server.AddMetricListener(L"m.x", &noOp);
        server.OnSubscribedMetrics(app.subscriptions);
        ASSERT_EQ(exporter.GetState(), EXPORTER_AVAILABLE) << c.locale;

        const std::string path = dir.File(std::string("sampled-") + c.locale + ".csv");
        exporter.Start(path, false, false, true);
        auto batch = [&](uint64_t ns, double a, double b) {
            server.OnMetricValues(
                {WireMetricSample{a, a, a, ns, 0}, WireMetricSample{b, b, b, ns, 1}});
        };
        batch(1000000000, 1, 10);  // activates the export, without a row
        batch(2000000000, 2, 20);  // the first row after the open is skipped
        // This region falls between the dropped row and the written one, so its line comes before
        // the row at 3 s.
        server.OnRegion(2500000000, "r1", true);
        batch(3000000000, 1.5, 30);
        server.OnRegion(3500000000, "r1", false);
        exporter.StopIfRunning();
        // In de_DE, "a,b" needs no quotes because the separator is ';'.
        EXPECT_EQ(ReadFileBytes(path), c.expected) << c.locale;
    }
}

TEST_F(ExporterTest, ThreeBatchesGiveOneRow)
{
    ScopedLocale locale("C");
    Attach({Metric(L"m.a", L"A", L"")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    const std::string path = Start("three.csv", false, true);
    Message(1, {{L"m.a", 1}});
    Message(2, {{L"m.a", 2}});
    Message(3, {{L"m.a", 3}});
    exporter.StopIfRunning();
    // Batch 1 activates, batch 2's row is dropped, and batch 3 gives the only row, at 3 s with A =
    // 3.
    EXPECT_EQ(ReadFileBytes(path), "Timestamp (ns),A,\n3000000000.000000,3.000000,\n");
}

// A batch with several samples of a column writes the first of each, wherever the others lie
// (a column without a sample in the batch keeps its value).
TEST_F(ExporterTest, TheFirstSampleOfEachColumnInABatchIsItsValue)
{
    ScopedLocale locale("C");
    Attach({Metric(L"m.a", L"A", L""), Metric(L"m.b", L"B", L""), Metric(L"m.c", L"C", L"")});
    Subscribe(L"m.a");
    Subscribe(L"m.b");
    Subscribe(L"m.c");
    AcceptSubscriptions();
    const std::string path = Start("first.csv", true, true);
    Message(1, {{L"m.a", 1}});
    Message(2, {{L"m.a", 2}});
    // In this batch A takes 3 rather than 4, B 30 and C 50; in the next, A takes 5, B 40, and C
    // keeps 50.
    Message(3, {{L"m.b", 30}, {L"m.a", 3}, {L"m.b", 31}, {L"m.a", 4}, {L"m.c", 50}, {L"m.c", 51}});
    Message(4, {{L"m.a", 5}, {L"m.a", 6}, {L"m.b", 40}, {L"m.a", 7}});
    exporter.StopIfRunning();
    EXPECT_EQ(ReadFileBytes(path), "Timestamp (ns),A,B,C,\n"
                                   "3000000000.000000,3.000000,30.000000,50.000000,\n"
                                   "4000000000.000000,5.000000,40.000000,50.000000,\n");
}

TEST_F(ExporterTest, FrameModeRowsFollowFrameNumbersWithFrameNumberFirst)
{
    ScopedLocale locale("C");
    Attach({Metric(L"m.gpu", L"GPU", L"%"), Metric(kFrameRate, L"Frame rate", L"fps"),
            Metric(kFrameNumber, L"Frame number", L"")});
    Subscribe(L"m.gpu");
    AcceptSubscriptions();
    const std::string path = Start("frames.csv", false, false);
    AcceptSubscriptions();  // the list now holds the frame number and the frame rate too
    Message(1, {{kFrameNumber, 1}, {L"m.gpu", 10}, {kFrameRate, 60}});  // activates
    Message(2, {{kFrameNumber, 2}, {L"m.gpu", 20}, {kFrameRate, 50}});  // skipped row
    Message(3, {{kFrameNumber, 3}, {L"m.gpu", 30}, {kFrameRate, 40}});
    // The second GPU sample, 99, is ignored: the row at 5 s shows 40.
    Message(4, {{kFrameNumber, 4}, {L"m.gpu", 40}, {kFrameRate, 30}, {L"m.gpu", 99}});
    // A batch with only a frame number still ends a row, which holds batch 4's values.
    Message(5, {{kFrameNumber, 5}});
    exporter.StopIfRunning();
    // A row at a frame-number sample holds the means of the batches before its message.
    EXPECT_EQ(ReadFileBytes(path), "Timestamp (ns),Frame number,GPU (%),Frame rate (fps),\n"
                                   "3000000000.000000,2.000000,20.000000,50.000000,\n"
                                   "4000000000.000000,3.000000,30.000000,40.000000,\n"
                                   "5000000000.000000,4.000000,40.000000,30.000000,\n");
}

TEST_F(ExporterTest, ColumnsArePublicUnlessConfiguredOrPrivateEnabled)
{
    ScopedLocale locale("C");
    struct Case {
        const char* name;
        bool configured;
        bool privateMetrics;
        const char* expected;
    };
    const Case cases[] = {
        {"public only", false, false, "Timestamp (ns),Pub,\n3000000000.000000,3.000000,\n"},
        {"configured", true, false,
         "Timestamp (ns),Priv,Pub,\n3000000000.000000,300.000000,3.000000,\n"},
        {"private enabled", false, true,
         "Timestamp (ns),Priv,Pub,\n3000000000.000000,300.000000,3.000000,\n"},
    };
    Attach({Metric(L"m.priv", L"Priv", L"", false), Metric(L"m.pub", L"Pub", L"")});
    Subscribe(L"m.priv");
    Subscribe(L"m.pub");
    AcceptSubscriptions();
    // One exporter serves all three cases, so the flag is set anew before each start.
    for (const Case& c : cases) {
        exporter.SetPrivateMetricsEnabled(c.privateMetrics);
        const std::string path = Start(std::string(c.name) + ".csv", c.configured, true);
        // The column map follows the URIs from the start on: the private metric's index feeds
        // no column of a public-only export.
        for (double v : {1.0, 2.0, 3.0}) Message(v, {{L"m.priv", v * 100}, {L"m.pub", v}});
        exporter.StopIfRunning();
        EXPECT_EQ(ReadFileBytes(path), c.expected) << c.name;
    }
}

TEST_F(ExporterTest, StatesAndNoticesThroughStartActivationStopAndApplicationLoss)
{
    ScopedLocale locale("C");
    StateRecorder recorder(exporter);
    auto listening = exporter.AddListener(&recorder);
    exporter.SetMessageLogger(&logger);
    Attach({Metric(L"m.a", L"A", L""), Metric(kAppTime, L"Application time", L"us")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    // Attaching passes through UNAVAILABLE before the accepted subscriptions make the export
    // AVAILABLE.
    EXPECT_EQ(recorder.states.front(), EXPORTER_UNAVAILABLE);
    EXPECT_EQ(recorder.states.back(), EXPORTER_AVAILABLE);

    recorder.states.clear();
    const std::string first = Start("first.csv", false, true);
    AcceptSubscriptions();      // now with the application time
    Message(9, {{L"m.a", 1}});  // not the activation: the application time is known
    Message(10, {{kAppTime, 4000000}, {L"m.a", 2}});  // origin 10 s - 4 s
    exporter.StopIfRunning();
    EXPECT_EQ(recorder.states,
              (std::vector<int>{EXPORTER_STARTING, EXPORTER_ACTIVE, EXPORTER_AVAILABLE}));
    EXPECT_EQ(logger.lines, (std::vector<std::wstring>{L"0 Exporting frames: " +
                                                           std::wstring(first.begin(), first.end()),
                                                       L"0 Export stopped"}));
    // Message 10 activated the export and its row was the dropped one, so only the header remains.
    EXPECT_EQ(ReadFileBytes(first), "Timestamp (ns),A,\n");  // the only row was the skipped one

    recorder.states.clear();
    logger.lines.clear();
    const std::string second = Start("second.csv", false, true);
    AcceptSubscriptions();
    Message(20, {{kAppTime, 1000000}, {L"m.a", 5}});  // origin 19 s; the row is skipped
    // The row is at 21 s − 19 s = 2 s, with A = 7.
    Message(21, {{L"m.a", 7}});
    // Losing the current application stops the export and reports UNAVAILABLE instead of
    // AVAILABLE.
    server.OnCurrentApplication(NO_APPLICATION, 0, nullptr);
    EXPECT_EQ(recorder.states,
              (std::vector<int>{EXPORTER_STARTING, EXPORTER_ACTIVE, EXPORTER_UNAVAILABLE}));
    EXPECT_EQ(logger.lines.back(), L"0 Export stopped");
    // The application time was subscribed only after the start URIs were taken: no column.
    EXPECT_EQ(ReadFileBytes(second), "Timestamp (ns),A,\n2000000000.000000,7.000000,\n");
}

TEST_F(ExporterTest, StartWhileRunningStopsTheRunningExportFirst)
{
    ScopedLocale locale("C");
    exporter.SetMessageLogger(&logger);
    Attach({Metric(L"m.a", L"A", L"")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    Start("one.csv", false, true);
    Message(1, {{L"m.a", 1}});
    const std::string two = Start("two.csv", false, true);
    // The three lines are the start of one.csv, its stop, and the start of two.csv.
    EXPECT_EQ(logger.lines.size(), 3u);
    EXPECT_EQ(logger.lines[1], L"0 Export stopped");
    EXPECT_EQ(exporter.GetState(), EXPORTER_STARTING);
}

TEST_F(ExporterTest, FullDiskIsReportedAndEndsTheExport)
{
    ScopedLocale locale("C");
    exporter.SetMessageLogger(&logger);
    Attach({Metric(L"m.a", L"A", L"")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    exporter.Start("/dev/full", false, false, true);
    Message(1, {{L"m.a", 1}});
    Message(2, {{L"m.a", 2}});
    Message(3, {{L"m.a", 3}});
    // Writing batch 3's row fails: the error is logged at level 3 with the system's text, the
    // export stops and the state returns to AVAILABLE.
    EXPECT_EQ(exporter.GetState(), EXPORTER_AVAILABLE);
    EXPECT_EQ(logger.lines,
              (std::vector<std::wstring>{L"0 Exporting frames: /dev/full",
                                         L"3 No space left on device", L"0 Export stopped"}));
}

TEST_F(ExporterTest, FailedOpenLeavesTheState)
{
    Attach({Metric(L"m.a", L"A", L"")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    StateRecorder recorder(exporter);
    auto listening = exporter.AddListener(&recorder);
    const std::string path = dir.File("missing/x.csv");
    try {
        exporter.Start(path, false, false, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not open '" + path + "' for writing: No such file or directory");
    }
    // The only state heard is the AVAILABLE sent when the listener was added; a failed open
    // reports no STARTING.
    EXPECT_EQ(recorder.states, std::vector<int>{EXPORTER_AVAILABLE});
}

TEST_F(ExporterTest, AppendingWritesTheHeaderAgainWhenActive)
{
    ScopedLocale locale("C");
    Attach({Metric(L"m.a", L"A", L"")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    const std::string path = dir.File("append.csv");
    WriteFileBytes(path, "earlier\n");
    exporter.Start(path, true, false, true);
    Message(1, {{L"m.a", 1}});
    // After the activating batch the file still holds only its earlier content; the header follows
    // "earlier" once rows are written.
    EXPECT_EQ(ReadFileBytes(path), "earlier\n");
    Message(2, {{L"m.a", 2}});
    Message(3, {{L"m.a", 3}});
    exporter.StopIfRunning();
    EXPECT_EQ(ReadFileBytes(path), "earlier\nTimestamp (ns),A,\n3000000000.000000,3.000000,\n");
}

TEST_F(ExporterTest, ListenersAreToldAtOnceAndNewestFirst)
{
    struct Ordered : IExporterCSVListener {
        Ordered(std::vector<int>& log, int id) : log(log), id(id) {}
        void OnExporterStateChanged() override { log.push_back(id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    Ordered first(log, 1), second(log, 2);
    auto a = exporter.AddListener(&first);
    auto b = exporter.AddListener(&second);
    // AddListener tells each new listener at once, so the log follows the order of adding.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    log.clear();
    Attach({Metric(L"m.a", L"A", L"")});
    ASSERT_FALSE(log.empty());
    // A later change tells the newest listener first.
    EXPECT_EQ(log[0], 2);
    EXPECT_EQ(log[1], 1);
}

TEST_F(ExporterTest, StopRequestedFromTheFirstNoticeIsIgnored)
{
    Attach({Metric(L"m.a", L"A", L"")});
    Subscribe(L"m.a");
    AcceptSubscriptions();
    Start("kept.csv", false, true);
    struct Stopper : IExporterCSVListener {
        explicit Stopper(ExporterCSV& e) : exporter(e) {}
        void OnExporterStateChanged() override { exporter.StopIfRunning(); }
        ExporterCSV& exporter;
    } stopper(exporter);
    auto listening = exporter.AddListener(&stopper);
    // The stop requested from the notice AddListener sends is ignored, and the export stays
    // STARTING.
    EXPECT_EQ(exporter.GetState(), EXPORTER_STARTING);
}

TEST_F(ExporterTest, SampledModeTreatsTheFrameNumberAsAColumnAndSkipsEarlyRegions)
{
    ScopedLocale locale("C");
    Attach({Metric(kFrameNumber, L"Frame number", L""), Metric(kFrameRate, L"Frame rate", L"fps")});
    Subscribe(kFrameRate);
    Subscribe(kFrameNumber);
    AcceptSubscriptions();
    const std::string path = Start("sampled-frames.csv", false, true);
    server.OnRegion(500000000, "early", true);  // not active yet: not written
    Message(1, {{kFrameNumber, 1}, {kFrameRate, 60}});
    Message(2, {{kFrameNumber, 2}, {kFrameRate, 50}});
    Message(3, {{kFrameNumber, 3}, {kFrameRate, 40}});
    exporter.StopIfRunning();
    // In sampled mode the frame number is an ordinary column, and the only row comes from batch 3,
    // not from frame numbers.
    EXPECT_EQ(ReadFileBytes(path), "Timestamp (ns),Frame number,Frame rate (fps),\n"
                                   "3000000000.000000,3.000000,40.000000,\n");
}

TEST_F(ExporterTest, EveryEventThatLeavesItPendingTellsAgain)
{
    StateRecorder recorder(exporter);
    auto listening = exporter.AddListener(&recorder);
    Attach({Metric(L"m.a", L"A", L"")});  // an application, but nothing accepted yet
    recorder.states.clear();
    server.NotifyMetricListChanged();
    server.NotifyMetricListChanged();
    // Each call reports PENDING again, even though nothing changed between them.
    EXPECT_EQ(recorder.states, (std::vector<int>{EXPORTER_PENDING, EXPORTER_PENDING}));
}
