#include "console/CmdClientApp.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/TempFolder.h"
#include "Utils/TimeUtils.h"
#include "android/AndroidLuaAdapter.h"
#include "android/ConsoleApplication.h"
#include "android/IApplication.h"
#include "android/IDevice.h"
#include "android/IDeviceEnumeration.h"
#include "config/LuaPendingException.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/TerminalText.h"
#include "config/Utf8.h"
#include "console/ConsoleOptions.h"
#include "console/DefaultScript.h"
#include "console/MetricFile.h"
#include "console/MetricPattern.h"
#include "console/ScriptArguments.h"
#include "console/WaitForDeviceManager.h"
#include "server/ConnectionAddress.h"
#include "server/LuaAsync.h"
#include "server/LuaDispatch.h"
#include "server/LuaExporterInterface.h"
#include "server/LuaHost.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <stdexcept>
#include <unistd.h>

namespace {

void WriteError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

ConnectionAddress ParseTarget(const std::string& target)
{
    return ConnectionAddress::Parse(Utf8::ToWide(target));
}

// Pads UTF-8 text on the right to a width counted in characters.
std::string PadRight(const std::wstring& text, size_t width)
{
    std::string out = Utf8::FromWide(text);
    if (text.size() < width) out.append(width - text.size(), ' ');
    return out;
}

// A script error is reported, which ends the run.
void ReportFailure(lua_State* L, int status)
{
    if (status == LUA_OK) return;
    LuaReportError(L);
    lua_pop(L, 1);
}

}  // namespace

CmdClientApp::CmdClientApp()
    : lastTickTime_(OS_UTILS::NowMicroseconds()),
      startTime_(lastTickTime_),
      server_(0xffffffff),
      traceListener_(server_),
      traceSubscription_(server_.AddServerListener(&traceListener_)),
      lastCurrentApplicationId_(server_.GetCurrentApplicationId()),
      lastSelectedApplicationId_(server_.GetCurrentApplicationId()),
      tcpHandler_(server_),
      deviceManager_(Android::GetDeviceManager(g_consoleOptions.adbPath.c_str(), true)),
      androidHandler_(&server_, deviceManager_),
      exporter_(server_)
{
    const ConsoleOptions& o = g_consoleOptions;
    server_.SetTraceListener(&traceListener_);
    try {
        traceListener_.SetFolder(OS_UTILS::GetUserDataDir());
        if (!o.captureFolder.empty()) traceListener_.SetFolder(o.captureFolder);
        // A capture the server starts unasked is not this run's work: its failure is told and
        // the run goes on. With -c the capture is the run's result.
        if (o.captureFrame)
            traceListener_.SetMessageLogger(&captureFailure_);
        else
            traceListener_.SetMessageLogger(&logger_);
        exporter_.SetMessageLogger(&exportFailure_);
        exporter_.SetReaderDeadline([this] { return CsvReaderDeadline(); });
        deviceManager_->SetShowAllActivities(true);
        if (o.print) {
            deviceManager_->SetMessageLogger(&logger_);
            server_.SetLogOutput(true, true);
        }
        connectionManager_.RegisterScheme(L"", &tcpHandler_);
        connectionManager_.RegisterScheme(L"tcp", &tcpHandler_);
        connectionManager_.RegisterScheme(L"android", &androidHandler_);
        if (o.metricFile) g_consoleOptions.metrics = ReadMetricFile(o.metricFile);
        serverSubscription_ = server_.AddServerListener(this);
        statusSubscription_ = connectionManager_.AddStatusListener(this);
        server_.SetAveragingInterval(static_cast<uint64_t>(o.averagingInterval));
        OpenLua();
        ParseTarget(o.target);  // a malformed target fails here, before anything runs
        RunDefaultScript();
    } catch (...) {
        // The destructor won't run for a failed construction; the members still unwind.
        Detach();
        throw;
    }
}

