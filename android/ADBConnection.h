#pragma once
// The adb command queue: every adb command of the Android subsystem runs through it, one
// child process at a time, in queue order, pumped once per frame on the main thread.
#include "ServerAPI/IMessageLogger.h"
#include "Utils/CCriticalSection.h"
#include "android/IAsyncStream.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Android {

enum OpStatus { OpFailure = 0, OpSuccess = 1 };

using Completion = std::function<void(OpStatus, std::string)>;
using DeviceList = std::vector<std::pair<std::string, std::string>>;  // (serial, state)
using DeviceListCompletion = std::function<void(OpStatus, std::string, DeviceList&)>;
// The object a command runs for (a device or an application); only compared.
using Owner = const void*;

class ADBConnection {
public:
    // A child that runs longer than this (on the queue's running time) is killed.
    static constexpr double kCommandTimeLimitSeconds = 180.0;
    // A child whose output grows past this is killed and its command fails (kOutputTooLargeText):
    // every real adb output is far smaller, and the output is held whole in memory.
    static constexpr size_t kMaxCommandOutputBytes = size_t{64} << 20;
    static constexpr double kRootHoldSeconds = 10.0;
    static constexpr unsigned kJdwpLocalPort = 6000;

    // An empty or null path: adb counts as not found and every command fails.
    explicit ADBConnection(const char* adbPath);
    ~ADBConnection();
    ADBConnection(const ADBConnection&) = delete;
    ADBConnection& operator=(const ADBConnection&) = delete;

    void SetMessageLogger(IMessageLogger* logger);

    // Queues adb with these arguments (the adb path is put in front).
    void Enqueue(Owner owner, std::vector<std::string> arguments, const std::string& input,
                 Completion completion);
    void Update(double seconds);
    // Drops every command of the owner without calling its completion.
    void CancelCommands(Owner owner);
    bool IsBusy() const;
    bool IsAdbFound() const { return adbFound_; }
    // adb counts as not found because "adb version" wrote more than the cap allows.
    bool IsVersionOutputTooLarge() const { return versionOutputTooLarge_; }
    double GetRunningTime() const { return runningTime_; }

    // The root hold: after a root request the device list is not polled for ten seconds, and
    // failing commands count as successes while it lasts.
    bool Root(Owner owner, const std::string& serial);
    bool UpdateHold(double seconds);
    void EndHold();

    // Shell settings of one device.
    void SetUseSu(const std::string& serial, bool useSu);
    void SetSuQuotingMode(const std::string& serial, bool quoting);
    bool GetUseSu(const std::string& serial) const;
    bool GetSuQuotingMode(const std::string& serial) const;
    // The adb arguments that run a device shell command: {"-s", serial, "shell", text}, the
    // text wrapped in "su -c" by the device's settings. Tokens inside the command must already
    // be quoted with ShellQuote.
    std::vector<std::string> BuildShellCommand(const std::string& serial,
                                               const std::string& command) const;

    // Operations: each queues one kind of adb command and judges its output.
    void ListDevices(Owner owner, DeviceListCompletion completion);
    // The command is device shell text whose interpolated tokens the caller has quoted.
    void Shell(Owner owner, const std::string& serial, const std::string& command,
               Completion completion);
    void ReadDeviceFile(Owner owner, const std::string& serial, const std::string& file,
                        Completion completion);
    void WriteDeviceFile(Owner owner, const std::string& serial, const std::string& file,
                         const std::string& value, Completion completion);
    void Push(Owner owner, const std::string& serial, const std::string& hostFile,
              const std::string& devicePath, Completion completion);
    void ForwardPort(Owner owner, const std::string& serial, unsigned localPort, unsigned portLimit,
                     unsigned remotePort, Completion completion);
    void ForwardJdwp(Owner owner, const std::string& serial, const std::string& pid,
                     Completion completion);
    void Uninstall(Owner owner, const std::string& serial, const std::string& package,
                   Completion completion);
    void Install(Owner owner, const std::string& serial, const std::string& apkFile,
                 Completion completion);
    void Pull(Owner owner, const std::string& serial, const std::string& deviceFile,
              const std::string& hostFile, Completion completion);
    // extra: further "am start" arguments, separated by blanks.
    void StartActivity(Owner owner, const std::string& serial, const std::string& component,
                       Completion completion, bool debug, const std::string& extra);
    void ForceStop(Owner owner, const std::string& serial, const std::string& componentOrPackage,
                   Completion completion);
    void RestartAdbdUnrooted(Owner owner, const std::string& serial, Completion completion);

    // Verdicts over a command's raw status and output.
    static void ParseDeviceList(OpStatus status, const std::string& output,
                                const DeviceListCompletion& completion);
    static void OnPushOutput(OpStatus status, const std::string& output,
                             const Completion& completion);
    void OnForwardOutput(OpStatus status, const std::string& output, Owner owner,
                         const std::string& serial, unsigned localPort, unsigned portLimit,
                         unsigned remotePort, Completion completion);
    static void OnInstallOutput(OpStatus status, const std::string& output,
                                const Completion& completion);
    static void OnStartActivityOutput(OpStatus status, const std::string& output,
                                      const std::string& component, const Completion& completion);
    static void OnForceStopOutput(OpStatus status, const std::string& output,
                                  const std::string& package, const Completion& completion);

private:
    struct CommandRecord {
        Owner owner = nullptr;
        std::vector<std::string> arguments;  // without the adb path
        std::vector<char> input;
        std::map<std::string, std::string> environment;
        Completion completion;
        std::string refusal;  // non-empty: fails with this text instead of running
    };
    struct ShellSettings {
        bool useSu = true;
        bool quoting = true;
    };

    ShellSettings SettingsOf(const std::string& serial) const;
    void OnVersionOutput(OpStatus status, const std::string& output);
    // Fails the operation through the queue, so the completion is still called from the pump.
    void Refuse(Owner owner, const std::string& text, Completion completion);
    bool CheckSerial(Owner owner, const std::string& serial, const Completion& completion);
    void EnqueueShell(Owner owner, const std::string& serial, const std::string& command,
                      Completion completion);

    bool PumpRunning();  // false: the running command has not finished yet
    void StartFront();
    void CompleteFront(OpStatus status, const std::string& text);
    void Log(const std::string& utf8, int level) const;
    std::string DisplayCommandLine(const CommandRecord& record) const;

    IMessageLogger* logger_ = nullptr;
    bool versionCheckDone_ = false;
    bool adbFound_ = false;
    bool versionOutputTooLarge_ = false;
    std::unique_ptr<IAsyncStream> stream_;
    std::vector<char> output_;
    std::list<CommandRecord> queue_;
    std::set<Owner> cancellingOwners_;
    bool inCompletion_ = false;
    double runningTime_ = 0;
    double frontStartedAt_ = 0;
    mutable CCriticalSection lock_;  // recursive: completions queue and cancel
    std::string adbPath_;
    double holdTime_ = 0;
    bool holdActive_ = false;
    std::list<std::string> rootedSerials_;
    std::map<std::string, ShellSettings> shellSettings_;
};

}  // namespace Android
