/*
 * Reads intervals from the monotonic clock, which setting the system's date does not move, and
 * dates from the calendar clock, whose local form a test can replace.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {
namespace {
LocalTimeSource localTimeSource = nullptr;

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

uint64_t tickCount() { return static_cast<uint64_t>(monotonicNs() / 1000000LL); }

int64_t highResCounter() { return monotonicNs(); }

void sleepMs(unsigned int milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the time left written back into ts, so each retry sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

std::time_t calendarTime() { return std::time(nullptr); }

std::tm localTime() {
    if (localTimeSource) return localTimeSource();
    std::time_t now = calendarTime();
    std::tm result{};
    localtime_r(&now, &result);
    return result;
}

void setLocalTimeSource(LocalTimeSource source) { localTimeSource = source; }

}  // namespace platform
