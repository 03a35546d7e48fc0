#pragma once
// The region marks (named begin and end marks of the target's run) of the last 20 seconds, which
// every chart draws as vertical lines. One for the whole program, shared by the charts.
#include "ServerAPI/IRegionListener.h"
#include "ServerAPI/Subscription.h"
#include "views/Ring.h"

#include <memory>
#include <string>

class ServerAPI;

struct RegionMark {
    std::string name;  // as the server sent it
    bool begin = false;
    double time = 0;  // seconds on ServerAPI's clock
};

class RegionBuffer : public IRegionListener {
public:
    static constexpr size_t kCapacity = 10000;

    explicit RegionBuffer(ServerAPI* server);
    ~RegionBuffer() override;
    RegionBuffer(const RegionBuffer&) = delete;
    RegionBuffer& operator=(const RegionBuffer&) = delete;

    // Starts (or renews) receiving marks.
    void Subscribe();
    // Forgets every mark and stops receiving until the next Subscribe.
    void Clear();

    void OnRegion(const std::string& name, bool begin, double time) override;

    size_t Count() const { return marks_.Count(); }
    // 0 the oldest, Count() - 1 the newest.
    const RegionMark& GetMark(size_t index) const { return marks_[index]; }

private:
    double window_ = 20.0;
    Ring<RegionMark> marks_{kCapacity};
    std::unique_ptr<Subscription> subscription_;
    ServerAPI* server_;
};
