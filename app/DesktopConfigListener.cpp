/*
 * Keeps the window's parts in step with the application config. The constructor subscribes to
 * three single settings and, deeply, to three tables, and the destructor unsubscribes the same
 * ones. Each change arrives in OnValueChanged, which pushes the matching values to the
 * oscilloscope, timeline, metric list, exporter, server, Android scheme handler and device
 * manager. A null var re-applies every block that passes orNull as true, but leaves the adb path
 * and the server-table values alone. A moved adb tool replaces the device manager before anything
 * configures it.
 */
#include "app/DesktopConfigListener.h"

#include "Utils/PathUtils.h"
#include "android/IDeviceManager.h"
#include "android/SchemeHandlerAndroid.h"
#include "server/ExporterCSV.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "ui/Container.h"
#include "views/ChartTimeline.h"
#include "views/MetricBuffer.h"
#include "views/MetricListData.h"

#include <array>
#include <initializer_list>

namespace {

// True when var is one of the settings; a null var matches only when orNull is set.
bool Matches(Config::IVar* var, std::initializer_list<Config::IVar*> settings, bool orNull)
{
    // A null var is how OnValueChanged re-applies settings in bulk, so each call site chooses
    // whether its block joins in.
    if (!var) return orNull;
    for (Config::IVar* setting : settings) {
        if (var == setting) return true;
    }
    return false;
}

// Subscribed without the deep flag, so only a change of the var itself is reported.
std::array<Config::Var*, 3> FlatSettings()
{
    return {TheAppConfig.perf, TheAppConfig.breakdown_metrics_enabled,
            TheAppConfig.private_metrics_enabled};
}

// A change of any child reaches the listener with that child.
std::array<Config::Var*, 3> DeepSettings()
{
    return {TheAppConfig.software_update.table, TheAppConfig.android.table,
            TheAppConfig.server.table};
}

}  // namespace

DesktopConfigListener::DesktopConfigListener(Parts parts) : parts_(std::move(parts))
{
    for (Config::Var* setting : FlatSettings()) setting->Subscribe(this);
    for (Config::Var* table : DeepSettings()) table->Subscribe(this, true);
}

DesktopConfigListener::~DesktopConfigListener()
{
    // Must cover exactly the vars the constructor subscribed, or the config would keep a pointer
    // to a deleted listener.
    for (Config::Var* setting : FlatSettings()) setting->Unsubscribe(this);
    for (Config::Var* table : DeepSettings()) table->Unsubscribe(this);
}

// Bit i mirrors bits[i], so the array order fixes the mask: install_ccc and install_pause on gives
// 1 | 16 = 17.
int DesktopConfigListener::InstallOptions()
{
    const auto& a = TheAppConfig.android;
    const Config::CfgBool* const bits[] = {
        a.install_ccc,   a.install_overrides, a.install_capture, a.install_multiframe,
        a.install_pause, a.install_tracing,   a.install_qelt};
    int options = 0;
    for (size_t i = 0; i < std::size(bits); ++i) {
        if (bits[i]->Get()) options |= 1 << i;
    }
    return options;
}

Android::IDeviceManager* DesktopConfigListener::DeviceManager() const
{
    // The slot is a shared_ptr held elsewhere, so a replacement made through it is seen here at
    // once; a missing slot reads as no manager.
    return parts_.deviceManager ? parts_.deviceManager->get() : nullptr;
}

void DesktopConfigListener::OnValueChanged(Config::IVar* var)
{
    const auto& android = TheAppConfig.android;
    const auto& server = TheAppConfig.server;

    if (Matches(var, {TheAppConfig.perf}, true))
        parts_.oscilloscope->SetVisible(TheAppConfig.perf->Get());

    if (Matches(var, {TheAppConfig.breakdown_metrics_enabled}, true)) {
        const bool on = TheAppConfig.breakdown_metrics_enabled->Get();
        parts_.timeline->SetStackedChartsEnabled(on);
        parts_.metricList->SetBreakdownMetricsEnabled(on);
    }

    if (Matches(var, {TheAppConfig.private_metrics_enabled}, true)) {
        const bool on = TheAppConfig.private_metrics_enabled->Get();
        parts_.metricList->SetPrivateMetricsEnabled(on);
        parts_.timeline->SetPrivateMetricsEnabled(on);
        parts_.exporter->SetPrivateMetricsEnabled(on);
        parts_.server->SetPrivateMetricsEnabled(on);
    }

    // A new tool gets a new manager first, so that the blocks below configure the new one.
    const bool toolMoved = Matches(var, {android.adb_dir, android.adb_bin}, false);
    if (toolMoved) ReplaceDeviceManager();

    // Read after any replacement, so the blocks below configure the new manager; with none, those
    // blocks are skipped.
    Android::IDeviceManager* manager = DeviceManager();
    if (manager && (toolMoved || Matches(var, {android.adb_log}, true)))
        manager->SetMessageLogger(android.adb_log->Get() ? parts_.consoleLogger : nullptr);

    if (manager && (toolMoved ||
                    Matches(var,
                            {android.install_ccc, android.install_overrides,
                             android.install_capture, android.install_multiframe,
                             android.install_pause, android.install_tracing, android.install_qelt},
                            true)))
        manager->SetInstallOptions(InstallOptions());

    if (manager && (toolMoved || Matches(var, {android.show_all_activities}, true)))
        manager->SetShowAllActivities(android.show_all_activities->Get());

    // The setting is phrased as a workaround, so true turns vsync control off.
    if (toolMoved || Matches(var, {android.workaround_disable_41_vsync}, true))
        parts_.android->SetVsyncControlEnabled(!android.workaround_disable_41_vsync->Get());

    // These pass false: a null var leaves them as they are, and only a real change of the value
    // applies.
    if (Matches(var, {server.averaging_interval}, false))
        g_averagingInterval = server.averaging_interval->GetInRange();
    if (Matches(var, {server.voltage_file}, false))
        parts_.android->SetVoltageFile(server.voltage_file->GetValue());
    if (Matches(var, {server.current_file}, false))
        parts_.android->SetCurrentFile(server.current_file->GetValue());
    if (Matches(var, {server.capture_frame_count}, false))
        parts_.server->SetCaptureFrameCount(
            static_cast<uint32_t>(server.capture_frame_count->GetInt()));
}

void DesktopConfigListener::ReplaceDeviceManager()
{
    const auto& android = TheAppConfig.android;
    // The scheme handler gets the folder, while the device manager is opened with the folder
    // joined to the binary name.
    const std::string folder = android.adb_dir->GetUtf8();
    const std::string path = OS_UTILS::JoinPath(folder, android.adb_bin->GetUtf8());
    parts_.android->SetAdbPath(folder);
    // The old manager is released before the new one is fetched, and the new one is then handed to
    // the optional callback.
    Android::ReleaseDeviceManager();
    *parts_.deviceManager = Android::GetDeviceManager(path.c_str(), false);
    if (parts_.handOnDeviceManager) parts_.handOnDeviceManager(*parts_.deviceManager);
}
