// The application object without a window: a fake system layer, the real fonts and sprites, a
// temporary HOME and the fake measurement server.
#include "app/OrvRemoteApp.h"

#include "Utils/Environment.h"
#include "app/ChartColumn.h"
#include "app/ConnectionDlg.h"
#include "app/ShutdownWaits.h"
#include "config/ConfigFile.h"
#include "config/LuaPendingException.h"
#include "config/OrvException.h"
#include "config/Utf8.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeAdbOnPath.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/FakeSystemLayer.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SilentNameServer.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WaitUntil.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/TextButton.h"
#include "views/ScrolledSplitWrapper.h"
#include "views/StatusBar.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

class RecordingHost : public AppCallback {
public:
    void Quit() override { ++quits; }
    int quits = 0;
};

// Counts the value notices of one setting.
class ChangeCounter : public Config::IConfVarListener {
public:
    explicit ChangeCounter(Config::Var* var) : var_(var) { var_->Subscribe(this); }
    ~ChangeCounter() override { var_->Unsubscribe(this); }
    void OnValueChanged(Config::IVar*) override { ++changes; }
    void OnAttributesChanged(Config::IVar*) override {}
    void OnVarDestroyed(Config::IVar*) override {}
    int changes = 0;

private:
    Config::Var* var_;
};

// The index of the console's newest line that starts with prefix, -1 without one.
int FindLine(const UI::ConsoleBuffer& console, const std::wstring& prefix)
{
    for (uint32_t i = console.LineCount(); i-- > 0;) {
        if (std::wstring(console.LineText(i)).rfind(prefix, 0) == 0) return int(i);
    }
    return -1;
}

class OrvRemoteAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from the defaults, with the update check off.
        ASSERT_TRUE(LoadConfigFile(TheAppConfig.root.table, defaults_.c_str()));
        TheAppConfig.software_update.enabled->SetValue(false);
        TheAppConfig.android.adb_dir->SetValue(L"");
    }

    std::unique_ptr<OrvRemoteApp> Make(std::vector<std::wstring> arguments,
                                       const std::string& programFolder = {})
    {
        arguments.insert(arguments.begin(), L"vexa-orvella");
        arguments.push_back(L"-disable-usage");
        // No file: the settings the test gave stay (a file of an earlier object would win).
        std::filesystem::remove(config_);
        return std::make_unique<OrvRemoteApp>(system_, arguments, host_, config_,
                                              programFolder.empty() ? temp_.Path() + "/program"
                                                                    : programFolder);
    }

    std::string ReadConfig() const
    {
        std::ifstream file(config_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDir temp_;
    const std::string defaults_ = VEXA_SOURCE_DIR "/tests/settings/golden/VexaOrvella.cfg";
    const std::string config_ = temp_.File("VexaOrvella.cfg");
    test::FakeSystemLayer system_;
    RecordingHost host_;
};

TEST_F(OrvRemoteAppTest, FirstChartsComeFromTheSubscribeOption)
{
    struct Case {
        std::vector<std::wstring> arguments;
        ChartList charts;
    };
    const Case cases[] = {
        {{}, {{{L"metric.dx.frame_time", L"Frame Time"}}, {}}},
        {{L"-subscribe:a+b;c"}, {{{L"a", L""}, {L"b", L""}}, {{L"c", L""}}}},
        {{L"-subscribe:"}, {{}, {}}},  // the column never holds fewer than two charts
    };
    for (const Case& c : cases) {
        const auto app = Make(c.arguments);
        app->GetDesktop().GetChartColumn().SaveCharts("probe");
        EXPECT_EQ(ChartColumn::ReadPreset("probe"), c.charts);
    }
}

TEST_F(OrvRemoteAppTest, OptionsOverrideWhatTheSettingsFileSaid)
{
    TheAppConfig.private_metrics_enabled->SetValue(true);
    TheAppConfig.perf->SetValue(false);
    {
        const auto app = Make({});
        EXPECT_FALSE(TheAppConfig.private_metrics_enabled->Get());
        EXPECT_FALSE(TheAppConfig.perf->Get());
        EXPECT_FALSE(TheAppConfig.usage_stats_enabled->Get());
        EXPECT_FALSE(app->GetDesktop().IsConsoleEnabled());
        EXPECT_FALSE(app->GetDesktop().IsAutoSelectSystemView());
    }
    StdoutCapture out;
    const auto app = Make({L"-private-metrics", L"-perf", L"-enable-console"});
    EXPECT_TRUE(TheAppConfig.private_metrics_enabled->Get());
    EXPECT_TRUE(TheAppConfig.perf->Get());
    EXPECT_TRUE(app->GetDesktop().IsConsoleEnabled());
    EXPECT_EQ(out.Text(), "console enabled\n");
}

TEST_F(OrvRemoteAppTest, ConnectOptionReachesTheServerAndSelectsTheSystemView)
{
    FakeServerProcess server("{\"time_limit\": 120}");
    ASSERT_NE(server.Port(), 0);
    const auto app =
        Make({L"-connect:127.0.0.1:" + std::to_wstring(server.Port()), L"-subscribe:x"});
    EXPECT_TRUE(app->GetDesktop().IsAutoSelectSystemView());
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            app->Update(0.01f);
            return app->GetConnectionManager().GetState() == CONNECTION_CONNECTED;
        },
        std::chrono::seconds(60)));
}

