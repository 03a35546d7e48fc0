/*
 * Collects the server's region marks into a ring trimmed to the last window_ seconds.
 */
#include "views/RegionBuffer.h"

#include "server/ServerAPI.h"

RegionBuffer::RegionBuffer(ServerAPI* server) : server_(server) {}

RegionBuffer::~RegionBuffer() = default;

void RegionBuffer::Subscribe()
{
    subscription_ = server_->AddRegionListener(this);
}

void RegionBuffer::Clear()
{
    marks_.Clear();
    subscription_.reset();
}

void RegionBuffer::OnRegion(const std::string& name, bool begin, double time)
{
    while (!marks_.Empty() && time - marks_.Front().time > window_) marks_.PopFront();
    // Marks older than the new one by more than window_ go first: for a new mark at 50, a mark at
    // 29 goes and one at 30 stays.
    marks_.PushBack(RegionMark{name, begin, time});
}
