/*
 * The fakes form the same tree as the real interfaces. A FakeDeviceManager holds FakeDevices, and
 * each device holds FakeApplications. Every fake holds the CallLog it was built with by reference;
 * devices and applications get their parent's log, and managers made by FakeDeviceManagerMaker get
 * the maker's log, so that log must outlive them all. The enumerations copy the current vector of
 * shared pointers when asked, so a later add or remove leaves a list already handed out unchanged.
 * The public fields are what a device or manager reports; the test sets them directly, and most
 * setters log without changing them.
 */
#pragma once
// In-process stand-ins for the Android device manager, a device and its applications: every
// operation is recorded as a short text in a shared call log, and the test makes the
// announcements (initialised, options applied, started, errors) itself.
#include "android/IApplication.h"
#include "android/IDevice.h"
#include "android/IDeviceManager.h"
#include "android/RefCountedObject.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace test {

using CallLog = std::vector<std::string>;

// Each log line it writes names it by its label. Started and Failed pass listeners a shared
// reference obtained through GetRef.
class FakeApplication final : public Android::IApplication,
                              public Android::ListenableObject<Android::IApplicationListener>,
                              public RefCountedObject<FakeApplication> {
public:
    // The icon is a one-byte buffer holding 7, so GetIcon never hands out a null or empty icon.
    FakeApplication(CallLog& log, std::string label, std::string category, std::string component,
                    bool analyzable)
        : log_(log),
          label_(std::move(label)),
          category_(std::move(category)),
          component_(std::move(component)),
          analyzable_(analyzable),
          icon_(std::make_shared<std::vector<unsigned char>>(1, 7))
    {
    }
    std::string GetLabel() override { return label_; }
    std::string GetCategory() override { return category_; }
    std::string GetComponent() override { return component_; }
    // Every fake application reports itself as a launcher.
    bool IsLauncher() override { return true; }
    bool IsAnalyzable() override { return analyzable_; }
    void Launch() override { log_.push_back("launch " + label_); }
    // Logs "start <label> <arguments>", or "start <label> (null)" for a null pointer. An empty
    // string gives "start Game " with a trailing space, so a test can tell null from empty.
    void StartForAnalysis(const char* arguments) override
    {
        log_.push_back("start " + label_ +
                       (arguments ? std::string(" ") + arguments : std::string(" (null)")));
    }
    void Stop() override { log_.push_back("stop " + label_); }
    // There is no link back to a device; callers get nullptr.
    std::shared_ptr<Android::IDevice> GetDevice() override { return nullptr; }
    const std::shared_ptr<std::vector<unsigned char>>& GetIcon() override { return icon_; }

    void Started() { Notify(&Android::IApplicationListener::OnStarted, AsApplication()); }
    void Failed(const std::string& text)
    {
        Notify(&Android::IApplicationListener::OnError, AsApplication(), text);
    }
    std::shared_ptr<Android::IApplication> AsApplication() { return GetRef(); }

private:
    CallLog& log_;
    std::string label_, category_, component_;
    bool analyzable_;
    std::shared_ptr<std::vector<unsigned char>> icon_;
};

// Built from a copy of the device's applications at the time GetApplications was called.
class FakeApplicationList final : public Android::IApplicationEnumeration {
public:
    explicit FakeApplicationList(std::vector<std::shared_ptr<FakeApplication>> items)
        : items_(std::move(items))
    {
    }
    int GetCount() override { return static_cast<int>(items_.size()); }
    // at() throws std::out_of_range for an index past the end; a negative index converts to a huge
    // size_t and throws too.
    std::shared_ptr<Android::IApplication> GetItem(int index) override
    {
        return items_.at(size_t(index));
    }

private:
    std::vector<std::shared_ptr<FakeApplication>> items_;
};