// The charts of "-subscribe" are not replaced by the target kind's preset at the first
// connection: the server is asked for their metrics.
TEST_F(OrvRemoteAppTest, SubscribedChartsAreWhatTheFirstConnectionAsksFor)
{
    FakeServerProcess server(
        R"({"time_limit": 120, "metrics": [{"uri": "beta", "name": "Beta", "units": "", "group": ""}]})");
    ASSERT_NE(server.Port(), 0);
    const auto app =
        Make({L"-connect:127.0.0.1:" + std::to_wstring(server.Port()), L"-subscribe:beta"});
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            app->Update(0.01f);
            return server.Log().find("\"uris\": [\"beta\"]") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << server.Log();
    app->GetDesktop().GetChartColumn().SaveCharts("probe");
    // The name comes from the server's metric list.
    EXPECT_EQ(ChartColumn::ReadPreset("probe"), (ChartList{{{L"beta", L"Beta"}}, {}}));
}

// With a name server that never answers, the start-up update check waits in the reverse lookups
// of this machine's addresses. The check a new connection starts must not hold the main
// thread meanwhile, which answers the server; and the shutdown ends by its deadline, leaving the
// waiting threads to end on their own.
TEST_F(OrvRemoteAppTest, ASilentNameServerHoldsNeitherTheConnectionNorTheShutdown)
{
    if (!test::InPrivateNetwork()) return test::RunInPrivateNetwork();
    test::SilentNameServer names;
    ASSERT_TRUE(names.Ready());
    FakeServerProcess server("{\"time_limit\": 120}");
    ASSERT_NE(server.Port(), 0);
    TheAppConfig.software_update.enabled->SetValue(true);
    auto app = Make({L"-connect:127.0.0.1:" + std::to_wstring(server.Port())});
    ASSERT_TRUE(test::WaitUntil([&] { return names.Queries() > 0; }, std::chrono::seconds(30)))
        << "the start-up check never asked the name server";

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::duration longestPass{};
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const Clock::time_point before = Clock::now();
            app->Update(0.01f);
            longestPass = std::max(longestPass, Clock::now() - before);
            return server.Log().find("\"event\": \"message\"") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << server.Log();
    // A pass that waited for a lookup would take at least one try of the resolver (5 s); on a
    // loaded machine the first reply takes over a second.
    constexpr auto kHeldPass = std::chrono::seconds(3);
    EXPECT_LT(Clock::now() - start, kHeldPass) << "the first reply to the server";
    EXPECT_LT(longestPass, kHeldPass);
    EXPECT_EQ(app->GetConnectionManager().GetState(), CONNECTION_CONNECTED);

    // The object hands what may wait for the network to the program's end, which waits for it
    // until the deadline; the rest of the teardown goes on meanwhile. The deadline counts from
    // the close request, here one that came a while before the object goes.
    constexpr auto kBeforeTeardown = std::chrono::seconds(3);
    const Clock::time_point closing = Clock::now();
    app->NoteCloseRequest(closing - kBeforeTeardown);
    app->NoteCloseRequest(closing);  // a second close changes nothing
    app.reset();
    EXPECT_FALSE(ShutdownWaits::Process().Finish()) << "the lookups take 10 s";
    EXPECT_GE(Clock::now() - closing, OrvRemoteApp::kShutdownWait - kBeforeTeardown);
    EXPECT_LE(Clock::now() - closing,
              OrvRemoteApp::kShutdownWait - kBeforeTeardown + std::chrono::seconds(2));
    EXPECT_GT(BackgroundThread::LeftRunning(), 0);
    // Before the process ends: the threads left running hold what they use until they end.
    EXPECT_TRUE(test::WaitUntil([] { return BackgroundThread::LeftRunning() == 0; },
                                std::chrono::seconds(60)));
}

