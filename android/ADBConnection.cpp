/*
 * Runs every adb command one child process at a time, in queue order. Enqueue and Refuse append
 * records under the recursive lock, and Update, called each frame with the elapsed seconds, either
 * pumps the running child through PumpRunning or acts on the front record: it refuses it, fails it
 * when adb was not found, or starts it. CompleteFront calls the front record's completion and then
 * always drops the stream and pops the record, so a completion may enqueue or cancel while it
 * runs. The operation methods build argument vectors, quoting device text with ShellQuote, and
 * wrap their completions in verdict functions that judge adb's output text. The constructor queues
 * "adb version" first, and its verdict decides whether later records run at all.
 */
#include "android/ADBConnection.h"

#include "ServerAPI/MessageHeader.h"
#include "Utils/StringUtils.h"
#include "android/AdmTexts.h"
#include "android/CompanionPackage.h"
#include "android/ConsoleApplication.h"
#include "android/DeviceShell.h"
#include "config/Utf8.h"

#include <sstream>

namespace Android {

namespace {

// OnVersionOutput only checks that the output contains this text, so any version that begins with
// it counts as found.
constexpr const char* kVersionBanner = "Android Debug Bridge version 1.0.";
// ParseDeviceList skips every line up to and including the one that holds this text, so notices
// printed before the list are ignored.
constexpr const char* kDeviceListHeader = "List of devices attached";
// OnForwardOutput tries the next local port only when adb's output contains this text; any other
// failure ends the forward at once.
constexpr const char* kCannotBind = "error: cannot bind socket";
// Pull copies the device file here under its own name before pulling it.
constexpr const char* kTempFolder = "/data/local/tmp/";
// One pump drains at most this much, so a child that writes without pause cannot hold a
// frame; the child's blocking pipe end makes it wait, so nothing is lost.
constexpr size_t kMaxReadsPerPump = 256;

using OS_UTILS::Contains;

// The text after `marker` up to `end` (to the end of the text when there is none).
std::string TextAfter(const std::string& text, const std::string& marker, char end)
{
    // Callers call this only after Contains(text, marker) is true, so find succeeds. For example,
    // "x Failure [BAD] y" with marker "Failure [" and end ']' gives "BAD".
    size_t begin = text.find(marker) + marker.size();
    size_t stop = text.find(end, begin);
    return text.substr(begin, stop == std::string::npos ? std::string::npos : stop - begin);
}

// A negative code is read as death by a signal: -1 gives "ended by a signal", 3 gives "exit status
// 3".
std::string ExitDescription(int exitCode)
{
    return exitCode < 0 ? "ended by a signal" : "exit status " + std::to_string(exitCode);
}

}  // namespace

ADBConnection::ADBConnection(const char* adbPath)
{
    // Nothing is queued here: versionCheckDone_ is set while adbFound_ stays false, so Update
    // fails every record with the connection-failure text.
    if (!adbPath || !*adbPath) {
        versionCheckDone_ = true;
        return;
    }
    adbPath_ = adbPath;
    // The check is the first record and has a null owner. While it is pending the front is the
    // check itself, so it runs, and every later record is judged only after its verdict has set
    // adbFound_.
    Enqueue(nullptr, {"version"}, "",
            [this](OpStatus status, std::string output) { OnVersionOutput(status, output); });
}

// Queued records go without their completions; a running child is not signalled (its
// stream's destruction leaves it without pipes and it ends on its own).
ADBConnection::~ADBConnection() = default;

void ADBConnection::SetMessageLogger(IMessageLogger* logger)
{
    logger_ = logger;
}

void ADBConnection::OnVersionOutput(OpStatus status, const std::string& output)
{
    // adb counts as found only when the child succeeded and printed the banner.
    adbFound_ = status == OpSuccess && Contains(output, kVersionBanner);
    // PumpRunning completes with exactly kOutputTooLargeText when the cap was passed, so this
    // tells that case apart from other failures.
    versionOutputTooLarge_ = status != OpSuccess && output == kOutputTooLargeText;
    versionCheckDone_ = true;
}

void ADBConnection::Enqueue(Owner owner, std::vector<std::string> arguments,
                            const std::string& input, Completion completion)
{
    // lock_ is recursive, so a completion that runs under Update's lock can queue more commands.
    CScopedLock guard(lock_);
    CommandRecord record;
    record.owner = owner;
    record.arguments = std::move(arguments);
    // The bytes are kept as a vector; PumpRunning writes them to the child's stdin.
    record.input.assign(input.begin(), input.end());
    record.completion = std::move(completion);
    queue_.push_back(std::move(record));
}

void ADBConnection::Refuse(Owner owner, const std::string& text, Completion completion)
{
    CScopedLock guard(lock_);
    CommandRecord record;
    record.owner = owner;
    record.completion = std::move(completion);
    // A refusal record has no arguments. When it reaches the front, Update completes it with
    // OpFailure and this text, so even a refused completion is called from the pump, in queue
    // order.
    record.refusal = text;
    queue_.push_back(std::move(record));
}

bool ADBConnection::IsBusy() const
{
    CScopedLock guard(lock_);
    // The running command counts, since its record stays at the front until CompleteFront pops it;
    // refused records count too.
    return !queue_.empty();
}

// Without a logger this does nothing.
void ADBConnection::Log(const std::string& utf8, int level) const
{
    // Command output is the device's text: a long one is cut before it reaches the console.
    if (logger_) logger_->Log(Utf8::ToWideShortened(utf8, kMaxPeerTextBytes), level);
}

std::string ADBConnection::DisplayCommandLine(const CommandRecord& record) const
{
    // The adb path is put in plain double quotes while the arguments go through ShellQuote; the
    // line is only logged, never run.
    std::string line = "\"" + adbPath_ + "\"";
    for (const std::string& argument : record.arguments) line += " " + ShellQuote(argument);
    return line;
}

// Precondition: the queue is not empty and its front is the record being finished.
void ADBConnection::CompleteFront(OpStatus status, const std::string& text)
{
    // The front record leaves the queue (and its stream goes) however the completion returns.
    struct Finish {
        ADBConnection& self;
        // Clears the flag, drops the stream and pops the front. CancelCommands leaves the front
        // alone while inCompletion_ is true, and records added meanwhile go to the back, so the
        // record popped is still the one completed.
        ~Finish()
        {
            self.inCompletion_ = false;
            self.stream_.reset();
            self.queue_.pop_front();
        }
    } finish{*this};
    // A record without a completion is still popped by Finish.
    if (!queue_.front().completion) return;
    // Set before the call so that a CancelCommands made inside the completion neither resets
    // stream_ nor erases this record.
    inCompletion_ = true;
    queue_.front().completion(status, text);
}

void ADBConnection::Update(double seconds)
{
    CScopedLock guard(lock_);
    ConsoleApplication::ReapDropped();
    // The time limit runs on this clock, so it only advances through Update calls.
    runningTime_ += seconds;
    // One call can finish the running command and start the next one.
    if (stream_ && !PumpRunning()) return;
    // When PumpRunning has just finished a record, the queue was popped, so this reaches the next
    // record, which can start in the same call.
    if (queue_.empty()) return;
    const CommandRecord& front = queue_.front();
    if (!front.refusal.empty()) {
        CompleteFront(OpFailure, front.refusal);
    } else if (versionCheckDone_ && !adbFound_) {
        CompleteFront(OpFailure, Utf8Text(g_strOrv.adm.adb_conn_fail));
    } else {
        StartFront();  // a record that fails to start is completed at once
    }
}

void ADBConnection::StartFront()
{
    CommandRecord& front = queue_.front();
    // Each command's output starts empty; output_ holds the running child's output only.
    output_.clear();
    Log(DisplayCommandLine(front), MessageLevel::kPlain);
    stream_ = CreateAsyncStream();
    std::vector<std::string> argv;
    argv.reserve(front.arguments.size() + 1);
    argv.push_back(adbPath_);
    argv.insert(argv.end(), front.arguments.begin(), front.arguments.end());
    // Enqueue leaves environment empty, so this path passes an empty map.
    int result = stream_->Start(argv, front.environment);
    if (result == IAsyncStream::kStarted) {
        // Started at runningTime_ 12.5, the child is killed by the first pump at which
        // runningTime_ is 192.5 or more.
        frontStartedAt_ = runningTime_;
        return;
    }
    // A failed start is completed at once; Finish drops the stream and pops the record, and the
    // next record waits for the next Update.
    CompleteFront(OpFailure, result == IAsyncStream::kPipeFailed
                                 ? Utf8Text(g_strOrv.adm.overlapped_pipe_fail)
                                 : Utf8Text(g_strOrv.adm.pipe_event_fail));
}

bool ADBConnection::PumpRunning()
{
    // Drain everything available: output left in the pipe would otherwise wait a frame per
    // chunk, or be lost when the child ends.
    int got = -1;
    // got keeps the last read's result; the loop stops at the first read that returns zero or
    // less, or after 256 reads.
    for (size_t i = 0; i < kMaxReadsPerPump; ++i) {
        got = stream_->Read(output_);
        if (got <= 0) break;
    }
    if (got != 0 && !queue_.empty() && !queue_.front().input.empty())
        stream_->Write(queue_.front().input);
    // Checked after the drain, so the output may pass 64 MiB by one pump's reads before the child
    // is killed. Swapping with an empty vector frees the memory, which clear would keep.
    if (output_.size() > kMaxCommandOutputBytes && !queue_.empty()) {
        stream_->Kill();
        std::vector<char>().swap(output_);
        Log(DisplayCommandLine(queue_.front()) + ": " + kOutputTooLargeText, MessageLevel::kError);
        CompleteFront(OpFailure, kOutputTooLargeText);
        return true;
    }
    if (stream_->IsOpen()) {
        if (queue_.empty() || runningTime_ - frontStartedAt_ < kCommandTimeLimitSeconds)
            return false;
        // A child that never ends would hold every later command for ever.
        stream_->Kill();
        std::string text = Utf8Text(g_strOrv.adm.timeout);
        Log(DisplayCommandLine(queue_.front()) + ": " + text, MessageLevel::kError);
        CompleteFront(OpFailure, text);
        return true;
    }
    // A closed stream with nothing queued has no completion to call; the stream is only dropped.
    if (queue_.empty()) {
        stream_.reset();
        return true;
    }
    // A last read picks up what the child wrote between the drain and its end.
    stream_->Read(output_);
    std::string output(output_.begin(), output_.end());
    int code = stream_->GetExitCode();
    // While a root hold lasts, any exit code counts as success and the output is logged as
    // progress.
    bool success = code == 0 || holdActive_;
    if (success) {
        Log(output, MessageLevel::kProgress);
    } else if (!output.empty()) {
        Log(output, MessageLevel::kError);
    } else {
        // A failure that printed nothing still says which command failed and how.
        Log(DisplayCommandLine(queue_.front()) + ": " + ExitDescription(code),
            MessageLevel::kError);
    }
    // The raw output goes on; the verdict wrappers of the operations judge it.
    CompleteFront(success ? OpSuccess : OpFailure, output);
    return true;
}

void ADBConnection::CancelCommands(Owner owner)
{
    CScopedLock guard(lock_);
    // The lock is recursive, so a nested cancel of the same owner on this thread finds the owner
    // already in the set and returns at once.
    if (!cancellingOwners_.insert(owner).second) return;
    bool frontIsOwners = !queue_.empty() && queue_.front().owner == owner;
    // Inside a completion the stream is left alone: Finish resets it and pops the front
    // afterwards.
    if (stream_ && frontIsOwners && !inCompletion_) stream_.reset();
    for (auto it = queue_.begin(); it != queue_.end();) {
        // Erasing the record whose completion is running would make Finish's pop_front remove
        // another record.
        bool runningCompletion = inCompletion_ && it == queue_.begin();
        if (it->owner == owner && !runningCompletion)
            it = queue_.erase(it);
        else
            ++it;
    }
    cancellingOwners_.erase(owner);
}

bool ADBConnection::Root(Owner owner, const std::string& serial)
{
    CScopedLock guard(lock_);
    // While a hold lasts the caller only waits for it and looks again: nothing to queue.
    if (holdActive_) return true;
    // Each serial is rooted once: a serial already in the list returns false and queues nothing,
    // until EndHold removes it.
    for (const std::string& rooted : rootedSerials_)
        if (rooted == serial) return false;
    if (!IsValidSerial(serial)) return false;
    // The hold starts when the root command is queued, not when it runs.
    holdActive_ = true;
    rootedSerials_.push_back(serial);
    // No completion is given: the outcome only reaches the log, and it counts as success while the
    // hold lasts.
    Enqueue(owner, {"-s", serial, "root"}, "", nullptr);
    return true;
}

bool ADBConnection::UpdateHold(double seconds)
{
    // True while the hold lasts. With frames of 0.016 s, the 10 s hold ends after about 625 calls
    // and resets holdTime_ for the next hold.
    if (!holdActive_) return false;
    holdTime_ += seconds;
    if (holdTime_ >= kRootHoldSeconds) {
        holdActive_ = false;
        holdTime_ = 0;
    }
    return holdActive_;
}

void ADBConnection::EndHold()
{
    if (!holdActive_) return;
    // Forgets the serial rooted last, so a later Root for it queues the command again.
    if (!rootedSerials_.empty()) rootedSerials_.pop_back();
    holdActive_ = false;
    holdTime_ = 0;
}

void ADBConnection::SetUseSu(const std::string& serial, bool useSu)
{
    // operator[] creates the entry with the defaults (su on, quoting on) and then sets this one
    // field.
    shellSettings_[serial].useSu = useSu;
}

void ADBConnection::SetSuQuotingMode(const std::string& serial, bool quoting)
{
    shellSettings_[serial].quoting = quoting;
}

ADBConnection::ShellSettings ADBConnection::SettingsOf(const std::string& serial) const
{
    auto it = shellSettings_.find(serial);
    // A serial never set gets the defaults, su on and quoting on.
    return it == shellSettings_.end() ? ShellSettings{} : it->second;
}

bool ADBConnection::GetUseSu(const std::string& serial) const
{
    return SettingsOf(serial).useSu;
}

bool ADBConnection::GetSuQuotingMode(const std::string& serial) const
{
    return SettingsOf(serial).quoting;
}

std::vector<std::string> ADBConnection::BuildShellCommand(const std::string& serial,
                                                          const std::string& command) const
{
    ShellSettings settings = SettingsOf(serial);
    // The text is one adb argument that the device's shell reads; "su -c" with quoting hands
    // su the whole command as one word, without quoting su gets its words.
    std::string text = command;
    // With quoting, the whole command becomes one quoted word after -c. Without it, as in "su -c
    // id", the device's shell splits the words.
    if (settings.useSu) text = "su -c " + (settings.quoting ? ShellQuote(command) : command);
    return {"-s", serial, "shell", text};
}

bool ADBConnection::CheckSerial(Owner owner, const std::string& serial,
                                const Completion& completion)
{
    // An invalid serial is refused through the queue: the completion runs on a later Update, not
    // during this call.
    if (IsValidSerial(serial)) return true;
    Refuse(owner, kInvalidSerialText, completion);
    return false;
}

void ADBConnection::EnqueueShell(Owner owner, const std::string& serial, const std::string& command,
                                 Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    Enqueue(owner, BuildShellCommand(serial, command), "", std::move(completion));
}

// ---- operations ----

void ADBConnection::ListDevices(Owner owner, DeviceListCompletion completion)
{
    Enqueue(owner, {"devices"}, "",
            [completion = std::move(completion)](OpStatus status, std::string output) {
                ParseDeviceList(status, output, completion);
            });
}

void ADBConnection::Shell(Owner owner, const std::string& serial, const std::string& command,
                          Completion completion)
{
    EnqueueShell(owner, serial, command, std::move(completion));
}

void ADBConnection::ReadDeviceFile(Owner owner, const std::string& serial, const std::string& file,
                                   Completion completion)
{
    // The file name is quoted so that a name with blanks reaches cat as one word.
    EnqueueShell(owner, serial, "cat " + ShellQuote(file), std::move(completion));
}

void ADBConnection::WriteDeviceFile(Owner owner, const std::string& serial, const std::string& file,
                                    const std::string& value, Completion completion)
{
    EnqueueShell(owner, serial,
                 "OUT_FILE=" + ShellQuote(file) + " " + Companion::kSuperEcho + " echo " +
                     ShellQuote(value),
                 std::move(completion));
}

void ADBConnection::Push(Owner owner, const std::string& serial, const std::string& hostFile,
                         const std::string& devicePath, Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    // push does not go through su. Its arguments are separate argv entries, not shell text, so
    // they are not quoted.
    Enqueue(owner, {"-s", serial, "push", hostFile, devicePath}, "",
            [completion = std::move(completion)](OpStatus status, std::string output) {
                OnPushOutput(status, output, completion);
            });
}

void ADBConnection::ForwardPort(Owner owner, const std::string& serial, unsigned localPort,
                                unsigned portLimit, unsigned remotePort, Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    Enqueue(owner,
            {"-s", serial, "forward", "tcp:" + std::to_string(localPort),
             "tcp:" + std::to_string(remotePort)},
            "", [=](OpStatus status, std::string output) {
                // The lambda holds its own copies of owner, serial, ports and completion, so a
                // retry can be queued from inside the completion.
                OnForwardOutput(status, output, owner, serial, localPort, portLimit, remotePort,
                                completion);
            });
}

void ADBConnection::ForwardJdwp(Owner owner, const std::string& serial, const std::string& pid,
                                Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    // Refuse returns void, so the refusal can be returned directly.
    if (!IsValidPid(pid)) return Refuse(owner, kInvalidPidText, std::move(completion));
    Enqueue(owner,
            {"-s", serial, "forward", "tcp:" + std::to_string(kJdwpLocalPort), "jdwp:" + pid}, "",
            std::move(completion));
}

void ADBConnection::Uninstall(Owner owner, const std::string& serial, const std::string& package,
                              Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    if (!IsValidPackageName(package))
        return Refuse(owner, kInvalidPackageText, std::move(completion));
    Enqueue(owner, {"-s", serial, "uninstall", package}, "", std::move(completion));
}

void ADBConnection::Install(Owner owner, const std::string& serial, const std::string& apkFile,
                            Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    Enqueue(owner, {"-s", serial, "install", apkFile}, "",
            [completion = std::move(completion)](OpStatus status, std::string output) {
                OnInstallOutput(status, output, completion);
            });
}

void ADBConnection::Pull(Owner owner, const std::string& serial, const std::string& deviceFile,
                         const std::string& hostFile, Completion completion)
{
    if (!CheckSerial(owner, serial, completion)) return;
    // "/sdcard/x/log.txt" gives the name "log.txt" and the temporary file
    // "/data/local/tmp/log.txt".
    size_t slash = deviceFile.rfind('/');
    std::string name = slash == std::string::npos ? deviceFile : deviceFile.substr(slash + 1);
    std::string temporary = kTempFolder + name;
    // Copied first to a folder adb may read; these two bypass the su settings.
    Enqueue(owner, {"-s", serial, "shell", "rm " + ShellQuote(temporary)}, "", nullptr);
    Enqueue(owner,
            {"-s", serial, "shell", "cp " + ShellQuote(deviceFile) + " " + ShellQuote(temporary)},
            "", nullptr);
    Enqueue(owner, {"-s", serial, "pull", temporary, hostFile}, "", std::move(completion));
}

void ADBConnection::StartActivity(Owner owner, const std::string& serial,
                                  const std::string& component, Completion completion, bool debug,
                                  const std::string& extra)
{
    // The package is checked on the unescaped component, while the success text names the
    // component as given.
    std::string plain = UnescapeComponent(component);
    if (!IsValidPackageName(PackageOfComponent(plain)))
        return Refuse(owner, kInvalidPackageText, std::move(completion));
    std::string command = std::string("am start ") + (debug ? "-D " : "") +
                          "-a android.intent.action.MAIN -n " + ShellQuote(plain);
    std::string words = ShellQuoteWords(extra);
    if (!words.empty()) command += " " + words;
    EnqueueShell(
        owner, serial, command,
        [component, completion = std::move(completion)](OpStatus status, std::string output) {
            OnStartActivityOutput(status, output, component, completion);
        });
}

void ADBConnection::ForceStop(Owner owner, const std::string& serial,
                              const std::string& componentOrPackage, Completion completion)
{
    std::string package = PackageOfComponent(UnescapeComponent(componentOrPackage));
    if (!IsValidPackageName(package))
        return Refuse(owner, kInvalidPackageText, std::move(completion));
    EnqueueShell(
        owner, serial, "am force-stop " + package,
        [package, completion = std::move(completion)](OpStatus status, std::string output) {
            OnForceStopOutput(status, output, package, completion);
        });
}

void ADBConnection::RestartAdbdUnrooted(Owner owner, const std::string& serial,
                                        Completion completion)
{
    // Both setprop commands go as one shell text, wrapped in su by the device's settings.
    EnqueueShell(owner, serial, "setprop service.adb.root 0; setprop ctl.restart adbd",
                 std::move(completion));
}

// ---- verdicts ----

void ADBConnection::ParseDeviceList(OpStatus status, const std::string& output,
                                    const DeviceListCompletion& completion)
{
    // On failure the completion gets an empty device list.
    DeviceList devices;
    if (status != OpSuccess) {
        if (completion) completion(OpFailure, output, devices);
        return;
    }
    size_t pos = 0;
    while (true) {
        size_t newline = output.find('\n', pos);
        if (newline == std::string::npos) {  // ended before a complete header line
            if (completion) completion(OpFailure, Utf8Text(g_strOrv.adm.discover_fail), devices);
            return;
        }
        bool header =
            output.substr(pos, newline - pos).find(kDeviceListHeader) != std::string::npos;
        pos = newline + 1;
        if (header) break;
    }
    std::istringstream in(output.substr(pos));
    // Each pass reads two words and discards the rest of the line. The pass that hits the end
    // reads an empty serial, which is skipped. "emulator-5554 device" gives ("emulator-5554",
    // "device").
    while (in) {
        std::string serial, state, rest;
        in >> serial >> state;
        // Lines beginning with "*" are adb's own daemon notices.
        if (!serial.empty() && serial[0] != '*') devices.emplace_back(serial, state);
        std::getline(in, rest);
    }
    if (completion) completion(OpSuccess, Utf8Text(g_strOrv.adm.discover_pass), devices);
}

void ADBConnection::OnPushOutput(OpStatus status, const std::string& output,
                                 const Completion& completion)
{
    if (!completion) return;
    // Success needs a transfer-rate text in the output and neither "cannot" nor "failed".
    if (status == OpSuccess && Contains(output, "KB/s") && !Contains(output, "cannot") &&
        !Contains(output, "failed"))
        completion(OpSuccess, Utf8Text(g_strOrv.adm.file_uploaded));
    else
        completion(OpFailure, output);
}

void ADBConnection::OnForwardOutput(OpStatus status, const std::string& output, Owner owner,
                                    const std::string& serial, unsigned localPort,
                                    unsigned portLimit, unsigned remotePort, Completion completion)
{
    if (status == OpSuccess) {
        if (completion) completion(OpSuccess, "localhost:" + std::to_string(localPort));
    } else if (!Contains(output, kCannotBind)) {
        if (completion) completion(OpFailure, output);
    } else if (localPort + 1 < portLimit) {
        ForwardPort(owner, serial, localPort + 1, portLimit, remotePort, std::move(completion));
    } else if (completion) {
        completion(OpFailure, Utf8Text(g_strOrv.adm.adb_port_forward_fail));
    }
}

void ADBConnection::OnInstallOutput(OpStatus status, const std::string& output,
                                    const Completion& completion)
{
    if (!completion) return;
    // The failure text wins even when the child succeeded: "Failure [X]" gives X.
    if (Contains(output, "Failure ["))
        completion(OpFailure, TextAfter(output, "Failure [", ']'));
    else if (status == OpSuccess && Contains(output, "Success"))
        completion(OpSuccess, Utf8Text(g_strOrv.adm.installed));
    else
        completion(OpFailure, Utf8Text(g_strOrv.adm.install_apk_fail));
}

void ADBConnection::OnStartActivityOutput(OpStatus status, const std::string& output,
                                          const std::string& component,
                                          const Completion& completion)
{
    if (!completion) return;
    // An error line wins over the status; the text from "Error: " to the end of the line is the
    // failure text.
    if (Contains(output, "Error: "))
        completion(OpFailure, TextAfter(output, "Error: ", '\n'));
    else if (status == OpSuccess && Contains(output, "Starting"))
        completion(OpSuccess, Utf8Text(g_strOrv.adm.started_app) + component + ".");
    else
        completion(OpFailure, output);
}

void ADBConnection::OnForceStopOutput(OpStatus status, const std::string& output,
                                      const std::string& package, const Completion& completion)
{
    if (!completion) return;
    // Success needs no output at all; any printed text fails the stop and is passed on.
    if (status == OpSuccess && output.empty())
        completion(OpSuccess, Utf8Text(g_strOrv.adm.stopped_app) + package + ".");
    else
        completion(OpFailure, output);
}

}  // namespace Android