CmdClientApp::~CmdClientApp()
{
    PrintRecordedMessages();
    // The script's metrics and the export's are taken back in one subscription list.
    server_.ChangeSubscriptions([this] {
        CloseLua();
        exporter_.StopIfRunning();
    });
    messages_.clear();
    statusSubscription_.reset();
    serverSubscription_.reset();
    Detach();
}

// Takes this object out of what outlives it or unwinds after it: the Lua bindings, the
// process-wide device manager's logger and the server's trace listener.
void CmdClientApp::Detach()
{
    CloseLua();
    if (g_consoleOptions.print) deviceManager_->SetMessageLogger(nullptr);
    server_.SetTraceListener(nullptr);
    traceListener_.SetMessageLogger(nullptr);
}

void CmdClientApp::OpenLua()
{
    LuaHost::Objects objects;
    objects.server = &server_;
    objects.exporter = &exporter_;
    objects.ownerBinding = LuaBinding(&RegisterAndroidLuaApi, &androidHandler_);
    objects.connection = &connectionManager_;
    objects.status = &logger_;
    objects.console = &logger_;
    objects.app = this;
    lua_ = std::make_unique<LuaHost>(std::move(objects));
    SetArgvGlobal(lua_->get(), g_consoleOptions);
    RegisterMetricMatcher(lua_->get());
}

void CmdClientApp::RunDefaultScript()
{
    lua_State* L = lua_->get();
    const std::vector<std::string>& arguments = g_consoleOptions.arguments;
    int status = luaL_loadbufferx(L, kDefaultScript, kDefaultScriptSize, "Default script", "t");
    if (status == LUA_OK) {
        luaL_checkstack(L, static_cast<int>(arguments.size()), "too many arguments");
        for (const std::string& argument : arguments)
            lua_pushlstring(L, argument.data(), argument.size());
        status = LuaPCall(L, static_cast<int>(arguments.size()), 0);
    }
    if (status != LUA_OK) {
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
        const std::string error = text;
        CloseLua();
        throw std::runtime_error(error);
    }
    lua_pushcfunction(L, luaT_dispatchexporterstate);
    ReportFailure(L, LuaPCall(L, 0, 0));
}

// The host unbinds the server, the "android" table and the exporter, then closes the state.
void CmdClientApp::CloseLua()
{
    lua_.reset();
}

void CmdClientApp::Start()
{
    std::string address = g_consoleOptions.target;
    if (!g_consoleOptions.port.empty()) address += ":" + g_consoleOptions.port;
    const ConnectionAddress target = ParseTarget(address);
    // The folder a server reports is used for default file names only when it is this machine's.
    server_.SetRemoteServer(!target.IsOnThisMachine());
    connectionManager_.Connect(target, false);
}

ConnectionState CmdClientApp::GetConnectionState()
{
    return connectionManager_.GetState();
}

void CmdClientApp::Tick()
{
    const ConsoleOptions& o = g_consoleOptions;
    const std::wstring& exportFailure = exportFailure_.GetFailure();
    if (!exportFailure.empty())
        throw std::runtime_error("CSV export failed: " + Utf8::FromWide(exportFailure));
    const std::wstring& captureFailure = captureFailure_.GetFailure();
    if (!captureFailure.empty()) throw std::runtime_error(Utf8::FromWide(captureFailure));
    const uint64_t now = OS_UTILS::NowMicroseconds();
    if (o.collectTimeGiven && firstMetricListTime_ != 0 &&
        firstMetricListTime_ + static_cast<uint64_t>(o.collectTime) <= now)
        throw CATALOGUE_FAILURE(clientcmd.export_stopped);

    const double elapsed = static_cast<double>(now - lastTickTime_) / 1e6;
    lastTickTime_ = now;
    connectionManager_.Update(elapsed);

    // The connection is made inside the update above, so the connected time may be later than
    // now: compared this way round, the difference never wraps.
    if (lastCurrentApplicationId_ == NO_APPLICATION &&
        lastSelectedApplicationId_ == NO_APPLICATION && connectedTime_ != 0 &&
        now >= connectedTime_ + static_cast<uint64_t>(o.applicationWait)) {
        // Without -an no name was looked for: what is missing is a current application.
        const std::wstring& missing = o.applicationName.empty()
                                          ? g_strOrv.clientcmd.no_current_app->GetValue()
                                          : o.applicationName;
        throw std::runtime_error(
            Utf8::FromWide(g_strOrv.clientcmd.app_not_found->GetValue() + missing));
    }

    server_.SetLocalTime(static_cast<double>(now) / 1e6);
    deviceManager_->Update(elapsed);
    if (lua_) ReportFailure(lua_->get(), LuaAsyncStep(lua_->get(), elapsed));
    if (HandshakeOutlivedTimeout(now)) {
        // Fails like a refused attempt: the disconnect's notice ends the run on the time-out.
        OnStatusMessage(g_strOrv.transport.conn_timeout->GetValue(), MessageLevel::kError);
        connectionManager_.Disconnect();
    }
    if (connectionManager_.GetState() == CONNECTION_DISCONNECTED) OnConnectionStateChanged();
}

