#pragma once
#include <string>

// Receiver of region marks; time in seconds on the owner's clock.
class IRegionListener {
public:
    virtual ~IRegionListener() = default;
    virtual void OnRegion(const std::string& name, bool begin, double time) = 0;
};