class FakeDevice final : public Android::IDevice,
                         public Android::ListenableObject<Android::IDeviceListener>,
                         public RefCountedObject<FakeDevice> {
public:
    // Only initialize, cancel and apply options lines start with the serial. Forward, vsync, usb,
    // frequency, monitor, auto apply and read lines do not, so with several devices only the
    // prefixed lines show which device was called.
    FakeDevice(CallLog& log, std::string serial) : log_(log), serial_(std::move(serial)) {}

    std::string GetSerial() override { return serial_; }
    std::string GetState() override { return "device"; }
    // Records the vsyncControl value at the time of the call, e.g. "A initialize 1 vsync-control
    // 0". A test can see whether SetVsyncControlEnabled came before Initialize.
    void Initialize(bool extractIcons) override
    {
        log_.push_back(serial_ + " initialize " + (extractIcons ? "1" : "0") + " vsync-control " +
                       (vsyncControl ? "1" : "0"));
    }
    // These overrides neither log nor store anything.
    void SetSkipUsapCheck(bool) override {}
    void InjectApplication() override {}
    std::shared_ptr<Android::IApplicationEnumeration> GetApplications() override
    {
        return std::make_shared<FakeApplicationList>(applications);
    }
    void ForwardPort(int local, int limit, int remote) override
    {
        log_.push_back("forward " + std::to_string(local) + " " + std::to_string(limit) + " " +
                       std::to_string(remote));
    }
    void ListConnectionFiles() override {}
    void CancelCommands() override { log_.push_back(serial_ + " cancel"); }
    void ApplyOptions() override { log_.push_back(serial_ + " apply options"); }
    // Logs e.g. "vsync 1 quiet" but leaves the vsync field alone; GetVsync reports only what the
    // test set. SetUsbCharging and SetFrequencyStep likewise leave usbCharging and stepMin/stepMax
    // unchanged.
    void SetVsync(bool on, bool notify) override { log_.push_back(Flags("vsync", on, notify)); }
    void SetUsbCharging(bool on, bool notify) override { log_.push_back(Flags("usb", on, notify)); }
    void SetFrequencyStep(unsigned minIndex, unsigned maxIndex, bool notify) override
    {
        log_.push_back("frequency " + std::to_string(minIndex) + " " + std::to_string(maxIndex) +
                       " " + (notify ? "notify" : "quiet"));
    }
    void SetSelinuxEnforcing(bool, bool) override {}
    void WriteMonitorAddress(const std::string& text) override
    {
        log_.push_back("monitor " + text);
    }
    std::string GetNetworkAddress() override { return networkAddress; }
    // Unlike the other setters, this one both stores the value, which GetAutoApply reads back, and
    // logs it.
    void SetAutoApply(bool on) override
    {
        autoApply = on;
        log_.push_back(std::string("auto apply ") + (on ? "1" : "0"));
    }
    bool GetAutoApply() override { return autoApply; }
    // Stores without logging. The stored flag is both what IsVsyncAvailable answers and what
    // Initialize logs.
    void SetVsyncControlEnabled(bool on) override { vsyncControl = on; }
    bool GetVsync() override { return vsync; }
    bool IsVsyncAvailable() override { return vsyncControl; }
    bool GetUsbCharging() override { return usbCharging; }
    bool IsUsbChargingAvailable() override { return usbChargingAvailable; }
    // Frequency control counts as available exactly when the test filled frequencies.
    bool IsFrequencyAvailable() override { return !frequencies.empty(); }
    bool IsSelinuxEnforcing() override { return false; }
    int GetFrequencyCount() override { return static_cast<int>(frequencies.size()); }
    int GetFrequency(unsigned index) override
    {
        // An index past the list gives -1 instead of throwing.
        return index < frequencies.size() ? frequencies[index] : -1;
    }
    void GetFrequencyStep(int& minIndex, int& maxIndex) override
    {
        minIndex = stepMin;
        maxIndex = stepMax;
    }
    int GetRunAsState() override { return runAsState; }
    void ReadVsync() override { log_.push_back("read vsync"); }
    void ReadUsbCharging() override { log_.push_back("read usb"); }
    void ReadFrequencyStep() override { log_.push_back("read frequency"); }
    void RestartNativeActivity(const std::string&) override {}
    bool IsRooted() override { return true; }
    bool IsArm() override { return false; }
    bool IsReferenceBoard() override { return referenceBoard; }

    // Listeners receive this shared reference from GetRef as an IDevice.
    std::shared_ptr<Android::IDevice> AsDevice() { return GetRef(); }
    void Initialized() { Notify(&Android::IDeviceListener::OnInitialized, AsDevice()); }
    void OptionsApplied() { Notify(&Android::IDeviceListener::OnOptionsApplied, AsDevice()); }
    void ServerAddress(const std::string& text)
    {
        Notify(&Android::IDeviceListener::OnServerAddress, AsDevice(), text);
    }
    void ServerReady() { Notify(&Android::IDeviceListener::OnServerReady, AsDevice()); }
    void Failed(const std::string& text)
    {
        Notify(&Android::IDeviceListener::OnError, AsDevice(), text);
    }
    // Announces a value the test chooses for an option, as a device would after reading it.
    void OptionValue(Android::DeviceOptions option, int value)
    {
        Notify(&Android::IDeviceListener::OnOptionValue, AsDevice(), option, value);
    }
    // Adds an application to the list that GetApplications hands out.
    std::shared_ptr<FakeApplication>
    AddApplication(const std::string& label, const std::string& category, bool analyzable = true)
    {
        // The component is built from the label: "Game" gives "com.example.Game/.Main". The
        // application writes into this device's log. Duplicate labels are not checked.
        auto application = std::make_shared<FakeApplication>(
            log_, label, category, "com.example." + label + "/.Main", analyzable);
        applications.push_back(application);
        return application;
    }

    // Set by the test; the getters and enumerations above read these directly.
    std::vector<std::shared_ptr<FakeApplication>> applications;
    std::vector<int> frequencies;
    std::string networkAddress;
    int runAsState = Android::RunAsUsable;
    int stepMin = 0, stepMax = 0;
    // usbChargingAvailable starts true; the other flags start false.
    bool referenceBoard = false, vsyncControl = false, autoApply = false, vsync = false,
         usbCharging = false, usbChargingAvailable = true;

private:
    // Formats e.g. Flags("usb", false, true) as "usb 0 notify".
    std::string Flags(const char* what, bool on, bool notify)
    {
        return std::string(what) + " " + (on ? "1" : "0") + " " + (notify ? "notify" : "quiet");
    }
    CallLog& log_;
    std::string serial_;
};

