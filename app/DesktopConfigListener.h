#pragma once
// Applies the settings that concern the main window's parts while the program runs: the
// self-performance oscilloscope, the breakdown and private-metric switches, the Android tool
// and its options, and four server settings. A change of the tool's folder or name replaces
// the process-wide device manager and gives the new one the current options before anything
// uses it. Main thread only.
#include "config/IVar.h"

#include <functional>
#include <memory>

class ChartTimeline;
class ExporterCSV;
class IMessageLogger;
class MetricListData;
class SchemeHandlerAndroid;
class ServerAPI;

namespace Android {
class IDeviceManager;
}
namespace UI {
class Container;
}

class DesktopConfigListener final : public Config::IConfVarListener {
public:
    using DeviceManagerPtr = std::shared_ptr<Android::IDeviceManager>;

    // The main window's parts; all are borrowed and outlive the listener.
    struct Parts {
        UI::Container* oscilloscope = nullptr;
        ChartTimeline* timeline = nullptr;
        MetricListData* metricList = nullptr;
        ExporterCSV* exporter = nullptr;
        ServerAPI* server = nullptr;
        SchemeHandlerAndroid* android = nullptr;
        // Receives the Android tool's output while "android.adb_log" is on.
        IMessageLogger* consoleLogger = nullptr;
        // The window's device manager, replaced when the tool moves.
        DeviceManagerPtr* deviceManager = nullptr;
        // Hands a replaced device manager on to those that keep their own copy (the
        // application object, the Android scheme handler, the connection dialog, in this order).
        std::function<void(const DeviceManagerPtr&)> handOnDeviceManager;
    };

    // Subscribes to the settings it applies.
    explicit DesktopConfigListener(Parts parts);
    ~DesktopConfigListener() override;
    DesktopConfigListener(const DesktopConfigListener&) = delete;
    DesktopConfigListener& operator=(const DesktopConfigListener&) = delete;

    // Null applies everything but the tool's path and the four server settings, which the
    // window applies itself when it is built.
    void OnValueChanged(Config::IVar* var) override;
    void OnAttributesChanged(Config::IVar*) override {}
    void OnVarDestroyed(Config::IVar*) override {}

    // The bits of the seven "android.install_*" switches.
    static int InstallOptions();

private:
    void ReplaceDeviceManager();
    Android::IDeviceManager* DeviceManager() const;

    Parts parts_;
};
