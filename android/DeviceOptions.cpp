// Device options written through sysfs files and "setenforce": vsync, USB charging, the CPU
// frequency step range and SELinux enforcement.
#include "Utils/StringUtils.h"
#include "android/AdmTexts.h"
#include "android/Device.h"

#include <cctype>
#include <cmath>

namespace Android {

namespace {

// Written as "1" or "0" by WriteVsync and parsed back by ReadDecimal, so values_[Vsync] holds 1 or
// 0 after a successful read or write.
constexpr const char* kVsyncFile = "/sys/module/gfx/parameters/vblank_sync";
constexpr const char* kUsbChargingFile =
    "/sys/class/power_supply/msic_charger/device/charge_enable";
// Stored when a value cannot be read at all: no root, a failed frequency read, or a failed write.
// A failed option read stores 0 instead. ReapplyOptions looks at available_, not at this value.
constexpr uint32_t kUnknownValue = ~0u;

using OS_UTILS::Contains;

// Leading white space skipped, digits up to the first other character, 0 without any.
uint32_t ReadDecimal(const std::string& text)
{
    // Example: "  1200000\n" skips the two blanks, reads 1200000 and stops at the newline. "abc"
    // gives 0.
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    uint64_t value = 0;
    // The accumulator is capped on every digit, so a long digit run cannot overflow the 64-bit
    // value. The return keeps only its low 32 bits.
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[pos] - '0'),
                                   0xFFFFFFFFFFull);
    return static_cast<uint32_t>(value);
}

std::string CpuFrequencyFile(unsigned cpu, const char* which)
{
    // Example: cpu 0 with "min" gives "/sys/devices/system/cpu/cpu0/cpufreq/scaling_min_freq".
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_" + which +
           "_freq";
}

// A completion that is non-empty but does nothing. The result handlers branch on "if
// (completion)", so passing this instead of an empty Completion sends results nowhere and keeps
// listeners from being notified.
const Completion kIgnore = [](OpStatus, std::string) {};

}  // namespace

// ---- reads ----

void Device::ReadVsyncFile(Completion completion)
{
    ReadOptionFile(Vsync, kVsyncFile, g_strOrv.adm.no_vsync_non_root, std::move(completion));
}

void Device::ReadUsbChargingFile(Completion completion)
{
    ReadOptionFile(UsbCharging, kUsbChargingFile, g_strOrv.adm.no_usb_non_root,
                   std::move(completion));
}

void Device::ReadOptionFile(DeviceOptions option, const std::string& file,
                            Config::String* nonRootText, Completion completion)
{
    // Without root nothing is read. The option becomes unknown and unavailable, and the completion
    // gets the non-root text as OpSuccess. With no completion, listeners hear nothing.
    if (!rooted_) {
        values_[option] = kUnknownValue;
        available_[option] = false;
        if (completion) completion(OpSuccess, Utf8Text(nonRootText));
        return;
    }
    // Each pending read or write raises busyCount_ and its handler lowers it. ReapplyOptions does
    // nothing while the count is not zero.
    ++busyCount_;
    // The lambda copies option and completion, so both stay valid until the reply arrives after
    // this call has returned.
    connection_->ReadDeviceFile(this, serial_, file, [=](OpStatus status, std::string output) {
        OnOptionRead(status, output, option, completion);
    });
}

void Device::OnOptionRead(OpStatus status, const std::string& output, DeviceOptions option,
                          const Completion& completion)
{
    DecrementBusy();
    auto self = Self();
    // A success status is not enough: output holding either device error text also counts as a
    // failed read.
    bool ok = status == OpSuccess && !Contains(output, "No such file or directory") &&
              !Contains(output, "Permission denied");
    if (ok) {
        values_[option] = ReadDecimal(output);
        available_[option] = true;
    } else {
        values_[option] = 0;
        available_[option] = false;
    }
    // The completion is told OpSuccess whatever ok is. Only without a completion do listeners
    // learn the value, or get the raw output as an error.
    if (completion)
        completion(OpSuccess, Utf8Text(g_strOrv.adm.device_opt_was_set));
    else if (ok)
        Notify(&IDeviceListener::OnOptionValue, self, option, static_cast<int>(values_[option]));
    else
        Notify(&IDeviceListener::OnError, self, output);
}

