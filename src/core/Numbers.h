#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

// Conversions of a script's or a file's number to an integer type, defined for every
// value (a plain cast of NaN, an infinity or a value beyond the type's range is undefined).
// An ordinary value is truncated toward zero exactly as a cast does; NaN gives 0; a value
// beyond the range, infinities included, gives the nearest end of the range.
template <std::integral T>
constexpr T clampedInteger(double value) {
    using Limits = std::numeric_limits<T>;
    if (value != value) return 0;
    // The range's ends as doubles: the minimum (0 or a power of two) is exact; a maximum
    // that rounds up (2^63 - 1 and 2^64 - 1) rounds to a power of two the type cannot hold.
    if (value >= static_cast<double>(Limits::max())) return Limits::max();
    if (value <= static_cast<double>(Limits::min())) return Limits::min();
    return static_cast<T>(value);
}

constexpr int clampedInt(double value) { return clampedInteger<int>(value); }

// The checked form, for calls that refuse what does not fit: the truncated value, or false
// for NaN, infinities and values whose truncation is outside the int range.
constexpr bool truncatedInt(double value, int& result) {
    if (!(value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
        return false;
    result = static_cast<int>(value);
    return true;
}