TEST_F(OrvRemoteAppTest, BadConnectAddressFailsWithItsKey)
{
    try {
        Make({L"-connect:127.0.0.1:"});
        FAIL() << "no exception";
    } catch (const OrvExceptionBase& e) {
        EXPECT_STREQ(e.what(), "g_strOrv.address.invalid_format");
    }
    // Nothing of the failed object is left behind: another one is built and goes.
    EXPECT_NO_THROW(Make({}));
}

TEST_F(OrvRemoteAppTest, LuaQuitAsksTheHostAndScriptErrorsDoNot)
{
    const auto app = Make({});
    lua_State* L = app->GetLuaState();
    ASSERT_EQ(luaL_loadstring(L, "quit()"), LUA_OK);
    ASSERT_EQ(LuaPCall(L, 0, 0), LUA_OK);
    EXPECT_EQ(host_.quits, 1);
    app->ExitOnError();
    EXPECT_EQ(host_.quits, 1);
    // The settings tree is bound as "cfg".
    ASSERT_EQ(luaL_loadstring(L, "return cfg.max_fps"), LUA_OK);
    ASSERT_EQ(LuaPCall(L, 0, 1), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -1), TheAppConfig.max_fps->GetInt());
    lua_pop(L, 1);
}

TEST_F(OrvRemoteAppTest, SettingsAreSavedWhenTheObjectGoes)
{
    TheAppConfig.max_fps->SetInt(42);
    Make({}).reset();
    const std::string text = ReadConfig();
    EXPECT_NE(text.find("max_fps = 42;"), std::string::npos);
    EXPECT_NE(text.find("last_run_version = \"1582212073\";"), std::string::npos);
}

// The bundle flag tells this copy of the program, whatever an earlier run saved.
TEST_F(OrvRemoteAppTest, BundleFlagFollowsTheMarkerBesideTheProgram)
{
    struct Case {
        const char* name;
        bool marker;
        bool saved;
    };
    const Case cases[] = {
        {"marker, saved false", true, false},
        {"no marker, saved true", false, true},
    };
    for (const Case& c : cases) {
        TempDir program;
        if (c.marker) program.Write("is_tessline_bundle", "");
        TheAppConfig.is_tessline_bundle->SetValue(c.saved);
        TheAppConfig.software_update.enabled->SetValue(c.marker);
        Make({}, program.Path()).reset();
        EXPECT_EQ(TheAppConfig.is_tessline_bundle->Get(), c.marker) << c.name;
        EXPECT_FALSE(TheAppConfig.software_update.enabled->Get()) << c.name;
        const std::string saved =
            std::string("is_tessline_bundle = ") + (c.marker ? "true" : "false") + ";";
        EXPECT_NE(ReadConfig().find(saved), std::string::npos) << c.name;
    }
}

TEST_F(OrvRemoteAppTest, FoundAdbFolderIsWrittenBackOnlyWhenItDiffers)
{
    const std::string folder = temp_.Path() + "/platform-tools";
    std::filesystem::create_directories(folder);
    temp_.Write("platform-tools/adb", "#!/bin/sh\n");
    struct Case {
        std::wstring configured;
        std::wstring expected;
        int changes;
    };
    const Case cases[] = {
        {L"", L"", 0},
        {Utf8::ToWide(folder), Utf8::ToWide(folder), 0},
        {L"/nonexistent/platform-tools", L"", 1},
    };
    for (const Case& c : cases) {
        TheAppConfig.android.adb_dir->SetValue(c.configured);
        ChangeCounter counter(TheAppConfig.android.adb_dir);
        const auto app = Make({});
        EXPECT_EQ(TheAppConfig.android.adb_dir->GetValue(), c.expected) << c.configured;
        EXPECT_EQ(counter.changes, c.changes) << c.configured;
    }
}