void Device::ReadFrequencyFiles(Completion completion)
{
    // Without root both frequency ends become unknown. The refusal goes to the completion as
    // OpSuccess, or to listeners as an error.
    if (!rooted_) {
        values_[FrequencyMin] = values_[FrequencyMax] = kUnknownValue;
        available_[FrequencyMin] = available_[FrequencyMax] = false;
        std::string text = Utf8Text(g_strOrv.adm.no_cpyfreq_non_root);
        if (completion)
            completion(OpSuccess, text);
        else
            Notify(&IDeviceListener::OnError, Self(), text);
        return;
    }
    // One increment covers both chained reads (min at stage 0, then max at stage 1). Each way out
    // of OnFrequencyRead lowers it exactly once.
    ++busyCount_;
    connection_->ReadDeviceFile(this, serial_, CpuFrequencyFile(0, "min"),
                                [=](OpStatus status, std::string output) {
                                    OnFrequencyRead(status, output, 0, completion);
                                });
}

void Device::OnFrequencyRead(OpStatus status, const std::string& output, int stage,
                             const Completion& completion)
{
    auto self = Self();
    // Any failed read, at either stage, marks both ends unknown and unavailable.
    if (status != OpSuccess || Contains(output, "No such file or directory") ||
        Contains(output, "Permission denied")) {
        DecrementBusy();
        values_[FrequencyMin] = values_[FrequencyMax] = kUnknownValue;
        available_[FrequencyMin] = available_[FrequencyMax] = false;
        std::string text = Utf8Text(g_strOrv.adm.cpu_freq_not_available);
        if (completion)
            completion(OpSuccess, text);
        else
            Notify(&IDeviceListener::OnError, self, text);
        return;
    }
    // The file holds a frequency, but values_ stores the index of the matching entry in
    // frequencies_.
    const uint32_t value = ReadDecimal(output);
    // The nearest step; equal distances pick the later step, and a value farther than the
    // whole range from every step finds none.
    int index = -1;
    if (!frequencies_.empty()) {
        // Starting one above the list's span lets any step within that span of the value qualify.
        // Example: steps {800000, 1200000, 1600000} and value 1000000 give distances 200000,
        // 200000 and 600000. Index 0 is taken, then index 1 replaces it on the tie, so the result
        // is 1.
        uint64_t best = (frequencies_.back() - frequencies_.front()) + 1;
        for (size_t i = 0; i < frequencies_.size(); ++i) {
            // Both operands are taken as doubles so a value above the step gives a positive
            // distance instead of wrapping in unsigned arithmetic.
            auto d = static_cast<uint64_t>(
                std::fabs(static_cast<double>(frequencies_[i]) - static_cast<double>(value)));
            if (d <= best) index = static_cast<int>(i);
            if (d < best) best = d;
        }
    }
    // This also happens when frequencies_ is empty, since index stays -1.
    if (index < 0) {
        DecrementBusy();
        ReportFailure(completion, Utf8Text(g_strOrv.adm.cpu_freq_bad_value));
        return;
    }
    // Stage 0 stores the min index and tells listeners at once when there is no completion. It
    // then reads the max file with stage 1 and keeps the busy count raised.
    if (stage == 0) {
        values_[FrequencyMin] = static_cast<uint32_t>(index);
        available_[FrequencyMin] = true;
        if (!completion) Notify(&IDeviceListener::OnOptionValue, self, FrequencyMin, index);
        connection_->ReadDeviceFile(
            this, serial_, CpuFrequencyFile(0, "max"),
            [=](OpStatus s, std::string o) { OnFrequencyRead(s, o, 1, completion); });
        return;
    }
    // Stage 1 ends the chain. The completion learns only that both were set, while listeners get
    // the max index.
    values_[FrequencyMax] = static_cast<uint32_t>(index);
    available_[FrequencyMax] = true;
    if (completion)
        completion(OpSuccess, Utf8Text(g_strOrv.adm.cpu_freq_min_max_set));
    else
        Notify(&IDeviceListener::OnOptionValue, self, FrequencyMax, index);
    DecrementBusy();
}

