/*
 * Tests the Lua bindings of a CSV exporter: LuaBindExporter attaches or detaches it, scripts
 * receive state names through on_exporterstate, csv_export starts or stops an export, and
 * switch_metric_set asks the server to change metric set. The fixture points VEXA_FRAME_NAME at a
 * name unique to the process, so generated file names do not clash between runs, and restores it
 * afterwards. TearDown unbinds before the members are destroyed.
 */
#include "server/LuaExporterInterface.h"

#include "Utils/Environment.h"
#include "server/ExporterCSV.h"
#include "tests/support/LuaScriptHost.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The host log separates entries with '|', so this yields only the latest state.
std::string LastWord(const std::string& log)
{
    const size_t bar = log.rfind('|');
    return bar == std::string::npos ? log : log.substr(bar + 1);
}

class LuaExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Save("VEXA_FRAME_NAME", savedFrameName_);
        setenv("VEXA_FRAME_NAME", frameName_.c_str(), 1);
        exporter_.SetMessageLogger(&exporterLog_);
        // Against a remote server, generated exports go to the per-user data folder.
        host_.server.SetRemoteServer(true);
    }
    void TearDown() override
    {
        LuaBindExporter(host_.get(), nullptr);
        Restore("VEXA_FRAME_NAME", savedFrameName_);
    }

    void Bind() { LuaBindExporter(host_.get(), &exporter_); }

    // An application with the public metric "m.a" listed; with subscribed, the script has
    // subscribed it and the server accepted it, which makes the exporter available.
    void Attach(bool subscribed)
    {
        host_.Connect();
        host_.Applications({{7, L"Game"}});
        host_.CurrentApplication(7);
        std::vector<MetricInfo> metrics(1);
        metrics[0].uri = L"m.a";
        metrics[0].name = L"A";
        metrics[0].isPublic = true;
        std::map<uint32_t, std::string> sets = {{1, "Basic"}, {2, "More"}};
        host_.server.GetClient().OnMetricList(metrics, sets);
        if (!subscribed) return;
        ASSERT_EQ(host_.Run("subscribe({'m.a'})"), "");
        host_.server.GetClient().OnSubscribedMetrics({L"m.a"});
    }

    static void Save(const char* name, std::string& value)
    {
        const char* current = std::getenv(name);
        // "\x01" marks an unset variable, so Restore can tell it apart from one set to "".
        value = current ? current : "\x01";
    }
    static void Restore(const char* name, const std::string& value)
    {
        if (value == "\x01")
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }

    TempDir dir_;
    std::string savedFrameName_;
    const std::string frameName_ = "luatest" + std::to_string(getpid());
    LuaScriptHost host_;
    RecordingLogger exporterLog_;
    // Declared after host_ so that it is built from the host's server.
    ExporterCSV exporter_{host_.server};
};

// Binding with no on_exporterstate defined reports nothing. Once one is defined, the next binding
// calls it at once with the current state.
TEST_F(LuaExporterTest, BindingReportsTheCurrentStateAtOnce)
{
    Bind();
    EXPECT_EQ(host_.Log(), "");
    ASSERT_EQ(host_.Run("function on_exporterstate(s) log(s) end"), "");
    Bind();
    EXPECT_EQ(host_.Log(), "unavailable");
}

TEST_F(LuaExporterTest, DispatchFunctionReportsTheStateOnRequest)
{
    Bind();
    Attach(true);
    ASSERT_EQ(host_.Run("function on_exporterstate(s) log(s) end"), "");
    // Calls the dispatch function directly, which reports the current state to the callback again.
    lua_pushcfunction(host_.get(), luaT_dispatchexporterstate);
    ASSERT_EQ(LuaPCall(host_.get(), 0, 0), LUA_OK);
    EXPECT_EQ(host_.Log(), "available");
}

// States run available, starting, then active once the first metric values arrive. The path is the
// data folder, the application name, the frame name and ".csv".
TEST_F(LuaExporterTest, CsvExportTogglesWithAGeneratedName)
{
    ASSERT_EQ(host_.Run("function on_exporterstate(s) log(s) end"), "");
    Bind();
    Attach(true);
    EXPECT_EQ(LastWord(host_.Log()), "available");

    ASSERT_EQ(host_.Run("csv_export()"), "");
    EXPECT_EQ(host_.Log(), "starting");
    // Against a remote server the file goes to the per-user data folder.
    const std::string path = OS_UTILS::GetDataDir() + "Game" + frameName_ + ".csv";
    EXPECT_EQ(exporterLog_.Take(), "0:Exporting frames: " + path);
    host_.server.GetClient().OnMetricValues({{1, 1, 1, 1000000000, 0}});
    EXPECT_EQ(host_.Log(), "active");
    EXPECT_EQ(access(path.c_str(), F_OK), 0);

    // While an export runs, any csv_export call stops it, whatever its arguments.
    ASSERT_EQ(host_.Run("csv_export('ignored', {append = true})"), "");  // any call stops it
    EXPECT_EQ(host_.Log(), "available");
    EXPECT_EQ(exporterLog_.Take(), "0:Export stopped");
    unlink(path.c_str());
}

// The generated name comes from what the server reports: a file of that name is never replaced.
TEST_F(LuaExporterTest, AGeneratedNameNeverReplacesAFile)
{
    Bind();
    Attach(true);
    const std::string stem = OS_UTILS::GetDataDir() + "Game" + frameName_;
    // The stem file exists beforehand, so the first export gets "_1". The second gets "_2",
    // because the "_1" file it created is then taken too.
    WriteFileBytes(stem + ".csv", "mine");
    for (const std::string& taken : {stem + "_1.csv", stem + "_2.csv"}) {
        ASSERT_EQ(host_.Run("csv_export()"), "");
        EXPECT_EQ(exporterLog_.Take(), "0:Exporting frames: " + taken);
        ASSERT_EQ(host_.Run("csv_export()"), "");  // stops it
        exporterLog_.Take();
        EXPECT_EQ(access(taken.c_str(), F_OK), 0) << taken;
    }
    // The file that already existed keeps its contents.
    EXPECT_EQ(ReadFileBytes(stem + ".csv"), "mine");
    for (const char* suffix : {".csv", "_1.csv", "_2.csv"}) unlink((stem + suffix).c_str());
}