TEST_F(OrvRemoteAppTest, UpdateCheckFailureReachesTheMainThread)
{
    TheAppConfig.software_update.enabled->SetValue(true);
    TheAppConfig.software_update.service_response_notification->SetValue(true);
    TheAppConfig.software_update.service_url->SetValue(L"file:///nonexistent/vexa_version/");
    const auto app = Make({});
    const UI::ConsoleBuffer& console = app->GetDesktop().GetConsoleBuffer();
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            app->Poll(0.01f);
            return FindLine(console, L"Software update failed: ") >= 0;
        },
        std::chrono::seconds(60)));
    const int line = FindLine(console, L"Software update failed: ");
    ASSERT_GE(line, 0);
    EXPECT_EQ(console.LineColorIndex(uint32_t(line)), 3u);
}

TEST_F(OrvRemoteAppTest, UpdateCheckResultsShowTheNotice)
{
    TheAppConfig.software_update.service_response_notification->SetValue(true);
    const auto app = Make({});
    app->OnUpdateCheckResult(true, "21.0.0", "https://example.invalid/get", "");
    // Status messages reach the console too.
    const UI::ConsoleBuffer& console = app->GetDesktop().GetConsoleBuffer();
    const ConnectionDlg& dialog = app->GetDesktop().GetConnectionDialog();
    EXPECT_TRUE(dialog.GetUpdateLink()->IsVisible());
    EXPECT_EQ(dialog.GetUpdateAddress(), "https://example.invalid/get");
    EXPECT_GE(
        FindLine(console,
                 L"The latest VEXA version 21.0.0 is available at https://example.invalid/get"),
        0);
    app->OnUpdateCheckResult(false, "20.1.1", "https://example.invalid/get", "");
    EXPECT_FALSE(dialog.GetUpdateLink()->IsVisible());
    app->OnUpdateCheckResult(false, "", "", "timed out");
    EXPECT_STREQ(console.LineText(console.LineCount() - 1), L"Software update failed: timed out");
}

// A chart of "-subscribe" takes four metrics; the ones past them are named, with the chart, on
// standard error and on the status bar (and so in the console), not dropped without a word.
TEST_F(OrvRemoteAppTest, MetricsLeftOutOfASubscribeChartAreTold)
{
    StdoutCapture err(STDERR_FILENO);
    const auto app = Make({L"-subscribe:a;b+c+d+e+f+g"});
    const std::wstring told = L"-subscribe: chart 2 shows at most 4 metrics; left out: f, g";
    EXPECT_NE(err.Text().find(Utf8::FromWide(told) + "\n"), std::string::npos) << err.Text();
    const auto& queue = app->GetDesktop().GetStatusBar().GetQueue();
    EXPECT_TRUE(std::any_of(queue.begin(), queue.end(), [](const StatusBar::StatusLine& l) {
        return l.text.rfind(L"-subscribe: chart 2", 0) == 0;
    }));
    const UI::ConsoleBuffer& console = app->GetDesktop().GetConsoleBuffer();
    const int line = FindLine(console, told);
    ASSERT_GE(line, 0);
    EXPECT_EQ(console.LineColorIndex(uint32_t(line)), uint32_t(MessageLevel::kWarning));
    app->GetDesktop().GetChartColumn().SaveCharts("probe");
    EXPECT_EQ(ChartColumn::ReadPreset("probe"),
              (ChartList{{{L"a", L""}}, {{L"b", L""}, {L"c", L""}, {L"d", L""}, {L"e", L""}}}));
}

