/*
 * Runs an application entry's actions as chains of device operations, queued with the application
 * as owner. Launch, Stop and StartForAnalysis each queue a first operation with a completion built
 * by Step. On success, OnStep either announces the result to listeners or, for analysis and
 * system-view starts, passes the next stage number to a stage handler that queues the following
 * operation. A failure at any step announces its text and ends the chain, and any other status
 * ends it silently.
 */
#include "android/Application.h"

#include "android/AdmTexts.h"
#include "android/Device.h"

namespace Android {

Application::Application(std::shared_ptr<IDevice> device, const ApplicationRecord& record)
    : device_(std::move(device)),
      component_(record.component),
      label_(record.label),
      category_(record.category),
      analyzableState_(record.analyzableState),
      abi_(record.abi),
      icon_(record.icon),
      launcher_(record.launcher)
{
}

// Uses new because the constructor is private and out of std::make_shared's reach.
std::shared_ptr<IApplication> Application::Create(std::shared_ptr<IDevice> device,
                                                  const ApplicationRecord& record)
{
    return std::shared_ptr<Application>(new Application(std::move(device), record));
}

Application::~Application()
{
    device().CancelOwnerCommands(this);
}

Device& Application::device()
{
    // Applications are only made from a device's own list.
    return static_cast<Device&>(*device_);
}

void Application::Announce(void (IApplicationListener::*op)(std::shared_ptr<IApplication>))
{
    // Listeners receive a shared reference to this application from GetRef.
    Notify(op, GetRef());
}

void Application::AnnounceError(const std::string& text)
{
    Notify(&IApplicationListener::OnError, GetRef(), text);
}

Completion Application::Step(Action action, int stage, const std::string& arguments)
{
    // Commands of a destroyed application are cancelled; the weak reference also silences a
    // completion that some other owner's command carries.
    std::weak_ptr<IApplication> weak = GetRef();
    // arguments is captured by value, so every stage of a chain passes on the same extra text.
    return [weak, action, stage, arguments](OpStatus status, std::string text) {
        std::shared_ptr<IApplication> self = weak.lock();
        if (self) static_cast<Application&>(*self).OnStep(action, status, text, arguments, stage);
    };
}

void Application::OnStep(Action action, OpStatus status, const std::string& text,
                         const std::string& arguments, int stage)
{
    if (status == OpFailure) return AnnounceError(text);
    if (status != OpSuccess) return;
    switch (action) {
    case Action::Launch:
        return Announce(&IApplicationListener::OnStarted);
    case Action::Stop:
        return Announce(&IApplicationListener::OnStopped);
    case Action::Analysis:
        return OnStartStage(status, text, arguments, stage);
    case Action::SystemView:
        return OnSystemViewStage(status, text, arguments, stage);
    }
}

void Application::Launch()
{
    device().StartActivity(this, component_, Step(Action::Launch, 0, {}), false, {});
}

void Application::Stop()
{
    device().ForceStop(this, component_, Step(Action::Stop, 0, {}));
}

void Application::StartForAnalysis(const char* arguments)
{
    // Analyzable runs the analysis chain only for an ABI from X86 to Arm64. SystemViewEntry runs
    // the system-view chain. Any other state gets the non-debuggable message, with the label
    // between its two parts.
    const std::string extra = arguments ? arguments : "";
    if (analyzableState_ == Analyzable) {
        if (abi_ < X86 || abi_ > Arm64)
            return AnnounceError(Utf8Text(g_strOrv.adm.unsupported_app_abi));
        return device().RunInitialization(this, Step(Action::Analysis, 0, extra));
    }
    if (analyzableState_ == SystemViewEntry)
        return device().RunInitialization(this, Step(Action::SystemView, 0, extra));
    AnnounceError(Utf8Text(g_strOrv.adm.nondebug_app_msg1) + label_ +
                  Utf8Text(g_strOrv.adm.nondebug_app_msg2));
}

// Operation queued at each stage when rooted: 0 ForceStop, 1 InjectProcess, 2 StartActivity, 4
// WaitForConnectionFiles, then 5 announces OnStarted. Unrooted: 0 ForceStop, 1 StartActivity with
// true and the arguments, 2 InjectProcess, 3 ReleaseDebugWait, 4 WaitForConnectionFiles, then 5
// announces OnStarted. Stage 3 is reached only on the unrooted path.
void Application::OnStartStage(OpStatus, const std::string&, const std::string& arguments,
                               int stage)
{
    // Read again at every stage, so each step follows the device's root state at that moment.
    const bool rooted = device_->IsRooted();
    const auto abi = static_cast<ApplicationCpuAbi>(abi_);
    switch (stage) {
    case 0:
        device().ForceStop(this, component_, Step(Action::Analysis, 1, arguments));
        break;
    case 1:
        if (rooted)
            device().InjectProcess(this, component_, abi, Step(Action::Analysis, 2, arguments));
        else
            device().StartActivity(this, component_, Step(Action::Analysis, 2, arguments), true,
                                   arguments);
        break;
    case 2:
        if (rooted)
            device().StartActivity(this, component_, Step(Action::Analysis, 4, arguments), false,
                                   arguments);
        else
            device().InjectProcess(this, component_, abi, Step(Action::Analysis, 3, arguments));
        break;
    case 3:
        device().ReleaseDebugWait(this, Step(Action::Analysis, 4, arguments));
        break;
    case 4:
        device().WaitForConnectionFiles(this, Step(Action::Analysis, 5, arguments));
        break;
    case 5:
        Announce(&IApplicationListener::OnStarted);
        break;
    default:
        break;
    }
}

void Application::OnSystemViewStage(OpStatus, const std::string&, const std::string& arguments,
                                    int stage)
{
    // Operation queued at each stage: 0 RemoveLogFiles, 1 LaunchSystemView, 2 CheckServerLog, then
    // 3 announces OnStarted.
    switch (stage) {
    case 0:
        device().RemoveLogFiles(this, Step(Action::SystemView, 1, arguments));
        break;
    case 1:
        device().LaunchSystemView(this, Step(Action::SystemView, 2, arguments));
        break;
    case 2:
        device().CheckServerLog(this, Step(Action::SystemView, 3, arguments));
        break;
    case 3:
        Announce(&IApplicationListener::OnStarted);
        break;
    default:
        break;
    }
}

}  // namespace Android