// A server that accepts and never answers the hello would keep the attempt going for ever. Only
// the TCP road: an Android device's start-up is bounded by the adb queue's own limits.
bool CmdClientApp::HandshakeOutlivedTimeout(uint64_t now)
{
    if (connectionManager_.GetState() != CONNECTION_CONNECTING) return false;
    const std::wstring scheme = connectionManager_.GetAddress().scheme;
    if (!scheme.empty() && scheme != L"tcp") return false;
    return now >= startTime_ + static_cast<uint64_t>(g_consoleOptions.reconnectTimeout);
}

// A pipe named by -csv that nobody reads holds the run while the export opens it: the wait ends
// within the reconnect time-out, counted from its start, and at the end of the collect time.
uint64_t CmdClientApp::CsvReaderDeadline() const
{
    const ConsoleOptions& o = g_consoleOptions;
    const auto microseconds = [](int64_t value) {
        return static_cast<uint64_t>(std::max<int64_t>(value, 0));
    };
    uint64_t deadline = OS_UTILS::NowMicroseconds() + microseconds(o.reconnectTimeout);
    if (o.collectTimeGiven && firstMetricListTime_ != 0)
        deadline = std::min(deadline, firstMetricListTime_ + microseconds(o.collectTime));
    return deadline;
}

void CmdClientApp::WaitForDevices()
{
    // The device manager runs on the tick's clock, so the first tick doesn't count this wait
    // again; the reconnect time-out bounds the wait for the first listing.
    const uint64_t deadline = startTime_ + static_cast<uint64_t>(g_consoleOptions.reconnectTimeout);
    lastTickTime_ =
        WaitForDeviceManager(*deviceManager_, OS_UTILS::NowMicroseconds, lastTickTime_, deadline);
}

void CmdClientApp::RecordMessage(const std::wstring& text, int32_t level)
{
    const bool known = std::any_of(messages_.begin(), messages_.end(),
                                   [&text](const RecordedMessage& m) { return m.text == text; });
    if (known) return;
    // A server may send distinct messages without end: only the newest are kept.
    if (messages_.size() == kMaxRecordedMessages) messages_.erase(messages_.begin());
    messages_.push_back({level, text});
}

void CmdClientApp::PrintRecordedMessages() const
{
    const std::wstring& notFound = g_strOrv.schemeandroid.device_not_found->GetValue();
    for (const RecordedMessage& m : messages_) {
        const bool deviceNotFound = m.text.find(notFound) != std::wstring::npos;
        const bool print = deviceNotFound ? messages_.size() == 1 : m.level == MessageLevel::kError;
        if (print) WriteError("\n" + EscapeLinesToUtf8(m.text) + "\n");
    }
}

void CmdClientApp::OnMessage(const std::wstring& text, int level)
{
    RecordMessage(text, level);
    if (g_consoleOptions.print) WriteError("Server: " + EscapeLinesToUtf8(text) + "\n");
}

void CmdClientApp::OnStatusMessage(const std::wstring& text, int code)
{
    RecordMessage(text, code);
    if (g_consoleOptions.print) WriteError("Transport: " + EscapeLinesToUtf8(text) + "\n");
}