// F1 opens a help page through xdg-open; without one the user is told on the status bar (with
// the error icon) and in the console, not only on standard error.
TEST_F(OrvRemoteAppTest, HelpWithoutAnOpenerShowsOnTheStatusBar)
{
    const ScopedEnv path("PATH", temp_.Path().c_str());  // no xdg-open
    const auto app = Make({});
    StdoutCapture err(STDERR_FILENO);
    EXPECT_TRUE(app->GetDesktop().OnKeyDown(UI::kKeyF1, 0));
    const std::wstring prefix = L"Help not opened: xdg-open could not be started";
    const auto& queue = app->GetDesktop().GetStatusBar().GetQueue();
    const auto shown =
        std::find_if(queue.begin(), queue.end(),
                     [&](const StatusBar::StatusLine& l) { return l.text.rfind(prefix, 0) == 0; });
    ASSERT_NE(shown, queue.end());
    EXPECT_EQ(shown->icon, app->GetUiContext().GetSpriteAtlas().Find("orv/icon/error"));
    const UI::ConsoleBuffer& console = app->GetDesktop().GetConsoleBuffer();
    const int line = FindLine(console, prefix + L" for https://");
    ASSERT_GE(line, 0);
    EXPECT_EQ(console.LineColorIndex(uint32_t(line)), 3u);
}

// The command side of a measurement server, attached to a server client with an application
// selected, as after a connection. Declared before the application object, so that it outlives it.
struct ServerFakes {
    void Attach(ServerAPI& server)
    {
        server.SetServer(&connection);
        server.OnApplications({ApplicationInfo{7, 70, L"Game", "", 0, nullptr}}, {});
        server.OnCurrentApplication(7, 70, &app);
    }

    FakeServer connection;
    FakeServerApp app;
};

TEST_F(OrvRemoteAppTest, AveragingIntervalChangesAreSentButNotDuringAnExport)
{
    ServerFakes fakes;
    const auto app = Make({});
    fakes.Attach(app->GetServer());
    std::vector<uint32_t>& sent = fakes.app.averagingIntervals;
    Config::Number* interval = TheAppConfig.server.averaging_interval;
    sent.clear();

    interval->SetInt(50);
    EXPECT_EQ(sent, std::vector<uint32_t>{50'000});
    // An export asks for raw samples and keeps that interval; its end sends the setting again.
    app->GetExporter().Start(temp_.File("export.csv"), false, false, true);
    ASSERT_EQ(app->GetExporter().GetState(), EXPORTER_STARTING);
    EXPECT_EQ(sent, (std::vector<uint32_t>{50'000, 0}));
    interval->SetInt(70);
    EXPECT_EQ(sent, (std::vector<uint32_t>{50'000, 0}));
    app->GetExporter().StopIfRunning();
    EXPECT_EQ(sent, (std::vector<uint32_t>{50'000, 0, 70'000}));
    interval->SetInt(60);
    EXPECT_EQ(sent, (std::vector<uint32_t>{50'000, 0, 70'000, 60'000}));
    interval->SetValue(-5.0);  // out of its range: clamped, never a huge unsigned value
    EXPECT_EQ(sent.back(), 0u);
}

TEST_F(OrvRemoteAppTest, ClosingMidCaptureLeavesNoFileAndRaisesNothing)
{
    const std::string folder = OS_UTILS::GetDataDir();
    const auto captureFiles = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".vexa_frame") != std::string::npos) found.push_back(name);
        }
        return found;
    };
    {
        ServerFakes fakes;
        auto app = Make({});
        fakes.Attach(app->GetServer());
        constexpr uint64_t kCaptureFrameActive = (uint64_t(1 | 2) << 32) | 0;
        app->GetServer().OnActionStates({kCaptureFrameActive});
        app->GetServer().OnTraceData("\x01\x02", 2);
        ASSERT_EQ(captureFiles().size(), 1u);  // the partial file
        EXPECT_NO_THROW(app.reset());
    }
    EXPECT_TRUE(captureFiles().empty());
}

// The connection ends with the program: the charts, each of a metric of its own, and everything
// else that lets go of metrics on the way out send no subscription list, where each chart once
// sent the list of all the others.
TEST_F(OrvRemoteAppTest, TheCloseSendsNoSubscriptionList)
{
    ServerFakes fakes;
    auto app = Make({});
    fakes.Attach(app->GetServer());
    ChartList charts;
    for (int i = 0; i < 50; ++i) charts.push_back({{L"metric.m" + std::to_wstring(i), L""}});
    app->GetDesktop().RestoreCharts(charts);
    ASSERT_EQ(app->GetDesktop().GetChartColumn().GetWrapper()->GetGrid().GetRowCount(), 50);
    size_t lists = 0;
    fakes.app.onSubscriptions = [&lists] { ++lists; };
    app.reset();
    EXPECT_EQ(lists, 0u);
}

}  // namespace
