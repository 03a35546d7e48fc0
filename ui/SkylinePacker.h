#pragma once
// Bottom-left skyline packing of glyph bitmaps into a page that grows.
#include <cstdint>
#include <optional>
#include <vector>

namespace UI {

class SkylinePacker {
public:
    // A span of the skyline: the lowest free height over [x, x + width).
    struct Segment {
        uint32_t x;
        uint32_t y;
        uint32_t width;
    };
    struct Position {
        uint32_t x;
        uint32_t y;
    };

    void Reset();
    // Appends a segment of the given width at height 0 and raises the capacity by height.
    void Extend(uint32_t width, uint32_t height);
    // The lowest place (leftmost on ties) for a width x height box that ends strictly below
    // the capacity; nothing when there is none. An empty box gets (0, 0) and takes no room.
    std::optional<Position> Allocate(uint32_t width, uint32_t height);

    const std::vector<Segment>& GetSegments() const { return segments_; }
    uint32_t GetCapacity() const { return capacity_; }

private:
    std::vector<Segment> segments_;
    uint32_t capacity_ = 0;
};

}  // namespace UI