void CmdClientApp::OnMetricListChanged()
{
    if (firstMetricListTime_ == 0) firstMetricListTime_ = OS_UTILS::NowMicroseconds();
}

void CmdClientApp::ExitOnError()
{
    throw CATALOGUE_FAILURE(clientcmd.exit_due_error);
}

void CmdClientApp::Quit()
{
    throw CATALOGUE_FAILURE(clientcmd.quit_called);
}

void CmdClientApp::OnConnectionStateChanged()
{
    const bool print = g_consoleOptions.print;
    switch (connectionManager_.GetState()) {
    case CONNECTION_CONNECTED:
        WriteError("\n" + TimeStampPrefix() + "Connected.\n");
        messages_.clear();
        connectedTime_ = OS_UTILS::NowMicroseconds();
        return;
    case CONNECTION_CONNECTING:
        if (print)
            WriteError("\nConnecting to '" + Utf8::FromWide(connectionManager_.GetAddress().text) +
                       "'\n");
        return;
    case CONNECTION_DISCONNECTED:
        break;
    }
    if (print) WriteError("\nDisconnected.\n");
    // The TCP scheme detaches its server before it reports the state, so a connection that was
    // made is also told by the connected time: after the first attachment a loss ends the run.
    if (server_.GetServer() != nullptr || connectedTime_ != 0) {
        server_.SetServer(nullptr);
        throw CATALOGUE_FAILURE(clientcmd.exit);
    }
    if (OS_UTILS::NowMicroseconds() - startTime_ >=
        static_cast<uint64_t>(g_consoleOptions.reconnectTimeout))
        throw CATALOGUE_FAILURE(clientcmd.connection_timeout);
    if (server_.GetServer() == nullptr) {
        if (!print) {
            OS_UTILS::SleepMicroseconds(100'000);
            std::fputc('.', stderr);
            std::fflush(stderr);
        }
        Start();
    }
    traceListener_.StopCapture();
}

void CmdClientApp::OnApplicationsChanged()
{
    if (g_consoleOptions.applicationList) {
        PrintApplicationTable();
        return;
    }
    if (lastCurrentApplicationId_ == NO_APPLICATION && lastSelectedApplicationId_ == NO_APPLICATION)
        SelectRequestedApplication();
}

void CmdClientApp::PrintApplicationTable()
{
    std::shared_ptr<Android::IApplicationEnumeration> launchers;
    if (!g_consoleOptions.allActivities) {
        if (std::shared_ptr<Android::IDevice> device = androidHandler_.GetDevice())
            launchers = device->GetApplications();
    }
    std::vector<ApplicationInfo> listed;
    const uint32_t count = server_.GetApplicationCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (launchers) {
            if (static_cast<int>(i) >= launchers->GetCount()) continue;
            const std::shared_ptr<Android::IApplication> application =
                launchers->GetItem(static_cast<int>(i));
            if (!application || !application->IsLauncher()) continue;
        }
        ApplicationInfo info;
        server_.GetApplication(i, info);
        listed.push_back(std::move(info));
    }
    // Names and categories come from the server or the device: shown escaped, never obeyed.
    std::vector<std::wstring> names;
    size_t width = 0;
    for (const ApplicationInfo& a : listed) {
        names.push_back(EscapeControlCharacters(a.name));
        width = std::max(width, names.back().size() + 1);
    }

    std::string out;
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (it->level != MessageLevel::kHint) {
            ++it;
            continue;
        }
        out += "\n" + EscapeLinesToUtf8(it->text) + "\n";
        it = messages_.erase(it);
    }
    out += "\n" + PadRight(L"Application Name", width) + "Package Name/Main Activity\n\n";
    for (size_t i = 0; i < listed.size(); ++i) {
        out += PadRight(names[i], width) + EscapeControlCharacters(listed[i].category) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The table is the run's result: leave at once, without destructors racing the transport
    // threads, but only after the table has reached its reader.
    std::fflush(stdout);
    std::fflush(stderr);
    TempFolder::RemoveAllBeforeQuickExit();
    ConsoleApplication::EndStartedChildren();
    _exit(0);
}

