#pragma once
// Records that the server state object hands out and its neighbours exchange.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Application id meaning "no application".
constexpr uint32_t NO_APPLICATION = 0xDEAD0A1D;

enum ConnectionState : int {
    CONNECTION_CONNECTED = 0,
    CONNECTION_DISCONNECTED = 1,
    CONNECTION_CONNECTING = 2,
};

struct ApplicationInfo {
    uint32_t id = 0;
    uint32_t pid = 0;
    std::wstring name;
    std::string category;  // UTF-8 text; for Android applications package/activity
    uint32_t categoryIndex = 0;
    // Filled only by the Android scheme (the application's icon bytes); shared on copy.
    std::shared_ptr<std::vector<unsigned char>> icon;
};

struct StateOverride {
    int32_t id = -1;
    std::wstring name;
};

struct SystemInfoEntry {
    std::wstring name;
    std::wstring value;
};

struct MetricInfo {
    std::wstring uri;
    std::wstring name;
    std::wstring group;
    std::wstring units;
    std::vector<uint32_t> metricSets;  // empty: the metric belongs to every set
    bool isPublic = false;
    bool receiving = false;
    bool thirdFlag = false;
    uint32_t value1 = 0;  // aggregation flags for the sample buffers
    uint32_t value2 = 0;  // order value of the metric list
};

// One sample of one metric as the buffers store it.
struct MetricSample {
    double min;
    double max;
    double value;
    double base;  // 0 from the server; stacked views put the series below here
    double time;  // seconds on the owner's clock
};
static_assert(sizeof(MetricSample) == 40);
