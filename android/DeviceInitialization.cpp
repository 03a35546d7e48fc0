// The staged initialisation of a device: a fixed chain of adb commands, each completion
// looking at the output and choosing the next command.
#include "Utils/StringUtils.h"
#include "android/AdmTexts.h"
#include "android/CompanionPackage.h"
#include "android/Device.h"
#include "android/DeviceShell.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace Android {

namespace {

constexpr const char* kReferenceBoardHardware = "mossfell_acrn";
constexpr const char* kFrequenciesFile =
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies";

using OS_UTILS::Contains;

// Only an existing entry that is not a directory counts; a failed stat, such as a missing path,
// gives false.
bool HostFileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Reads whitespace-separated decimal numbers and returns them in ascending order, so the last
// index holds the highest frequency; e.g. "1200 800 1600\n" gives {800, 1200, 1600}. Parsing stops
// at the first character that is neither whitespace nor a digit.
std::vector<uint64_t> ParseFrequencies(const std::string& text)
{
    std::vector<uint64_t> numbers;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        size_t begin = pos;
        uint64_t value = 0;
        // Twenty digits could overflow: no kernel lists such a frequency.
        while (pos < text.size() && pos - begin < 19 &&
               std::isdigit(static_cast<unsigned char>(text[pos])))
            value = value * 10 + static_cast<uint64_t>(text[pos++] - '0');
        if (pos == begin) break;
        numbers.push_back(value);
        if (pos == text.size()) break;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Text made only of whitespace gives an empty string.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

// Clears every option value and marks all kDeviceOptionCount options unavailable before the chain
// starts; the outcome reaches listeners through FinishInitialization.
void Device::Initialize(bool extractIcons)
{
    std::fill(values_.begin(), values_.end(), 0u);
    available_.assign(kDeviceOptionCount, false);
    BeginInitialization(
        this, [this](OpStatus status, std::string text) { FinishInitialization(status, text); },
        extractIcons);
}

// Runs the same chain for a caller that supplies its own completion; icon extraction is always off
// here.
void Device::RunInitialization(Owner owner, Completion completion)
{
    BeginInitialization(owner, std::move(completion), false);
}

void Device::BeginInitialization(Owner owner, Completion completion, bool extractIcons)
{
    // The first stages run as the shell user, and su is switched on later only if the device turns
    // out to need it.
    connection_->SetUseSu(serial_, false);
    InitRead("/proc/cpuinfo", CpuInfoRead, owner, completion, extractIcons);
}

void Device::FinishInitialization(OpStatus status, std::string text)
{
    // Statuses other than success and failure notify nobody.
    auto self = Self();
    if (status == OpSuccess)
        Notify(&IDeviceListener::OnInitialized, self);
    else if (status == OpFailure)
        Notify(&IDeviceListener::OnError, self, text);
}

void Device::InitShell(const std::string& command, int stage, Owner owner,
                       const Completion& completion, bool extractIcons)
{
    connection_->Shell(owner, serial_, command, [=](OpStatus status, std::string output) {
        InitializeStageComplete(status, std::move(output), stage, owner, completion, extractIcons);
    });
}

void Device::InitRead(const std::string& file, int stage, Owner owner, const Completion& completion,
                      bool extractIcons)
{
    connection_->ReadDeviceFile(owner, serial_, file, [=](OpStatus status, std::string output) {
        InitializeStageComplete(status, std::move(output), stage, owner, completion, extractIcons);
    });
}

// The reference board reads the monitor address first and then its interfaces; other devices go
// straight to the companion version check.
void Device::InitAddressStep(Owner owner, const Completion& completion, bool extractIcons)
{
    if (referenceBoard_)
        InitRead(Companion::kMonitorAddressFile, MonitorAddressRead, owner, completion,
                 extractIcons);
    else
        InitRead(companionFolder_ + Companion::kVersionFile, CompanionVersionRead, owner,
                 completion, extractIcons);
}

void Device::InitializeStageComplete(OpStatus status, std::string output, int stage, Owner owner,
                                     Completion completion, bool extractIcons)
{
    // Stages outside the known range are ignored.
    if (stage < 0 || stage > CurrentUserRead) return;
    auto report = [&completion](OpStatus s, const std::string& text) {
        if (completion) completion(s, text);
    };
    // Bit n of kFailureTolerantStages lets stage n carry on after a failed command. Only stages up
    // to UsbChargingWritten are looked up, which also keeps the shift inside the mask.
    bool tolerant = stage <= UsbChargingWritten && ((kFailureTolerantStages >> stage) & 1u) != 0;
    if (status != OpSuccess && !tolerant) {
        // A failure ends the chain, so the busy count is cleared before reporting.
        busyCount_ = 0;
        report(status, output);
        return;
    }
    // Builds a completion that re-enters this method at nextStage with the same owner, completion
    // and flag, for calls that take a plain callback instead of a stage number.
    auto next = [&](int nextStage) {
        return [=](OpStatus s, std::string o) {
            InitializeStageComplete(s, std::move(o), nextStage, owner, completion, extractIcons);
        };
    };
    auto shell = [&](const std::string& command, int nextStage) {
        InitShell(command, nextStage, owner, completion, extractIcons);
    };
    auto read = [&](const std::string& file, int nextStage) {
        InitRead(file, nextStage, owner, completion, extractIcons);
    };
    const std::string versionFile = companionFolder_ + Companion::kVersionFile;

    switch (stage) {
    case CpuInfoRead:
        arm_ = Contains(output, "ARM") || Contains(output, "aarch64");
        apkPath_ = packageFolder_ + Companion::kApk;
        // The generic package is preferred, and the per-architecture one is chosen only when it is
        // missing. Only a missing ARM package stops the chain here.
        if (!HostFileExists(apkPath_)) {
            apkPath_ = packageFolder_ + (arm_ ? Companion::kArmApk : Companion::kAndroidApk);
            if (!HostFileExists(apkPath_) && arm_) {
                report(OpFailure, Utf8Text(g_strOrv.adm.conn_fail_no_arm_apk));
                return;
            }
        }
        shell("am get-current-user", CurrentUserRead);
        break;
    case CurrentUserRead:
        // Only user 0 is accepted: any reply that does not start with '0', including an empty one,
        // fails.
        if (output.empty() || output[0] != '0') {
            report(OpFailure, Utf8Text(g_strOrv.adm.invalid_user));
            return;
        }
        shell("dumpsys power", PowerStateRead);
        break;
    case PowerStateRead:
        // Unless the window manager's timeout override is -1, a key event is sent first so the
        // screen is awake; both paths then join HardwareRead.
        if (!Contains(output, "mUserActivityTimeoutOverrideFromWindowManager=-1"))
            shell("input keyevent 82", ScreenWoken);
        else
            shell("getprop ro.hardware", HardwareRead);
        break;
    case ScreenWoken:
        shell("getprop ro.hardware", HardwareRead);
        break;
    case HardwareRead:
        referenceBoard_ = Contains(output, kReferenceBoardHardware);
        shell("echo 0 > /proc/sys/dev/i915/perf_stream_paranoid", PerfStreamOpened);
        break;
    case PerfStreamOpened:
        shell("id", UserIdRead);
        break;
    case UserIdRead:
        // When adbd already runs as root, su is turned off and the connection's root hold is
        // ended.
        if (Contains(output, "uid=0")) {
            rooted_ = true;
            connection_->EndHold();
            connection_->SetUseSu(serial_, false);
            shell("getenforce", SelinuxRead);
        } else {
            shell("getprop ro.debuggable", DebuggableRead);
        }
        break;
    // Any reply without a "0" counts as debuggable, and if the root restart is accepted, "id" is
    // read again. Otherwise commands go through su, which is tried first in its unquoted form.
    case DebuggableRead:
        // A debuggable build restarts adbd as root; the queue's root hold covers the restart.
        if (!Contains(output, "0") && connection_->Root(owner, serial_)) {
            shell("id", UserIdRead);
        } else {
            connection_->SetUseSu(serial_, true);
            connection_->SetSuQuotingMode(serial_, false);
            shell("echo ABC", SuProbed);
        }
        break;
    case SuProbed: {
        // The probe passes only when su echoes "ABC" back. A first failure switches to the quoted
        // form and probes again. A second failure leaves the device unrooted with su off and moves
        // on.
        bool ok = output.compare(0, 3, "ABC") == 0;
        rooted_ = ok;
        if (ok || connection_->GetSuQuotingMode(serial_)) {
            connection_->SetUseSu(serial_, ok);
            shell("getenforce", SelinuxRead);
        } else {
            connection_->SetSuQuotingMode(serial_, true);  // the quoted form, once
            shell("echo ABC", SuProbed);
        }
        break;
    }
    case SelinuxRead:
        selinuxEnforcing_ = Contains(output, "Enforcing");
        // When SELinux is not enforcing, the next stage is entered directly with an empty success
        // and no device command.
        if (selinuxEnforcing_)
            WriteSelinuxEnforcing(false, next(SelinuxRelaxed));
        else
            InitializeStageComplete(OpSuccess, {}, SelinuxRelaxed, owner, completion, extractIcons);
        break;
    case SelinuxRelaxed:
        read(kFrequenciesFile, FrequenciesRead);
        break;
    case FrequenciesRead:
        frequencies_ = ParseFrequencies(output);
        // Because the frequencies are sorted in ascending order, the default maximum is the index
        // of the highest one; e.g. three entries give 2.
        defaults_[FrequencyMax] = static_cast<uint32_t>(frequencies_.size() - 1);
        shell("getprop ro.build.version.release", ReleaseRead);
        break;
    case ReleaseRead: {
        const signed char c0 = output.empty() ? 0 : static_cast<signed char>(output[0]);
        const signed char c1 = output.size() < 2 ? 0 : static_cast<signed char>(output[1]);
        // A release counts as 8+ when its first character is above '7' or it has two leading
        // digits, and as 10+ when its first character is above 'P' or it has two leading digits.
        // For example, "8.1" and "9" give 8+ only, while "12" and "Q" give both.
        android8OrLater_ = c0 > '7' || (c0 > '0' && c1 > '/');
        android10OrLater_ = c0 > 'P' || (c0 > '0' && c1 > '/');
        // The USAP pool check runs only on 10+ and can be turned off through skipUsapCheck_.
        if (android10OrLater_ && !skipUsapCheck_)
            shell("getprop persist.device_config.runtime_native.usap_pool_enabled", UsapChecked);
        else
            InitAddressStep(owner, completion, extractIcons);
        break;
    }
    case UsapChecked: {
        // An unset property prints an empty line: only an enabled pool fails.
        std::string value = Trim(output);
        if (value == "true" || value == "1") {
            report(OpFailure, Utf8Text(g_strOrv.adm.usap_enabled));
            return;
        }
        InitAddressStep(owner, completion, extractIcons);
        break;
    }
    case MonitorAddressRead:
        if (!output.empty() && !Contains(output, "No such file") && Contains(output, ":"))
            networkAddress_ = output.substr(0, output.find(':'));
        if (referenceBoard_)
            shell("ifconfig", InterfacesRead);
        else
            read(versionFile, CompanionVersionRead);
        break;
    case InterfacesRead: {
        // Counts the "inet addr:" entries in the ifconfig output. At least two are needed,
        // otherwise the chain fails with the no-network text.
        int count = 0;
        for (size_t at = output.find("inet addr:"); at != std::string::npos;
             at = output.find("inet addr:", at + 1))
            ++count;
        interfaceCount_ = count;
        if (count > 1)
            read(versionFile, CompanionVersionRead);
        else
            report(OpFailure, Utf8Text(g_strOrv.adm.conn_fail_no_network));
        break;
    }
    case CompanionVersionRead:
        // The companion is stopped, with no completion, whichever branch follows.
        connection_->Shell(this, serial_, std::string("am force-stop ") + Companion::kPackage,
                           nullptr);
        // A matching version skips reinstalling. Otherwise the companion is uninstalled and then
        // the package chosen at CpuInfoRead is installed.
        if (Contains(output, Companion::kVersion))
            BeginApplicationListing(next(ApplicationsListed), extractIcons);
        else
            connection_->Uninstall(owner, serial_, Companion::kPackage, next(CompanionUninstalled));
        break;
    case CompanionUninstalled:
        connection_->Install(owner, serial_, apkPath_, next(CompanionInstalled));
        break;
    case CompanionInstalled:
        BeginApplicationListing(next(ApplicationsListed), extractIcons);
        break;
    case ApplicationsListed: {
        initialized_ = true;
        // A rooted device goes on to the cpu recount, vsync, USB charging and frequency writes; an
        // unrooted one only probes run-as and then finishes.
        if (rooted_) {
            runAsState_ = RunAsUsable;
            read("/proc/cpuinfo", CpuInfoReread);
            break;
        }
        // run-as is tried on the first analyzable application. When there is none, initialisation
        // passes without the probe.
        auto record = std::find_if(
            applications_.begin(), applications_.end(),
            [](const ApplicationRecord& r) { return r.analyzableState == Analyzable; });
        if (record == applications_.end()) {
            report(OpSuccess, Utf8Text(g_strOrv.adm.device_init_pass));
            return;
        }
        std::string package = PackageOfComponent(UnescapeComponent(record->component));
        shell("run-as " + ShellQuote(package) + " cat /proc/cpuinfo", RunAsChecked);
        break;
    }
    case RunAsChecked:
        // A reply that starts with "run-as: Package " and contains " is unknown" marks the package
        // as unknown to run-as. Any other reply, even an error, counts as usable.
        runAsState_ =
            output.compare(0, 16, "run-as: Package ") == 0 && Contains(output, " is unknown")
                ? RunAsPackageUnknown
                : RunAsUsable;
        report(OpSuccess, Utf8Text(g_strOrv.adm.device_init_pass));
        break;
    case CpuInfoReread:
        // The CPU count is taken again from cpuinfo on non-ARM devices only.
        if (!arm_) cpuCount_ = CountCpus(output);
        WriteVsync(true, next(VsyncWritten));
        break;
    case VsyncWritten:
        WriteUsbCharging(true, next(UsbChargingWritten));
        break;
    case UsbChargingWritten:
        busyCount_ = 0;
        // With no known frequencies the chain ends here. Otherwise the frequency write runs from
        // index 0 to the highest index and takes over the completion.
        if (frequencies_.empty())
            report(OpSuccess, Utf8Text(g_strOrv.adm.init_pass));
        else
            WriteFrequencyStep(0, static_cast<unsigned>(frequencies_.size() - 1), completion);
        break;
    default:
        break;
    }
}

}  // namespace Android