TEST_F(LuaExporterTest, CsvExportRefusals)
{
    struct Case {
        const char* name;
        bool attach;
        bool subscribed;
        std::string code;
        // Substring expected in the error, or empty when the export must start.
        std::string error;  // "" when it starts
    };
    const std::string missing = dir_.Path() + "/missing/x.csv";
    // "pending" means the metric is listed but not yet accepted by the server. A truthy configured
    // option lets the export start anyway, while configured = false refuses it even with sampled
    // set.
    const Case cases[] = {
        {"unavailable", false, false, "csv_export()",
         "script:1: CSV exporting is unavailable at this time"},
        {"pending", true, false, "csv_export('" + dir_.File("p.csv") + "')",
         "script:1: CSV exporting is unavailable at this time"},
        {"pending, configured", true, false,
         "csv_export('" + dir_.File("p.csv") + "', {configured = 1})", ""},
        {"pending, not configured", true, false,
         "csv_export('" + dir_.File("p.csv") + "', {configured = false, sampled = true})",
         "script:1: CSV exporting is unavailable at this time"},
        {"file cannot be opened", true, true, "csv_export('" + missing + "')",
         "script:1: Could not start exporter - Could not open '" + missing +
             "' for writing: No such file or directory"},
        {"options not a table", true, true, "csv_export('x', 1)", "table expected"},
        {"path not a string", true, true, "csv_export({})", "string expected"},
    };
    for (const Case& c : cases) {
        LuaScriptHost host;
        ExporterCSV exporter(host.server);
        LuaBindExporter(host.get(), &exporter);
        host.server.SetRemoteServer(true);
        if (c.attach) {
            host.Connect();
            host.Applications({{7, L"Game"}});
            host.CurrentApplication(7);
            std::vector<MetricInfo> metrics(1);
            metrics[0].uri = L"m.a";
            metrics[0].isPublic = true;
            std::map<uint32_t, std::string> sets;
            host.server.GetClient().OnMetricList(metrics, sets);
            if (c.subscribed) {
                ASSERT_EQ(host.Run("subscribe({'m.a'})"), "");
                host.server.GetClient().OnSubscribedMetrics({L"m.a"});
            }
        }
        const std::string error = host.Run(c.code);
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(exporter.GetState(), EXPORTER_STARTING) << c.name;
        } else {
            // The error carries a prefix such as "script:1:", so only containment is checked.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
        LuaBindExporter(host.get(), nullptr);
    }
}

TEST_F(LuaExporterTest, SwitchMetricSetStepsToTheNextSet)
{
    Bind();
    Attach(false);
    host_.wire.Take("");
    ASSERT_EQ(host_.Run("switch_metric_set(1, 2)"), "");
    EXPECT_NE(host_.wire.Take("metricset"), "");
}

// After unbinding, csv_export reports the exporter unavailable, switch_metric_set sends nothing,
// and the exporter stays available and is never started.
TEST_F(LuaExporterTest, AfterUnbindingNothingReachesExporterOrServer)
{
    Bind();
    Attach(true);
    LuaBindExporter(host_.get(), nullptr);
    host_.wire.Take("");
    EXPECT_EQ(host_.Run("csv_export()"), "script:1: CSV exporting is unavailable at this time");
    EXPECT_EQ(host_.Run("switch_metric_set()"), "");
    EXPECT_EQ(host_.wire.Take("metricset"), "");
    EXPECT_EQ(exporter_.GetState(), EXPORTER_AVAILABLE);
}

// The callback runs as a coroutine: binding returns after its first log, and the rest runs at the
// next update.
TEST_F(LuaExporterTest, AWaitingCallbackDoesNotDelayTheExporter)
{
    ASSERT_EQ(
        host_.Run("function on_exporterstate(s) log(s) async.sleep(1) log('later ' .. s) end"), "");
    Bind();
    EXPECT_EQ(host_.Log(), "unavailable");
    ASSERT_EQ(host_.Update(1), "");
    EXPECT_EQ(host_.Log(), "later unavailable");
}

// An error in the callback goes to the console with a "3:" prefix and is counted in the
// application's errors.
TEST_F(LuaExporterTest, CallbackErrorsAreReported)
{
    ASSERT_EQ(host_.Run("function on_exporterstate(s) error('cannot ' .. s, 0) end"), "");
    Bind();
    EXPECT_EQ(host_.console.Take(), "3:cannot unavailable");
    EXPECT_EQ(host_.app.errors, 1);
}

// An error in the callback during binding throws OrvExceptionBase, but the listener stays
// registered, so unbinding is still needed and leaves the stack empty.
TEST(LuaExporterInterface, ErrorOnBindingEndsTheConsoleRunAfterTheBinding)
{
    LuaScriptHost host(true);
    ExporterCSV exporter(host.server);
    ASSERT_EQ(host.Run("function on_exporterstate(s) error('x') end"), "");
    EXPECT_THROW(LuaBindExporter(host.get(), &exporter), OrvExceptionBase);
    ASSERT_EQ(host.Run("on_exporterstate = nil"), "");
    LuaBindExporter(host.get(), nullptr);  // the listener was registered and is removed again
    EXPECT_EQ(lua_gettop(host.get()), 0);
}

}  // namespace
