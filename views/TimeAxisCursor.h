#pragma once
// Maps times onto the charts' axis exactly like ChartTimeline::MapTime, for a walk over a
// series from its newest sample back: pauses already passed are not walked again, so a frame
// costs one step per sample plus one per pause instead of one per sample and pause. A time
// later than the one before (or NaN) starts the walk afresh.
#include "views/ChartTimeline.h"

#include <cstddef>
#include <limits>
#include <vector>

class TimeAxisCursor {
public:
    explicit TimeAxisCursor(const std::vector<PauseInterval>& pauses) : pauses_(pauses) {}

    double Map(double t)
    {
        if (!(t <= previous_)) {
            passed_ = 0;
            offset_ = 0;
        }
        previous_ = t;
        const size_t count = pauses_.size();
        while (passed_ < count && !(pauses_[count - 1 - passed_].begin < t)) {
            const PauseInterval& pause = pauses_[count - 1 - passed_];
            offset_ += pause.end - pause.begin;
            ++passed_;
        }
        if (passed_ < count && t < pauses_[count - 1 - passed_].end)
            t = pauses_[count - 1 - passed_].end;
        return t + offset_;
    }

private:
    const std::vector<PauseInterval>& pauses_;
    size_t passed_ = 0;  // pauses, newest first, that begin at or after the last time
    double offset_ = 0;  // their total length
    double previous_ = std::numeric_limits<double>::infinity();
};
