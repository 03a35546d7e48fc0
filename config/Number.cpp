/*
 * Number stores a double exactly as written and derives from it the values the program reads. When
 * limits are set, the value is clamped to them and a non-finite value is replaced by the fallback.
 * The integer reads truncate that limited value and saturate when it is out of range. Set notifies
 * listeners only when the new value differs by ==, while SetAttributes always notifies.
 */
#include "config/Number.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Config {

void Number::Set(double value)
{
    // -0.0 == 0.0 holds, so that change is silent; NaN never equals anything, so storing NaN
    // always notifies.
    if (value == value_) return;
    value_ = value;
    ForwardValueChanged(this);
}

double Number::Limited() const
{
    if (!limits_) return value_;
    // For example, with limits [0, 100] and fallback 50: infinity gives 50, 150 gives 100 and -3
    // gives 0.
    if (!std::isfinite(value_)) return limits_->fallback;
    return std::clamp(value_, limits_->minimum, limits_->maximum);
}

int32_t Number::GetInt() const
{
    const double value = Limited();
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    constexpr double kTwo31 = 2147483648.0;
    constexpr double kTwo32 = 4294967296.0;
    // For example, -2.7 gives -2, -3e9 gives INT32_MIN and 5e9 gives INT32_MAX.
    if (t < -kTwo31) return std::numeric_limits<int32_t>::min();
    if (t < kTwo31) return static_cast<int32_t>(t);
    // For example, 4278190080.0 (0xFF000000) lies in [2^31, 2^32) and comes back as -16777216, the
    // same bit pattern, so GetColor returns 0xFF000000.
    if (t < kTwo32) return static_cast<int32_t>(static_cast<uint32_t>(t));
    return std::numeric_limits<int32_t>::max();
}

int64_t Number::GetInt64() const
{
    const double value = Limited();
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    constexpr double kTwo63 = 9223372036854775808.0;
    // -2^63 itself still converts exactly; 2^63 is the first value that saturates.
    if (t < -kTwo63) return std::numeric_limits<int64_t>::min();
    if (t < kTwo63) return static_cast<int64_t>(t);
    return std::numeric_limits<int64_t>::max();
}

double Number::GetInRange() const
{
    if (limits_) return Limited();
    // The attribute range applies only when minimum < maximum; equal bounds or a NaN bound fail
    // that test and return the raw value. Whenever limits are set, the attributes are ignored.
    if (!attributes_ || !(attributes_->minimum < attributes_->maximum)) return value_;
    if (std::isnan(value_)) return attributes_->minimum;
    return std::clamp(value_, attributes_->minimum, attributes_->maximum);
}

Number& Number::SetValue(double value)
{
    Set(value);
    return *this;
}

Number& Number::SetInt(int value)
{
    Set(static_cast<double>(value));
    return *this;
}

void Number::SetAttributes(const VarAttributes* attributes)
{
    // An existing record is overwritten in place, so a pointer from GetAttributes stays valid
    // unless null is passed.
    if (!attributes) {
        attributes_.reset();
    } else if (attributes_) {
        *attributes_ = *attributes;
    } else {
        attributes_ = std::make_unique<VarAttributes>(*attributes);
    }
    ForwardAttributesChanged(this);
}

}  // namespace Config
