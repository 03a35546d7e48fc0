#pragma once
// One graphics device of the host: what the update check and the usage statistics know of it.
#include <cstdint>
#include <string>

struct GraphicsDeviceInfo {
    std::string name;           // vendor word and model, e.g. "NVIDIA GeForce GTX 1050 Ti"
    std::string driverVersion;  // dotted four-part form
    std::string driverDetail;   // a second driver text, sent beside the version when known
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    int32_t reportable = 0;  // not 0: the usage statistics may name this device
};