// ---- writes ----

void Device::WriteVsync(bool on, Completion completion)
{
    // The stored value matches the text written, so values_[Vsync] reads back as on or off.
    WriteOption(Vsync, kVsyncFile, on ? 1 : 0, on ? "1" : "0", std::move(completion));
}

void Device::WriteUsbCharging(bool on, Completion completion)
{
    // USB charging is written and stored as 4 when on. ApplyOptions and ReapplyOptions test it
    // only against 0.
    WriteOption(UsbCharging, kUsbChargingFile, on ? 4 : 0, on ? "4" : "0", std::move(completion));
}

void Device::WriteOption(DeviceOptions option, const std::string& file, uint32_t value,
                         const std::string& text, Completion completion)
{
    // An uninitialised device is refused before the busy count is raised, so nothing needs
    // lowering.
    if (!initialized_) return ReportFailure(completion, Utf8Text(g_strOrv.adm.device_not_inited));
    ++busyCount_;
    connection_->WriteDeviceFile(this, serial_, file, text,
                                 [=](OpStatus status, std::string output) {
                                     OnOptionWritten(status, output, option, value, completion);
                                 });
}

void Device::OnOptionWritten(OpStatus status, const std::string& output, DeviceOptions option,
                             uint32_t value, const Completion& completion)
{
    // Lowered first, so the count is right whichever branch follows.
    DecrementBusy();
    auto self = Self();
    // super_echo.sh prints nothing, or its own command line, when the write worked.
    bool ok = status == OpSuccess &&
              (output.empty() || (output.size() > 10 && Contains(output, "echo "))) &&
              !Contains(output, "No such file or directory") &&
              !Contains(output, "directory nonexistent");
    if (ok) {
        values_[option] = value;
        available_[option] = true;
        if (completion)
            completion(OpSuccess, Utf8Text(g_strOrv.adm.device_opt_set_pass));
        else
            Notify(&IDeviceListener::OnOptionValue, self, option, static_cast<int>(value));
        return;
    }
    // A failed write leaves the option unknown and unavailable. The completion then gets
    // OpFailure, unlike a failed read.
    values_[option] = kUnknownValue;
    available_[option] = false;
    if (completion)
        completion(OpFailure, Utf8Text(g_strOrv.adm.device_set_opt_fail));
    else
        Notify(&IDeviceListener::OnError, self, output);
}

Config::String* Device::FrequencyRefusal(unsigned minIndex, unsigned maxIndex) const
{
    // Checked in this order. Example with three steps: (1, 3) is out of range, (2, 1) has max
    // below min, and (0, 2) returns nullptr, meaning allowed.
    if (frequencies_.empty()) return g_strOrv.adm.set_freq_fail_not_init;
    if (minIndex >= frequencies_.size() || maxIndex >= frequencies_.size())
        return g_strOrv.adm.set_freq_fail_range;
    if (maxIndex < minIndex) return g_strOrv.adm.set_freq_fail_min_max;
    return nullptr;
}

