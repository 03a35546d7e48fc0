#pragma once
// A ServerAPI with an attached application and a metric list, fed samples the way the protocol
// decoder feeds it (through its IClient operations). The server's acceptance of each
// subscription list is played before every message.
#include "server/ServerAPI.h"
#include "tests/support/FakeServerApp.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace test {

class MetricFeed {
public:
    MetricFeed() { api.SetServer(&server); }

    static MetricInfo Metric(const std::wstring& uri, const std::wstring& name = L"",
                             const std::wstring& units = L"", uint32_t flags = 0,
                             bool isPublic = true)
    {
        MetricInfo m;
        m.uri = uri;
        m.name = name.empty() ? uri : name;
        m.units = units;
        m.group = L"Main";
        m.isPublic = isPublic;
        m.receiving = true;
        m.value1 = flags;
        return m;
    }

    // Sends the metric list and attaches the application.
    void Attach(std::vector<MetricInfo> metrics)
    {
        ListMetrics(std::move(metrics));
        api.OnApplications({ApplicationInfo{1, 100, L"Game", "", 0, nullptr}}, {});
        api.OnCurrentApplication(1, 100, &app);
    }
    // A new metric list from the server.
    void ListMetrics(std::vector<MetricInfo> metrics)
    {
        std::map<uint32_t, std::string> sets;
        api.OnMetricList(metrics, sets);
    }
    // The server acknowledges an averaging interval of 0: the client averages from now on.
    void EnableClientAveraging()
    {
        api.SetAveragingInterval(0);
        api.OnAveragingAck();
    }

    void Send(const std::wstring& uri, const MetricSample& s) { Send({{uri, s}}); }
    void Send(const std::wstring& uri, double value, double seconds)
    {
        Send(uri, MetricSample{value, value, value, 0, seconds});
    }
    // One metric-values message; times in seconds of server time.
    void Send(const std::vector<std::pair<std::wstring, MetricSample>>& samples)
    {
        api.OnSubscribedMetrics(app.subscriptions);
        std::vector<WireMetricSample> wire;
        for (const auto& [uri, s] : samples) {
            wire.push_back(WireMetricSample{s.value, s.min, s.max,
                                            static_cast<uint64_t>(std::llround(s.time * 1e9)),
                                            IndexOf(uri)});
        }
        api.OnMetricValues(wire);
    }

    FakeServer server;
    FakeServerApp app;
    ServerAPI api{0xFFFFFFFF};

private:
    uint32_t IndexOf(const std::wstring& uri) const
    {
        uint32_t index = 0;
        while (index < app.subscriptions.size() && app.subscriptions[index] != uri) ++index;
        return index;
    }
};

}  // namespace test
