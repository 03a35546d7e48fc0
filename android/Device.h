/*
 * Declares the device as an IDevice and as a listenable, reference-counted object that only Create
 * can build. The IDevice methods serve that interface's callers, while the device's own operations
 * take an Owner so that their queued commands can be cancelled owner by owner. Each staged chain
 * passes its stage number from one callback to the next, and a time-limited chain also passes its
 * start time, taken from the adb queue's running time. Option state lives in vectors indexed by
 * option: current values, defaults and availability.
 */
#pragma once
// One attached Android device. Every operation is a chain of adb commands on the shared queue;
// each completion decides the next step. A caller's non-empty completion gets the outcome;
// without one, failures reach the listeners as OnError and successes as the operation's notice.
#include "Utils/TempFolder.h"
#include "android/ADBConnection.h"
#include "android/IDevice.h"
#include "android/RefCountedObject.h"
#include "config/String.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Android {

// RefCountedObject supplies the reference that Self returns, so callbacks and enumerations can
// keep the device alive. Listeners register through ListenableObject.
class Device final : public IDevice,
                     public ListenableObject<IDeviceListener>,
                     public RefCountedObject<Device> {
public:
    // Stages of the initialisation chain: each names the command that just completed.
    enum InitializeStages {
        // Each value is also a bit position in kFailureTolerantStages. The values must therefore
        // stay below 32 and keep their numbers, or the mask will name the wrong stages.
        CpuInfoRead = 0,
        HardwareRead = 1,
        PowerStateRead = 2,
        ScreenWoken = 3,
        PerfStreamOpened = 4,
        UserIdRead = 5,
        SuProbed = 6,
        SelinuxRead = 7,
        DebuggableRead = 8,
        SelinuxRelaxed = 9,
        FrequenciesRead = 10,
        ReleaseRead = 11,
        CompanionVersionRead = 12,
        MonitorAddressRead = 13,
        InterfacesRead = 14,
        CompanionUninstalled = 15,
        CompanionInstalled = 16,
        RunAsChecked = 17,
        ApplicationsListed = 18,
        CpuInfoReread = 19,
        VsyncWritten = 20,
        UsbChargingWritten = 21,
        UsapChecked = 22,
        CurrentUserRead = 23,
    };
    // Stages that run their step whatever the status of the command before: the probes whose
    // failure only means "not there" and the writes that are best effort.
    static constexpr uint32_t kFailureTolerantStages =
        1u << HardwareRead | 1u << PowerStateRead | 1u << ScreenWoken | 1u << PerfStreamOpened |
        1u << SuProbed | 1u << FrequenciesRead | 1u << CompanionVersionRead |
        1u << MonitorAddressRead | 1u << CompanionUninstalled | 1u << RunAsChecked |
        1u << VsyncWritten | 1u << UsbChargingWritten;
    // The twelve listed bits sum to this value; for example, HardwareRead, PowerStateRead and
    // ScreenWoken give the low 0xE. Adding or renumbering a tolerant stage means updating both the
    // mask and this check.
    static_assert(kFailureTolerantStages == 0x32B45E);
    // Time limits on the adb queue's running time.
    static constexpr double kListTimeLimitSeconds = 20.0;
    static constexpr double kServerWaitSeconds = 20.0;
    static constexpr double kInjectionTimeLimitSeconds = 20.0;

    // The only way to build a device. Passing skipUsapCheck has the same effect as calling
    // SetSkipUsapCheck right afterwards.
    static std::shared_ptr<Device> Create(std::shared_ptr<ADBConnection> connection,
                                          const std::pair<std::string, std::string>& serialAndState,
                                          int installOptions, bool showAllActivities,
                                          const std::string& packageFolder, bool skipUsapCheck);
    // Cancels the device's queued commands before its members are destroyed.
    ~Device() override;

    // IDevice
    std::string GetSerial() override { return serial_; }
    std::string GetState() override { return state_; }
    void Initialize(bool extractIcons) override;
    void SetSkipUsapCheck(bool skip) override { skipUsapCheck_ = skip; }
    void InjectApplication() override;
    std::shared_ptr<IApplicationEnumeration> GetApplications() override;
    void ForwardPort(int local, int limit, int remote) override;
    void ListConnectionFiles() override;
    void CancelCommands() override;
    void ApplyOptions() override;
    void SetVsync(bool on, bool notify) override;
    void SetUsbCharging(bool on, bool notify) override;
    void SetFrequencyStep(unsigned minIndex, unsigned maxIndex, bool notify) override;
    void SetSelinuxEnforcing(bool on, bool notify) override;
    void WriteMonitorAddress(const std::string& text) override;
    std::string GetNetworkAddress() override { return networkAddress_; }
    void SetAutoApply(bool on) override { autoApply_ = on; }
    bool GetAutoApply() override { return autoApply_; }
    void SetVsyncControlEnabled(bool on) override { vsyncControlEnabled_ = on; }
    // Any non-zero stored value counts as on.
    bool GetVsync() override { return values_[Vsync] != 0; }
    // Vsync is offered only when SetVsyncControlEnabled has turned control on and the device has
    // the option marked available.
    bool IsVsyncAvailable() override { return vsyncControlEnabled_ && available_[Vsync]; }
    bool GetUsbCharging() override { return values_[UsbCharging] != 0; }
    bool IsUsbChargingAvailable() override { return available_[UsbCharging]; }
    // Frequency control needs both the minimum and the maximum entry to be available.
    bool IsFrequencyAvailable() override
    {
        return available_[FrequencyMin] && available_[FrequencyMax];
    }
    bool IsSelinuxEnforcing() override { return selinuxEnforcing_; }
    // The count of frequencies held, which is 0 while frequencies_ is empty.
    int GetFrequencyCount() override { return static_cast<int>(frequencies_.size()); }
    int GetFrequency(unsigned index) override;
    void GetFrequencyStep(int& minIndex, int& maxIndex) override;
    int GetRunAsState() override { return runAsState_; }
    // A null completion makes the read report to the listeners rather than to a caller.
    void ReadVsync() override { ReadVsyncFile(nullptr); }
    void ReadUsbCharging() override { ReadUsbChargingFile(nullptr); }
    void ReadFrequencyStep() override { ReadFrequencyFiles(nullptr); }
    void RestartNativeActivity(const std::string& port) override;
    bool IsRooted() override { return rooted_; }
    bool IsArm() override { return arm_; }
    bool IsReferenceBoard() override { return referenceBoard_; }

    // Own operations, used by the applications and the manager.
    void RunInitialization(Owner owner, Completion completion);
    void InjectProcess(Owner owner, const std::string& component, ApplicationCpuAbi abi,
                       Completion completion);
    void WaitForConnectionFiles(Owner owner, Completion completion);
    void ReleaseDebugWait(Owner owner, Completion completion);
    void RemoveLogFiles(Owner owner, Completion completion);
    void LaunchSystemView(Owner owner, Completion completion);
    void CheckServerLog(Owner owner, Completion completion);
    void ReportConnectionLost();
    void StartActivity(Owner owner, const std::string& component, Completion completion,
                       bool analyzable, const std::string& extra);
    void ForceStop(Owner owner, const std::string& component, Completion completion);
    void SetInstallOptions(int options) { installOptions_ = options; }
    void SetShowAllActivities(bool show) { showAllActivities_ = show; }
    void WriteVsync(bool on, Completion completion);
    void WriteUsbCharging(bool on, Completion completion);
    void WriteFrequencyStep(unsigned minIndex, unsigned maxIndex, Completion completion);
    // The catalogue entry refusing a frequency step range, or null.
    Config::String* FrequencyRefusal(unsigned minIndex, unsigned maxIndex) const;
    void WriteSelinuxEnforcing(bool on, Completion completion);
    void ReapplyOptions();
    // Cancels only that owner's queued commands, then resets busyCount_ as described in the source
    // file.
    void CancelOwnerCommands(Owner owner);

    // The application list as the last complete listing left it.
    const std::vector<ApplicationRecord>& GetApplicationRecords() const { return applications_; }
    // The frequencies are stored as 64-bit values, but GetFrequency returns only their low 32
    // bits.
    const std::vector<uint64_t>& GetFrequencies() const { return frequencies_; }
    int GetCpuCount() const { return cpuCount_; }
    std::string GetProcessId() const { return processId_; }
    // The device path of the companion's icons file, inside the companion's files folder.
    std::string AppIconsPath() const;
    // Replaces the records by those of a complete list text (the companion's applist.txt).
    void ParseApplicationList(const std::string& text);
    // True only when the file parses as an icon file, in which case the matching records get their
    // icons.
    bool ReadAppIcons(const std::string& localFile);

    // The PID column of the "ps" line on which word stands as a whole word; "" when none.
    static std::string FindPidInPs(const std::string& text, const std::string& word);
    // The number of processor blocks with a core id in a /proc/cpuinfo text.
    static int CountCpus(const std::string& cpuinfo);

private:
    Device(std::shared_ptr<ADBConnection> connection,
           const std::pair<std::string, std::string>& serialAndState, int installOptions,
           bool showAllActivities, const std::string& packageFolder);

    // A shared IDevice reference to this device, taken from RefCountedObject, for listeners and
    // enumerations.
    std::shared_ptr<IDevice> Self() { return GetRef(); }
    // A given completion gets the outcome; otherwise a failure is announced as OnError.
    void ReportFailure(const Completion& completion, const std::string& text);
    // Lowers busyCount_ by one, stopping at zero.
    void DecrementBusy();

    // Initialisation (staged chain).
    void BeginInitialization(Owner owner, Completion completion, bool extractIcons);
    // The callback of every initialisation command. Failure stops the chain unless the stage's bit
    // is set in kFailureTolerantStages.
    void InitializeStageComplete(OpStatus status, std::string output, int stage, Owner owner,
                                 Completion completion, bool extractIcons);
    void FinishInitialization(OpStatus status, std::string text);
    void InitShell(const std::string& command, int stage, Owner owner, const Completion& completion,
                   bool extractIcons);
    void InitRead(const std::string& file, int stage, Owner owner, const Completion& completion,
                  bool extractIcons);
    void InitAddressStep(Owner owner, const Completion& completion, bool extractIcons);

    // Application list.
    void BeginApplicationListing(Completion completion, bool extractIcons);
    // The callback of each listing step. Stage 0 follows removing the old list, stage 1 the
    // companion's start, stage 2 a list pull and stage 3 an icons pull. startTime opens the pulls'
    // time window.
    void OnApplicationListStage(OpStatus status, std::string output, int stage, double startTime,
                                Completion completion, bool extractIcons,
                                const std::string& localFile);

    // Options.
    void ReadVsyncFile(Completion completion);
    void ReadUsbChargingFile(Completion completion);
    void ReadOptionFile(DeviceOptions option, const std::string& file, Config::String* nonRootText,
                        Completion completion);
    void OnOptionRead(OpStatus status, const std::string& output, DeviceOptions option,
                      const Completion& completion);
    void ReadFrequencyFiles(Completion completion);
    void OnFrequencyRead(OpStatus status, const std::string& output, int stage,
                         const Completion& completion);
    void WriteOption(DeviceOptions option, const std::string& file, uint32_t value,
                     const std::string& text, Completion completion);
    void OnOptionWritten(OpStatus status, const std::string& output, DeviceOptions option,
                         uint32_t value, const Completion& completion);
    void WriteFrequency(const std::string& which, unsigned cpu, unsigned step, int stage,
                        unsigned minIndex, unsigned maxIndex, Completion completion);
    void OnFrequencyWritten(OpStatus status, const std::string& output, int stage, unsigned cpu,
                            unsigned minIndex, unsigned maxIndex, const Completion& completion);
    void OnOptionsStage(OpStatus status, const std::string& text, int stage);

    // Server start and connections.
    void OnPortForwarded(OpStatus status, const std::string& output);
    void OnShellCompleted(OpStatus status, const std::string& text, const Completion& completion);
    void OnServerLogListed(OpStatus status, const std::string& output, double startTime,
                           Owner owner, Completion completion);
    void ListServerLog(Owner owner, double startTime, Completion completion);
    void OnConnectionFilesListed(OpStatus status, const std::string& output, double startTime,
                                 Owner owner, Completion completion);
    void ListConnectionFilesFrom(Owner owner, double startTime, Completion completion);
    void StartNativeActivity();
    void OnNativeActivityLaunched(OpStatus status, const std::string& text);
    void ReleaseJdwp(OpStatus status, const std::string& output, const Completion& completion);

    // Process injection.
    void OnInjectionStage(OpStatus status, std::string output, int stage,
                          const std::string& component, ApplicationCpuAbi abi, double startTime,
                          Owner owner, Completion completion);
    void ReportInjection(const Completion& completion, OpStatus status, const std::string& text);

    // Set once from the constructor's pair; the getters return copies.
    std::string serial_;
    std::string state_;
    std::shared_ptr<ADBConnection> connection_;
    bool initialized_ = false;
    std::vector<ApplicationRecord> applications_;
    std::vector<uint64_t> frequencies_;
    // Starts true. ParseApplicationList reads it together with android10OrLater_ to choose each
    // entry's analyzable state and category.
    bool rooted_ = true;
    std::string processId_;
    bool android8OrLater_ = false;
    bool android10OrLater_ = false;
    bool arm_ = false;
    bool referenceBoard_ = false;
    bool selinuxEnforcing_ = false;
    // When set, non-launcher activities are listed too, and each label gains the last dotted part
    // of its component.
    bool showAllActivities_;
    int interfaceCount_ = 0;
    // The device folder of the companion's files. The list and icons paths are built by appending
    // file names to it.
    std::string companionFolder_;
    std::string apkPath_;
    std::string packageFolder_;
    std::string networkAddress_;
    std::string port_;
    // A bit mask: each clear bit among the low seven sends the matching install extra set to
    // false.
    int installOptions_;
    // Option values indexed by option. Entries 3 and 4 start at ~0u and all others at 0.
    std::vector<uint32_t> values_{0, 0, 0, ~0u, ~0u};
    std::vector<uint32_t> defaults_{0, 1, 4, 0, 0};
    // One flag per option, all false at first.
    std::vector<bool> available_ = std::vector<bool>(kDeviceOptionCount, false);
    // Starts at 1. DecrementBusy lowers it but never below 0, and CancelOwnerCommands sets it back
    // to 0 or 1.
    int busyCount_ = 1;
    bool autoApply_ = false;
    // Defaults to 2, and GetCpuCount returns it as stored.
    int cpuCount_ = 2;
    bool vsyncControlEnabled_ = false;
    int runAsState_ = RunAsUnknown;
    bool skipUsapCheck_ = false;
    TempFolder tempFolder_;  // the pulled list and icon files, removed with the device
};

}  // namespace Android