void CmdClientApp::SelectRequestedApplication()
{
    const std::wstring& wanted = g_consoleOptions.applicationName;
    // Without a name there is nothing to pick: an empty name would match every application whose
    // category text is empty.
    if (wanted.empty()) return;
    const uint32_t count = server_.GetApplicationCount();
    for (uint32_t i = 0; i < count; ++i) {
        ApplicationInfo info;
        server_.GetApplication(i, info);
        if (info.name != wanted && Utf8::ToWide(info.category) != wanted) continue;
        char id[64];
        std::snprintf(id, sizeof id, "(%u)(0x%x)\n", info.id, info.id);
        WriteError(TimeStampPrefix() + "Select application: " +
                   Utf8::FromWide(EscapeControlCharacters(info.name)) + id);
        const std::wstring& arguments = g_consoleOptions.applicationArguments;
        server_.SelectApplication(i, arguments.empty() ? nullptr : arguments.c_str());
        return;
    }
}

void CmdClientApp::OnSelectedApplicationChanged()
{
    const ConsoleOptions& o = g_consoleOptions;
    const uint32_t current = server_.GetCurrentApplicationId();
    const uint32_t selected = server_.GetSelectedApplicationId();
    if (lastSelectedApplicationId_ != NO_APPLICATION && selected == NO_APPLICATION &&
        current == NO_APPLICATION && !o.applicationName.empty())
        throw CATALOGUE_FAILURE(clientcmd.app_start_failed);
    lastSelectedApplicationId_ = selected;
    if (current == lastCurrentApplicationId_) return;
    lastCurrentApplicationId_ = current;
    if (current == NO_APPLICATION && !o.applicationName.empty())
        throw CATALOGUE_FAILURE(clientcmd.app_closed);
    if (o.collectDelay != 0) {
        WriteError("Wait for " + std::to_string(o.collectDelay / 1'000'000) +
                   " seconds to start metrics collection...\n");
        OS_UTILS::SleepMicroseconds(static_cast<uint64_t>(o.collectDelay));
    }
}

int RunConsoleClient(int argc, char** argv)
{
    if (ParseCommandLine(argc, argv)) return 1;
    // Before any thread exists: the locale is process-wide.
    std::setlocale(LC_ALL, g_consoleOptions.locale.c_str());
    // However the run ends, an adb child that hangs must not outlive it.
    ConsoleApplication::EndChildrenOnTerminationSignals();
    struct EndChildren {
        ~EndChildren() { ConsoleApplication::EndStartedChildren(); }
    } endChildren;
    try {
        CmdClientApp app;
        const ConnectionAddress target = ParseTarget(g_consoleOptions.target);
        std::shared_ptr<Android::IDeviceManager> manager = app.GetDeviceManager();
        if (target.scheme == L"android" && manager) {
            const std::string folder = OS_UTILS::GetExecutableDir();
            if (!folder.empty()) manager->SetPackageDirectory(folder);
            app.WaitForDevices();
        }
        WriteError(TimeStampPrefix() + "Connecting to '" + g_consoleOptions.target + "'\n");
        app.Start();
        // A period, not a pause after every tick: a tick that handed on a long stream of
        // samples has used its period up, and the next one starts at once.
        for (;;) {
            const uint64_t tickStart = OS_UTILS::NowMicroseconds();
            app.Tick();
            const uint64_t period =
                app.GetConnectionState() == CONNECTION_CONNECTED ? 10'000 : 100'000;
            const uint64_t spent = OS_UTILS::NowMicroseconds() - tickStart;
            if (spent < period) OS_UTILS::SleepMicroseconds(period - spent);
        }
    } catch (const OrvExceptionBase& e) {
        WriteError(Utf8::FromWide(e.GetText()) + "\n");
    } catch (const std::exception& e) {
        WriteError(std::string(e.what()) + "\n");
    }
    return 1;
}
