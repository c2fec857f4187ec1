#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Monotonic milliseconds; 64 bits, so no wrap-around.
uint64_t tickCount();
// Monotonic high-resolution counter in nanoseconds.
int64_t highResCounter();
void sleepMs(unsigned int milliseconds);

// Seconds since the epoch and the local broken-down time.
std::time_t calendarTime();
std::tm localTime();

// Tests replace the local time with a fixed one; nullptr restores the real clock.
using LocalTimeSource = std::tm (*)();
void setLocalTimeSource(LocalTimeSource source);

}  // namespace platform
