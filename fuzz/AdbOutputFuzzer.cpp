// Feeds arbitrary text to everything that reads adb's output. The static verdicts and parsers
// (device list, push, install, activity start and stop, ps, cpuinfo, application list, icon file)
// get the whole input; then a device's chains (initialisation with icons, application start for
// analysis, options, port forward, server files) run against an in-process adb whose replies are
// the input's pieces: separated by NUL bytes, each piece's first byte choosing the exit status.
// Pulled files get the next piece as their content.
#include "android/ADBConnection.h"
#include "android/Device.h"
#include "android/IApplication.h"
#include "android/IDeviceEnumeration.h"
#include "android/IconFile.h"
#include "tests/support/ScriptedStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Android;

constexpr int kExitCodes[] = {0, 1, 127, 255};
constexpr int kMaxUpdates = 2000;
constexpr double kFrameSeconds = 2.0;  // crosses the chains' time limits in few updates

// The input's pieces, handed out in order; empty once they run out.
class Replies {
public:
    explicit Replies(std::string_view data) : data_(data) {}

    std::string_view Next()
    {
        if (at_ > data_.size()) return {};
        const size_t end = std::min(data_.find('\0', at_), data_.size());
        const std::string_view piece = data_.substr(at_, end - at_);
        at_ = end + 1;
        return piece;
    }

    test::ScriptedReply Answer(const std::vector<std::string>& args)
    {
        if (args == std::vector<std::string>{"version"})
            return {"Android Debug Bridge version 1.0.41\n"};
        std::string_view piece = Next();
        test::ScriptedReply reply;
        if (!piece.empty()) {
            reply.exitCode = kExitCodes[static_cast<unsigned char>(piece[0]) % 4];
            piece.remove_prefix(1);
        }
        if (args.size() >= 5 && args[2] == "pull") {
            if (FILE* file = std::fopen(args[4].c_str(), "wb")) {
                std::fwrite(piece.data(), 1, piece.size(), file);
                std::fclose(file);
            }
            reply.output = "1 file pulled\n";
            return reply;
        }
        reply.output.assign(piece);
        return reply;
    }

private:
    std::string_view data_;
    size_t at_ = 0;
};

void Ignore(OpStatus, std::string) {}

void RunParsers(const std::string& text)
{
    ADBConnection::ParseDeviceList(OpSuccess, text, [](OpStatus, std::string, DeviceList&) {});
    ADBConnection::OnPushOutput(OpSuccess, text, Ignore);
    ADBConnection::OnInstallOutput(OpSuccess, text, Ignore);
    ADBConnection::OnStartActivityOutput(OpSuccess, text, "com.a/.Main", Ignore);
    ADBConnection::OnForceStopOutput(OpSuccess, text, "com.a", Ignore);
    Device::FindPidInPs(text, "com.a");
    Device::CountCpus(text);
    IconFile icons;
    icons.Parse(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void Pump(ADBConnection& connection)
{
    for (int i = 0; i < kMaxUpdates && connection.IsBusy(); ++i) connection.Update(kFrameSeconds);
}

void RunDevice(std::string_view data)
{
    Replies replies(data);
    test::ScriptedAdb adb;
    adb.respond = [&replies](const std::vector<std::string>& args) { return replies.Answer(args); };
    auto connection = std::make_shared<ADBConnection>("adb");
    std::shared_ptr<Device> device =
        Device::Create(connection, {"emulator-5554", "device"}, 83, true, "/nonexistent/", false);
    device->Initialize(true);
    Pump(*connection);

    std::shared_ptr<IApplicationEnumeration> applications = device->GetApplications();
    const int count = applications ? applications->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<IApplication> application = applications->GetItem(i);
        application->GetLabel();
        application->GetIcon();
        if (i == 0) application->StartForAnalysis(nullptr);
    }
    Pump(*connection);
    device->InjectProcess(nullptr, "com.a/.Main", Arm64, Ignore);
    Pump(*connection);
    device->ReadVsync();
    device->ReadUsbCharging();
    device->ReadFrequencyStep();
    device->ApplyOptions();
    Pump(*connection);
    device->ForwardPort(27072, 27080, 27072);
    device->ListConnectionFiles();
    device->CheckServerLog(nullptr, Ignore);
    Pump(*connection);
    device->ParseApplicationList(std::string(data));
    device->CancelCommands();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RunParsers(std::string(text));
    RunDevice(text);
    return 0;
}
