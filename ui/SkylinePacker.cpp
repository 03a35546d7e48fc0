/*
 * Packs boxes bottom-left into a region described by a skyline: segments_ runs left to right
 * without gaps, and each segment holds the height already used over its span. Extend widens the
 * region with a new segment at height 0 and raises the vertical capacity. Allocate picks the
 * lowest place and raises the segments under the box.
 */
#include "ui/SkylinePacker.h"

#include <algorithm>
#include <limits>

namespace UI {

void SkylinePacker::Reset()
{
    segments_.clear();
    capacity_ = 0;
}

void SkylinePacker::Extend(uint32_t width, uint32_t height)
{
    const uint32_t x = segments_.empty() ? 0 : segments_.back().x + segments_.back().width;
    segments_.push_back({x, 0, width});
    capacity_ += height;
}

std::optional<SkylinePacker::Position> SkylinePacker::Allocate(uint32_t width, uint32_t height)
{
    // An empty box takes no room; the skyline stays as it is.
    if (width == 0 || height == 0) return Position{0, 0};
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    uint32_t bestY = std::numeric_limits<uint32_t>::max();
    size_t best = kNone, bestEnd = kNone;
    for (size_t s = 0; s < segments_.size();) {
        // A start that is no lower than the best place found cannot improve on it.
        if (segments_[s].y >= bestY) {
            ++s;
            continue;
        }
        uint64_t covered = 0;
        uint32_t top = 0;
        size_t e = s, highest = s;
        for (; e < segments_.size(); ++e) {
            if (segments_[e].y >= top) {
                top = segments_[e].y;
                highest = e;
            }
            covered += segments_[e].width;
            if (covered >= width) break;
        }
        // Later starts cover even less width, so the search ends here.
        if (e == segments_.size()) break;  // the skyline ends before the box fits
        if (top < bestY) {
            bestY = top;
            best = s;
            bestEnd = e;
        }
        // No start before the highest segment walked can lie lower than it.
        s = highest + 1;
    }
    // E.g. with capacity 64 and bestY 50, height 14 is refused because 64 >= 64, but height 13
    // fits.
    if (best == kNone || uint64_t(bestY) + height >= capacity_) return std::nullopt;

    Segment& s = segments_[best];
    Segment& e = segments_[bestEnd];
    const Position place{s.x, bestY};
    const uint32_t right = s.x + width;
    const uint32_t top = bestY + height;
    // The box ends exactly where bestEnd ends, so the segments it covers become one raised
    // segment.
    if (right == e.x + e.width) {
        s = {s.x, top, width};
        segments_.erase(segments_.begin() + best + 1, segments_.begin() + bestEnd + 1);
    } else if (best == bestEnd) {
        const Segment rest{right, s.y, s.width - width};
        s = {s.x, top, width};
        segments_.insert(segments_.begin() + best + 1, rest);
    } else {
        // Otherwise the last covered segment loses its left part; e.g. segments [0,10) and [10,20)
        // with a box 15 wide leave [15,20). Neighbours of equal height are never merged.
        e.width -= right - e.x;
        e.x = right;
        s = {s.x, top, width};
        segments_.erase(segments_.begin() + best + 1, segments_.begin() + bestEnd);
    }
    return place;
}

}  // namespace UI
