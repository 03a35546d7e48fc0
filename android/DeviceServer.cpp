// Bringing the measurement server up on the device and reaching it from the host.
#include "Utils/StringUtils.h"
#include "android/AdmTexts.h"
#include "android/CompanionPackage.h"
#include "android/Device.h"
#include "android/JdwpWire.h"

namespace Android {

namespace {

using OS_UTILS::Contains;

}  // namespace

void Device::ForwardPort(int local, int limit, int remote)
{
    connection_->ForwardPort(
        this, serial_, static_cast<unsigned>(local), static_cast<unsigned>(limit),
        static_cast<unsigned>(remote),
        [this](OpStatus status, std::string output) { OnPortForwarded(status, output); });
}

// Listeners get the output as the address on success, or as an error on OpFailure. Any other
// status notifies nothing.
void Device::OnPortForwarded(OpStatus status, const std::string& output)
{
    auto self = Self();
    if (status == OpSuccess)
        Notify(&IDeviceListener::OnServerAddress, self, output);
    else if (status == OpFailure)
        Notify(&IDeviceListener::OnError, self, output);
}

void Device::ListConnectionFiles()
{
    // With no completion, the poll ends by notifying OnServerFilesFound or by reporting a timeout.
    WaitForConnectionFiles(this, nullptr);
}

void Device::WriteMonitorAddress(const std::string& text)
{
    // The touch is issued before the write, and its result is ignored.
    connection_->Shell(this, serial_, std::string("touch ") + Companion::kMonitorAddressFile,
                       [](OpStatus, std::string) {});
    connection_->WriteDeviceFile(this, serial_, Companion::kMonitorAddressFile, text, nullptr);
}

void Device::RestartNativeActivity(const std::string& port)
{
    // port_ is stored because StartNativeActivity reads it only after the force-stop replies. The
    // activity is started whatever that reply says.
    port_ = port;
    connection_->Shell(this, serial_, std::string("am force-stop ") + Companion::kPackage,
                       [this](OpStatus, std::string) { StartNativeActivity(); });
}

void Device::StartNativeActivity()
{
    connection_->StartActivity(
        this, serial_, Companion::kNativeActivity,
        [this](OpStatus status, std::string text) { OnNativeActivityLaunched(status, text); },
        false, Companion::kTcpPortExtra + port_);
}

void Device::OnNativeActivityLaunched(OpStatus status, const std::string& text)
{
    auto self = Self();
    if (status == OpSuccess)
        Notify(&IDeviceListener::OnNativeActivityStarted, self);
    else
        Notify(&IDeviceListener::OnError, self, text);
}

void Device::StartActivity(Owner owner, const std::string& component, Completion completion,
                           bool analyzable, const std::string& extra)
{
    // Without root an application can only be analysed when it waits for a debugger.
    bool debug = false;
    // Rooted and analysable starts normally. Unrooted and analysable starts waiting for a
    // debugger. Rooted and not analysable starts normally. Unrooted and not analysable is refused.
    if (analyzable)
        debug = !rooted_;
    else if (!rooted_)
        return ReportFailure(completion, Utf8Text(g_strOrv.adm.non_debug_app));
    connection_->StartActivity(owner, serial_, component, std::move(completion), debug, extra);
}

void Device::ForceStop(Owner owner, const std::string& component, Completion completion)
{
    connection_->ForceStop(owner, serial_, component, std::move(completion));
}

void Device::LaunchSystemView(Owner owner, Completion completion)
{
    connection_->Shell(owner, serial_,
                       std::string("am start -a ") + Companion::kSystemViewAction + " -n " +
                           Companion::kSystemViewActivity,
                       [this, completion](OpStatus status, std::string text) {
                           OnShellCompleted(status, text, completion);
                       });
}

void Device::RemoveLogFiles(Owner owner, Completion completion)
{
    connection_->Shell(owner, serial_, "rm -f " + companionFolder_ + "*.log",
                       [this, completion](OpStatus status, std::string text) {
                           OnShellCompleted(status, text, completion);
                       });
}

void Device::OnShellCompleted(OpStatus status, const std::string& text,
                              const Completion& completion)
{
    // A completion receives every result, success included.
    if (completion) return completion(status, text);
    // Only a failure is news for the listeners.
    if (status == OpFailure) ReportFailure(nullptr, text);
}

void Device::CheckServerLog(Owner owner, Completion completion)
{
    // The start time is taken once, so every retry is measured against the first listing.
    ListServerLog(owner, connection_->GetRunningTime(), std::move(completion));
}

void Device::ListServerLog(Owner owner, double startTime, Completion completion)
{
    connection_->Shell(owner, serial_, "ls " + companionFolder_ + Companion::kServerLogFile,
                       [=](OpStatus status, std::string output) {
                           OnServerLogListed(status, output, startTime, owner, completion);
                       });
}

// The ls status is ignored. Only "No such file or directory" causes another listing, and any other
// output, error text included, counts as the file being found.
void Device::OnServerLogListed(OpStatus, const std::string& output, double startTime, Owner owner,
                               Completion completion)
{
    // The same limit as the connection-file wait: a server that never logs must not keep the
    // device listing for ever.
    if (connection_->GetRunningTime() - startTime >= kServerWaitSeconds)
        return ReportFailure(completion, Utf8Text(g_strOrv.adm.inj_timeout));
    if (Contains(output, "No such file or directory"))
        return ListServerLog(owner, startTime, std::move(completion));
    if (completion) return completion(OpSuccess, Utf8Text(g_strOrv.adm.inj_started));
    Notify(&IDeviceListener::OnServerFilesFound, Self());
}

void Device::WaitForConnectionFiles(Owner owner, Completion completion)
{
    ListConnectionFilesFrom(owner, connection_->GetRunningTime(), std::move(completion));
}

void Device::ListConnectionFilesFrom(Owner owner, double startTime, Completion completion)
{
    connection_->Shell(owner, serial_, "ls " + companionFolder_ + Companion::kConnectionFilePattern,
                       [=](OpStatus status, std::string output) {
                           OnConnectionFilesListed(status, output, startTime, owner, completion);
                       });
}

void Device::OnConnectionFilesListed(OpStatus, const std::string& output, double startTime,
                                     Owner owner, Completion completion)
{
    // A reference board's server is reached another way: the chain's completion is not called.
    if (referenceBoard_) return Notify(&IDeviceListener::OnServerReady, Self());
    if (connection_->GetRunningTime() - startTime >= kServerWaitSeconds)
        return ReportFailure(completion, Utf8Text(g_strOrv.adm.inj_timeout));
    // Same polling as OnServerLogListed: another ls of the pattern until the files appear or
    // kServerWaitSeconds pass.
    if (Contains(output, "No such file or directory"))
        return ListConnectionFilesFrom(owner, startTime, std::move(completion));
    if (completion) return completion(OpSuccess, Utf8Text(g_strOrv.adm.inj_started));
    Notify(&IDeviceListener::OnServerFilesFound, Self());
}

void Device::ReleaseDebugWait(Owner owner, Completion completion)
{
    // The JDWP port of processId_ is forwarded first. Only then does ReleaseJdwp talk to it over
    // ADBConnection::kJdwpLocalPort.
    connection_->ForwardJdwp(owner, serial_, processId_,
                             [this, completion](OpStatus status, std::string output) {
                                 ReleaseJdwp(status, output, completion);
                             });
}

void Device::ReleaseJdwp(OpStatus status, const std::string& output, const Completion& completion)
{
    if (status != OpSuccess)
        return ReportFailure(completion,
                             output.empty() ? Utf8Text(g_strOrv.adm.jdwp_conn_fail) : output);
    if (Jdwp::ReleaseApplication(ADBConnection::kJdwpLocalPort)) {
        // A success reaches only a completion. Listeners hear nothing of it.
        if (completion) completion(OpSuccess, Utf8Text(g_strOrv.adm.jdwp_conn_pass));
        return;
    }
    ReportFailure(completion, Utf8Text(g_strOrv.adm.jdwp_conn_fail));
}

}  // namespace Android