// Holds a copy of the manager's device vector taken by GetDevices; GetItem throws
// std::out_of_range for an index outside it.
class FakeDeviceList final : public Android::IDeviceEnumeration {
public:
    explicit FakeDeviceList(std::vector<std::shared_ptr<FakeDevice>> items)
        : items_(std::move(items))
    {
    }
    int GetCount() override { return static_cast<int>(items_.size()); }
    std::shared_ptr<Android::IDevice> GetItem(int index) override
    {
        return items_.at(size_t(index));
    }

private:
    std::vector<std::shared_ptr<FakeDevice>> items_;
};

class FakeDeviceManager final : public Android::IDeviceManager,
                                public Android::ListenableObject<Android::IDeviceManagerListener>,
                                public RefCountedObject<FakeDeviceManager> {
public:
    explicit FakeDeviceManager(CallLog& log) : log_(log) {}

    // Only stores the pointer, which the fake does not own or use; tests can compare it.
    void SetMessageLogger(IMessageLogger* logger) override { messageLogger = logger; }
    void SetAdbPath(const std::string&) override {}
    void SetSkipUsapCheck(bool) override {}
    // Only logs; a test that wants listeners to hear about it calls DeviceListChanged itself.
    void RefreshDevices() override { log_.push_back("refresh devices"); }
    void Update(double) override {}
    std::shared_ptr<Android::IDeviceEnumeration> GetDevices() override
    {
        return std::make_shared<FakeDeviceList>(devices);
    }
    void SetInstallOptions(int options) override
    {
        // Stores and logs, e.g. "install options 83". 83 is also the starting value that
        // GetInstallOptions reports.
        installOptions = options;
        log_.push_back("install options " + std::to_string(options));
    }
    int GetInstallOptions() override { return installOptions; }
    bool IsBusy() override { return false; }
    bool IsAdbFound() override { return adbFound; }
    bool IsAdbOutputTooLarge() override { return adbOutputTooLarge; }
    void SetPackageDirectory(const std::string& folder) override { packageDirectory = folder; }
    std::string GetPackageDirectory() override { return packageDirectory; }
    void SetShowAllActivities(bool show) override { showAllActivities = show; }

    // The new device shares the manager's log. Nothing stops two devices from having the same
    // serial.
    std::shared_ptr<FakeDevice> AddDevice(const std::string& serial)
    {
        devices.push_back(std::make_shared<FakeDevice>(log_, serial));
        return devices.back();
    }
    // Removes the device of that serial from the list (it has gone away).
    void RemoveDevice(const std::string& serial)
    {
        // Erases every device with that serial, and nothing when none matches. Lists already
        // handed out by GetDevices keep their copies.
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const auto& d) { return d->GetSerial() == serial; }),
                      devices.end());
    }
    // Announces the current `devices` as a changed device list, as a refresh does.
    void DeviceListChanged()
    {
        // Does not change devices itself; listeners see whatever the vector holds when they call
        // GetDevices.
        Notify(&Android::IDeviceManagerListener::OnDeviceListChanged,
               std::shared_ptr<Android::IDeviceManager>(GetRef()));
    }
    void Failed(const std::string& text)
    {
        Notify(&Android::IDeviceManagerListener::OnError,
               std::shared_ptr<Android::IDeviceManager>(GetRef()), text);
    }

    std::vector<std::shared_ptr<FakeDevice>> devices;
    IMessageLogger* messageLogger = nullptr;
    bool showAllActivities = false;
    bool adbFound = true;
    bool adbOutputTooLarge = false;
    int installOptions = 83;
    // Reads "unset" until SetPackageDirectory is called, so a test can see whether it was.
    std::string packageDirectory = "unset";