void Device::WriteFrequencyStep(unsigned minIndex, unsigned maxIndex, Completion completion)
{
    // A refusal reaches the caller's completion too, so a chain waiting on it goes on.
    if (Config::String* refusal = FrequencyRefusal(minIndex, maxIndex))
        return ReportFailure(completion, Utf8Text(refusal));
    // One increment covers every write on every CPU. Each exit in WriteFrequency or
    // OnFrequencyWritten lowers it once.
    ++busyCount_;
    WriteFrequency("min", 0, minIndex, 0, minIndex, maxIndex, std::move(completion));
}

void Device::WriteFrequency(const std::string& which, unsigned cpu, unsigned step, int stage,
                            unsigned minIndex, unsigned maxIndex, Completion completion)
{
    // This is checked again on every step because frequencies_ can change between chained writes.
    if (step >= frequencies_.size()) {  // a later initialisation found fewer steps meanwhile
        DecrementBusy();
        return ReportFailure(completion, Utf8Text(g_strOrv.adm.set_freq_fail_range));
    }
    // The step's frequency is written as decimal text. Example: step 1 of {800000, 1200000} writes
    // "1200000".
    connection_->WriteDeviceFile(
        this, serial_, CpuFrequencyFile(cpu, which.c_str()), std::to_string(frequencies_[step]),
        [=](OpStatus status, std::string output) {
            OnFrequencyWritten(status, output, stage, cpu, minIndex, maxIndex, completion);
        });
}

// Each CPU gets min (stage 0), then max (stage 1), then min again (stage 2), so the final min is
// written after the new max whichever way the range moves. With cpuCount_ 2 that makes six writes:
// three on cpu0, then three on cpu1.
void Device::OnFrequencyWritten(OpStatus status, const std::string& output, int stage, unsigned cpu,
                                unsigned minIndex, unsigned maxIndex, const Completion& completion)
{
    // Only cpu0's results are looked at.
    if (cpu == 0) {
        if (Contains(output, "No such file or directory") ||
            Contains(output, "directory nonexistent")) {
            DecrementBusy();
            // A missing file stops the chain with the raw output and leaves the stored values
            // unchanged.
            return ReportFailure(completion, output);
        }
        if (status != OpSuccess) {
            DecrementBusy();
            values_[FrequencyMin] = values_[FrequencyMax] = kUnknownValue;
            available_[FrequencyMin] = available_[FrequencyMax] = false;
            // A failed status clears both ends. The completion gets the generic text, while
            // listeners get the device output.
            return ReportFailure(completion,
                                 completion ? Utf8Text(g_strOrv.adm.cpu_upd_freq_fail) : output);
        }
    }
    switch (stage) {
    case 0:
        WriteFrequency("max", cpu, maxIndex, 1, minIndex, maxIndex, completion);
        break;
    case 1:
        WriteFrequency("min", cpu, minIndex, 2, minIndex, maxIndex, completion);
        break;
    case 2: {
        // A negative cpuCount_ counts as 0, so with 0 or 1 CPUs the chain ends after cpu0.
        if (cpu + 1 < static_cast<unsigned>(std::max(cpuCount_, 0))) {
            WriteFrequency("min", cpu + 1, minIndex, 0, minIndex, maxIndex, completion);
            break;
        }
        DecrementBusy();
        auto self = Self();
        values_[FrequencyMin] = minIndex;
        available_[FrequencyMin] = true;
        if (completion) {
            values_[FrequencyMax] = maxIndex;
            available_[FrequencyMax] = true;
            completion(OpSuccess, Utf8Text(g_strOrv.adm.cpu_upd_freq_pass));
            break;
        }
        // Without a completion, the FrequencyMin notification runs while values_[FrequencyMax]
        // still holds the max stored before this write.
        Notify(&IDeviceListener::OnOptionValue, self, FrequencyMin, static_cast<int>(minIndex));
        values_[FrequencyMax] = maxIndex;
        available_[FrequencyMax] = true;
        Notify(&IDeviceListener::OnOptionValue, self, FrequencyMax, static_cast<int>(maxIndex));
        break;
    }
    default:
        break;
    }
}

