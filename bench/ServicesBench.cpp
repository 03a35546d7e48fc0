// What the online services cost the main thread per frame: pumping the request queue (idle, and
// with a download in flight), reading an update document, and the cached internal-network test.
#include "Utils/UniqueFd.h"
#include "services/DefaultHttpRequest.h"
#include "services/InternalNetwork.h"
#include "services/VexaUpdateXML.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The driver map carries the same vendor id, device id and os type that the driver-check benchmark
// passes to its reader; the plain benchmark passes none.
const char* const kDocument =
    "<?xml version=\"1.0\"?>\n<vexa_update>\n"
    "  <latest_version major=\"20\" minor=\"2\" build=\"1590000000\"\n"
    "    location=\"https://update.vexa.invalid/download/vexa-20.2\"/>\n"
    "  <dev_driver_map os_type=\"linux\" latest_driver=\"10.18.14.5074\" vendor_id=\"10de\"\n"
    "    url=\"https://drivers.vexa.invalid/\"><device_id>1234</device_id></dev_driver_map>\n"
    "</vexa_update>\n";

// A loopback peer that accepts connections into its backlog and never answers.
class SilentPeer {
public:
    SilentPeer()
    {
        // Zeroed, so the port is 0 and bind lets the kernel choose a free one, which getsockname
        // then reads back into address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
        // The kernel completes connections into this backlog even though nothing ever calls
        // accept, so a client connects and then waits for a reply that never comes.
        listen(fd_.Get(), 4);
        port_ = ntohs(address.sin_port);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    UniqueFd fd_{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    int port_ = 0;
};

void BM_ProcessQueueIdle(benchmark::State& state)
{
    DefaultHttpRequest request("/nonexistent/environment");
    for (auto _ : state) request.ProcessQueue();
}
BENCHMARK(BM_ProcessQueueIdle);

void BM_ProcessQueueWithDownloadInFlight(benchmark::State& state)
{
    SilentPeer peer;
    DefaultHttpRequest request("/nonexistent/environment");
    request.AddRequest(peer.Url());
    // This first call starts the download, so the timed loop pumps a queue with one request in
    // flight; the check after the loop skips the result if the download ended meanwhile.
    request.ProcessQueue();
    for (auto _ : state) request.ProcessQueue();
    if (!request.IsBusy()) state.SkipWithError("the download ended");
}
BENCHMARK(BM_ProcessQueueWithDownloadInFlight);

// How long the owner waits when it destroys the object during a download.
void BM_DestroyWithDownloadInFlight(benchmark::State& state)
{
    SilentPeer peer;
    for (auto _ : state) {
        state.PauseTiming();
        auto request = std::make_unique<DefaultHttpRequest>("/nonexistent/environment");
        request->AddRequest(peer.Url());
        request->ProcessQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // connected and waiting
        state.ResumeTiming();
        // Only this destruction is timed, with a connected, unanswered download; the setup and the
        // wait above run while timing is paused.
        request.reset();
    }
}
BENCHMARK(BM_DestroyWithDownloadInFlight)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_ReadUpdateDocument(benchmark::State& state)
{
    const std::string document = kDocument;
    for (auto _ : state) {
        // Built inside the loop, so each measured pass includes constructing a reader with no
        // device ids and an empty os type, as well as parsing.
        VexaUpdateXML reader({}, "");
        benchmark::DoNotOptimize(reader.Parse(document));
    }
    // Iterations times the document's byte length, so the library can report parse throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
BENCHMARK(BM_ReadUpdateDocument);

void BM_ReadUpdateDocumentWithDriverCheck(benchmark::State& state)
{
    const std::string document = kDocument;
    for (auto _ : state) {
        // Vendor 0x10de goes in the low 32 bits and device 0x1234 in the high ones, giving
        // 0x00001234000010de, the pair the document names.
        VexaUpdateXML reader({(uint64_t(0x1234) << 32) | 0x10de}, "linux");
        benchmark::DoNotOptimize(reader.Parse(document));
    }
}
BENCHMARK(BM_ReadUpdateDocumentWithDriverCheck);

// Fills the cache without asking this machine's resolver.
class OneAddress final : public INetworkHostInfo {
public:
    std::string GetHostName(const std::string&) const override { return "host.example"; }
    std::vector<std::string> GetLocalAddresses() const override { return {"192.0.2.7"}; }
};

void BM_InternalNetworkCached(benchmark::State& state)
{
    bool inSubnet = false;
    // Only this first call passes true and a host info object; the timed calls pass false and one
    // pattern, so they measure the lookup after this call has run.
    IsInternalNetwork("198.51.100.*;203.0.113.*", &inSubnet, true, OneAddress());
    for (auto _ : state)
        benchmark::DoNotOptimize(IsInternalNetwork("198.51.100.*", &inSubnet, false));
}
BENCHMARK(BM_InternalNetworkCached);

}  // namespace
