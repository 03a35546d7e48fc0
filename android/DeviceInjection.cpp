// Bringing the measurement server into a running application's process through the
// companion's injector.
#include "android/AdmTexts.h"
#include "android/CompanionPackage.h"
#include "android/Device.h"
#include "android/DeviceShell.h"

namespace Android {

namespace {

// Gives the subfolder of the companion folder that holds the injector for each ABI. An unknown ABI
// gives an empty string, so the injector is looked for in the companion folder itself.
std::string InjectorFolder(ApplicationCpuAbi abi)
{
    switch (abi) {
    case X86:
        return "x86/";
    case X86_64:
        return "x64/";
    case Arm:
        return "arm/";
    case Arm64:
        return "arm64/";
    default:
        return "";
    }
}

}  // namespace

// The start time is taken before anything runs, so the time limit covers the whole chain,
// including the log removal that comes before stage 0.
void Device::InjectProcess(Owner owner, const std::string& component, ApplicationCpuAbi abi,
                           Completion completion)
{
    const double start = connection_->GetRunningTime();
    connection_->Shell(owner, serial_, "rm -f " + companionFolder_ + "*.log",
                       [=](OpStatus status, std::string output) {
                           OnInjectionStage(status, std::move(output), 0, component, abi, start,
                                            owner, completion);
                       });
}

// Runs the full initialisation first and then injects into "test_app" as x86. With no completion
// given, the result goes to the listeners.
void Device::InjectApplication()
{
    const double start = connection_->GetRunningTime();
    BeginInitialization(
        this,
        [this, start](OpStatus status, std::string output) {
            OnInjectionStage(status, std::move(output), 0, "test_app", X86, start, this, nullptr);
        },
        false);
}

// A given completion receives every result. Without one, failures go to ReportFailure and
// successes go to the OnInjectionFinished listeners.
void Device::ReportInjection(const Completion& completion, OpStatus status, const std::string& text)
{
    if (completion) return completion(status, text);
    if (status == OpFailure) return ReportFailure(nullptr, text);
    Notify(&IDeviceListener::OnInjectionFinished, Self());
}

void Device::OnInjectionStage(OpStatus status, std::string output, int stage,
                              const std::string& component, ApplicationCpuAbi abi, double startTime,
                              Owner owner, Completion completion)
{
    if (status == OpFailure) return ReportInjection(completion, OpFailure, output);
    // Any status other than success or failure stops the chain without a report.
    if (status != OpSuccess) return;
    // Elapsed time is checked on entry to every stage, which is also what ends the ps polling
    // below.
    if (connection_->GetRunningTime() - startTime >= kInjectionTimeLimitSeconds)
        return ReportInjection(completion, OpFailure, Utf8Text(g_strOrv.adm.inj_timeout));

    auto shell = [&](const std::string& command, int nextStage) {
        connection_->Shell(owner, serial_, command, [=](OpStatus s, std::string o) {
            OnInjectionStage(s, std::move(o), nextStage, component, abi, startTime, owner,
                             completion);
        });
    };
    const std::string psCommand = android8OrLater_ ? "ps -A" : "ps";
    const std::string package = PackageOfComponent(UnescapeComponent(component));

    switch (stage) {
    case 0:
        shell(psCommand, 1);
        break;
    case 1: {
        processId_ = FindPidInPs(output, package);
        // Unrooted injection needs the pid, so ps is repeated until the process appears or the
        // time limit is reached.
        if (!rooted_ && processId_.empty()) return shell(psCommand, 1);  // not started yet
        // Both come from the device: they must stay single words of its shell.
        if (!IsValidPackageName(package))
            return ReportInjection(completion, OpFailure, kInvalidPackageText);
        if (!processId_.empty() && !IsValidPid(processId_))
            return ReportInjection(completion, OpFailure, kInvalidPidText);
        std::string injector = companionFolder_ + InjectorFolder(abi) + Companion::kInjector;
        // As root, the injector runs directly with no arguments; otherwise run-as runs it as the
        // package and passes the pid.
        std::string command =
            rooted_ ? injector : "run-as " + package + " " + injector + " " + processId_;
        // Stage 2 runs only for the Chrome package on a rooted device.
        shell(command, rooted_ && package == Companion::kChromePackage ? 2 : 3);
        break;
    }
    case 2:
        shell("touch " + companionFolder_ + Companion::kProcessNumberFile, 3);
        break;
    case 3:
        // A rooted injection kills the target process when a pid was found; otherwise stage 4 is
        // entered directly.
        if (rooted_ && !processId_.empty()) return shell("kill -9 " + processId_, 4);
        OnInjectionStage(OpSuccess, {}, 4, component, abi, startTime, owner, completion);
        break;
    case 4:
        ReportInjection(completion, OpSuccess, Utf8Text(g_strOrv.adm.device_injected));
        break;
    default:
        break;
    }
}

}  // namespace Android
