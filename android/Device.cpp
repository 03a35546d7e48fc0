/*
 * Builds devices and answers the device's simple queries: frequency lookups, routing a failure
 * either to a completion or to the listeners, and cancelling adb commands queued under the device
 * or under an owner. It also parses "ps" and /proc/cpuinfo text. A caller's completion hears of a
 * failure when one is given, and OnError does otherwise. The two static parsers work only on their
 * text argument and local variables.
 */
#include "android/Device.h"

#include "android/AdmTexts.h"
#include "android/ApplicationEnumeration.h"
#include "android/CompanionPackage.h"

#include <cctype>
#include <sstream>

namespace Android {

// The pair's first string is the serial and its second the state. The companion folder and APK
// path start from the Companion constants, not from the arguments.
Device::Device(std::shared_ptr<ADBConnection> connection,
               const std::pair<std::string, std::string>& serialAndState, int installOptions,
               bool showAllActivities, const std::string& packageFolder)
    : serial_(serialAndState.first),
      state_(serialAndState.second),
      connection_(std::move(connection)),
      showAllActivities_(showAllActivities),
      companionFolder_(Companion::kFilesFolder),
      apkPath_(Companion::kAndroidApk),
      packageFolder_(packageFolder),
      installOptions_(installOptions)
{
}

// Calls new on the private constructor because std::make_shared cannot reach it. The USAP flag is
// then set through the IDevice interface while this function still holds the only reference.
std::shared_ptr<Device> Device::Create(std::shared_ptr<ADBConnection> connection,
                                       const std::pair<std::string, std::string>& serialAndState,
                                       int installOptions, bool showAllActivities,
                                       const std::string& packageFolder, bool skipUsapCheck)
{
    std::shared_ptr<Device> device(new Device(std::move(connection), serialAndState, installOptions,
                                              showAllActivities, packageFolder));
    static_cast<IDevice&>(*device).SetSkipUsapCheck(skipUsapCheck);
    return device;
}

Device::~Device()
{
    // Drops the commands still queued with this device as owner, since their completions capture
    // this and call back into the object.
    connection_->CancelCommands(this);
}

std::shared_ptr<IApplicationEnumeration> Device::GetApplications()
{
    return std::make_shared<ApplicationEnumeration>(Self(), applications_);
}

int Device::GetFrequency(unsigned index)
{
    // An index past the end gives -1. The stored 64-bit value is cut to its low 32 bits before the
    // cast to int.
    if (index >= frequencies_.size()) return -1;
    return static_cast<int>(static_cast<uint32_t>(frequencies_[index]));
}

void Device::GetFrequencyStep(int& minIndex, int& maxIndex)
{
    // Copies the two stored step indices as they are. A value still at ~0u reads back as -1.
    minIndex = static_cast<int>(values_[FrequencyMin]);
    maxIndex = static_cast<int>(values_[FrequencyMax]);
}

void Device::ReportFailure(const Completion& completion, const std::string& text)
{
    // Only a non-empty completion hears of the failure. The listeners are told only when no
    // completion was given.
    if (completion) {
        completion(OpFailure, text);
        return;
    }
    auto self = Self();
    Notify(&IDeviceListener::OnError, self, text);
}

void Device::DecrementBusy()
{
    // Never lets the count drop below zero, however many completions call it.
    if (busyCount_ > 0) --busyCount_;
}

void Device::CancelCommands()
{
    connection_->CancelCommands(this);
}

void Device::CancelOwnerCommands(Owner owner)
{
    connection_->CancelCommands(owner);
    // Cancelling resets the busy count: 0 with auto-apply on, or 1 otherwise, which is the value a
    // new device starts with.
    busyCount_ = autoApply_ ? 0 : 1;
}

void Device::ReportConnectionLost()
{
    auto self = Self();
    // Every listener gets the disconnection text through OnError, with this device as the sender.
    Notify(&IDeviceListener::OnError, self, Utf8Text(g_strOrv.adm.device_disconn));
}

std::string Device::FindPidInPs(const std::string& text, const std::string& word)
{
    // An empty word would match everywhere, so it gives "" at once.
    if (word.empty()) return {};
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t found = 0;
    // Tries each occurrence in turn until one has whitespace or a text end on both sides. "app"
    // inside "myapp" or "com.app:svc" is passed over.
    for (size_t from = 0;; from = found + 1) {
        found = text.find(word, from);
        if (found == std::string::npos) return {};
        size_t end = found + word.size();
        bool startsWord = found == 0 || isSpace(text[found - 1]);
        bool endsWord = end == text.size() || isSpace(text[end]);
        if (startsWord && endsWord) break;
    }
    // The match must come after a line break. A match on the first line is in the header and gives
    // "".
    size_t lineBreak = text.rfind('\n', found);
    if (lineBreak == std::string::npos) return {};  // the header line of "ps"
    // Takes the text from the line's leading newline up to the end of the word, and the stream
    // skips that newline. For "\nu0_a5 1234 ... com.app", user gets "u0_a5" and pid gets "1234". A
    // line with a single token leaves pid empty.
    std::istringstream line(text.substr(lineBreak, found + word.size() - lineBreak));
    std::string user, pid;
    line >> user >> pid;
    return pid;
}

int Device::CountCpus(const std::string& cpuinfo)
{
    // True when the first non-blank character after the first colon is a digit, as in
    // "processor\t: 3".
    auto numberAfterColon = [](const std::string& line) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        size_t digit = line.find_first_not_of(" \t", colon + 1);
        return digit != std::string::npos && std::isdigit(static_cast<unsigned char>(line[digit]));
    };
    int count = 0;
    bool processor = false, core = false;
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        // An empty or all-blank line leaves first empty, so both of the block's flags reset.
        if (first.empty()) {  // an empty line ends the block
            processor = core = false;
            continue;
        }
        if (first == "processor") {
            processor = numberAfterColon(line);
        } else if (first == "core" && second == "id") {
            core = numberAfterColon(line);
            // A core id line counts only after a numbered processor line in the same block, and it
            // then clears both flags. So "processor : 0", "core id : 0", a blank line, "processor
            // : 1", "core id : 1" counts 2, while blocks without a core id line count nothing.
            if (processor && core) ++count;
            processor = core = false;
        }
    }
    return count;
}

}  // namespace Android