void Device::WriteSelinuxEnforcing(bool on, Completion completion)
{
    // This skips the root check and the busy count. Its result goes straight to the completion
    // given.
    connection_->Shell(this, serial_, on ? "setenforce 1" : "setenforce 0", std::move(completion));
}

// ---- interface setters ----

void Device::SetVsync(bool on, bool notify)
{
    // When notify is true, an empty Completion makes the handlers notify listeners. When it is
    // false, kIgnore swallows every result. SetUsbCharging and SetSelinuxEnforcing follow the same
    // rule.
    WriteVsync(on, notify ? Completion() : kIgnore);
}

void Device::SetUsbCharging(bool on, bool notify)
{
    WriteUsbCharging(on, notify ? Completion() : kIgnore);
}

void Device::SetFrequencyStep(unsigned minIndex, unsigned maxIndex, bool notify)
{
    // Refusals reach the listeners whatever notify says.
    if (Config::String* refusal = FrequencyRefusal(minIndex, maxIndex)) {
        Notify(&IDeviceListener::OnError, Self(), Utf8Text(refusal));
        return;
    }
    WriteFrequencyStep(minIndex, maxIndex, notify ? Completion() : kIgnore);
}

void Device::SetSelinuxEnforcing(bool on, bool notify)
{
    WriteSelinuxEnforcing(on, notify ? Completion() : kIgnore);
}

// ---- defaults and re-applying ----

void Device::ApplyOptions()
{
    // An empty text with OpSuccess just enters stage 0.
    OnOptionsStage(OpSuccess, {}, 0);
}

void Device::OnOptionsStage(OpStatus status, const std::string& text, int stage)
{
    if (status != OpSuccess) {
        Notify(&IDeviceListener::OnError, Self(), text);
        return;
    }
    // next(n) builds a completion that re-enters this method at stage n. Each write therefore
    // finishes before the following stage starts, and a failing status ends the chain with an
    // error instead of OnOptionsApplied.
    auto next = [this](int nextStage) {
        return [this, nextStage](OpStatus s, std::string t) { OnOptionsStage(s, t, nextStage); };
    };
    switch (stage) {
    case 0:
        // An option that is not available falls through to the next stage. Example: with vsync
        // unavailable and USB charging available, stage 0 drops into stage 1, whose completion
        // resumes at stage 2.
        if (IsVsyncAvailable()) return WriteVsync(defaults_[Vsync] != 0, next(1));
        [[fallthrough]];
    case 1:
        if (IsUsbChargingAvailable()) return WriteUsbCharging(defaults_[UsbCharging] != 0, next(2));
        [[fallthrough]];
    case 2:
        if (IsFrequencyAvailable())
            return WriteFrequencyStep(defaults_[FrequencyMin], defaults_[FrequencyMax], next(3));
        [[fallthrough]];
    case 3:
        // Enforcement is only set back to on here, and only on a rooted device that was enforcing.
        // It is never switched off.
        if (selinuxEnforcing_ && rooted_) return WriteSelinuxEnforcing(true, next(4));
        [[fallthrough]];
    case 4:
        Notify(&IDeviceListener::OnOptionsApplied, Self());
        break;
    default:
        break;
    }
}

void Device::ReapplyOptions()
{
    // Reapplying is skipped while any read or write is pending. The three writes below are then
    // started without waiting on one another, and kIgnore keeps listeners quiet.
    if (!autoApply_ || busyCount_ != 0) return;
    if (available_[Vsync]) WriteVsync(values_[Vsync] != 0, kIgnore);
    if (available_[UsbCharging]) WriteUsbCharging(values_[UsbCharging] != 0, kIgnore);
    // The stored frequency values are step indices, which is what WriteFrequencyStep takes.
    if (available_[FrequencyMin])
        WriteFrequencyStep(values_[FrequencyMin], values_[FrequencyMax], kIgnore);
}

}  // namespace Android
