#include "app/ConnectionSlide.h"

#include <algorithm>

bool ConnectionSlide::Open()
{
    if (state_ != kClosed) return false;
    state_ = kOpening;
    return true;
}

void ConnectionSlide::Close()
{
    state_ = kClosing;
}

void ConnectionSlide::Advance(float dt, float duration)
{
    if (state_ == kOpening) {
        time_ += dt;
        if (duration <= time_) {
            state_ = kOpen;
            time_ = duration;
        }
    } else if (state_ == kClosing) {
        time_ -= dt;
        if (time_ <= 0) {
            time_ = 0;
            state_ = kClosed;
        }
    }
}

float ConnectionSlide::GetProgress(float duration) const
{
    switch (state_) {
    case kClosed:
        return 0;
    case kOpen:
        return 1;
    default:
        break;
    }
    // Without a positive duration the slide is instant: no fraction to divide out. A duration
    // shortened mid-slide leaves the time past it, so the fraction is held to [0, 1].
    if (!(duration > 0)) return state_ == kOpening ? 1.0f : 0.0f;
    const float u = std::clamp(time_ / duration, 0.0f, 1.0f);
    return u * 3 * u - u * (u + u) * u;
}