private:
    CallLog& log_;
};

// While it lives, the process-wide device manager (Android::GetDeviceManager) is a
// FakeDeviceManager made on demand; each one is kept with the adb path it was asked for. The
// process-wide manager is released when it starts and when it ends.
class FakeDeviceManagerMaker {
public:
    // One entry per manager made: the adb path (empty for a null pointer), the quiet flag, and the
    // manager.
    struct Made {
        std::string adbPath;
        bool quiet;
        std::shared_ptr<FakeDeviceManager> manager;
    };

    // The old factory is saved before anything changes so the destructor can restore it. The
    // current process-wide manager is released first so a manager from the old factory is not
    // kept. active_ is set before the factory pointer is swapped, so Make always finds a maker.
    FakeDeviceManagerMaker() : previous_(Android::MakeDeviceManager)
    {
        Android::ReleaseDeviceManager();
        active_ = this;
        Android::MakeDeviceManager = &Make;
    }
    // The order mirrors the constructor: the fake manager is released while Make is still
    // installed, then the old factory returns, and active_ is cleared last.
    ~FakeDeviceManagerMaker()
    {
        Android::ReleaseDeviceManager();
        Android::MakeDeviceManager = previous_;
        active_ = nullptr;
    }
    FakeDeviceManagerMaker(const FakeDeviceManagerMaker&) = delete;
    FakeDeviceManagerMaker& operator=(const FakeDeviceManagerMaker&) = delete;

    CallLog log;
    std::vector<Made> made;

private:
    // Dereferences active_, so it must run only while a maker lives. Each call makes a new manager
    // and appends it to made.
    static std::shared_ptr<Android::IDeviceManager> Make(const char* adbPath, bool quiet)
    {
        auto manager = std::make_shared<FakeDeviceManager>(active_->log);
        active_->made.push_back({adbPath ? adbPath : "", quiet, manager});
        return manager;
    }

    std::shared_ptr<Android::IDeviceManager> (*previous_)(const char*, bool);
    // One slot for the whole process. A second maker alive at the same time would take it over,
    // and whichever one is destroyed first clears it.
    static inline FakeDeviceManagerMaker* active_ = nullptr;
};

}  // namespace test
