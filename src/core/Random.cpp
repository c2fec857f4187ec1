#include "core/Random.h"

#include "platform/Clock.h"

namespace {

constexpr int kShift = 175;
constexpr uint32_t kLowerMask = 0x0007FFFFu;
constexpr uint32_t kUpperMask = ~kLowerMask;
constexpr uint32_t kTwist = 0xE4BD75F5u;

}  // namespace

void Random::seed(uint32_t s) {
    for (int i = 0; i < kStateSize; ++i) {
        s = s * 29943829u - 1u;
        state_[i] = s;
    }
    index_ = kStateSize;
}

void Random::regenerate() {
    // In place, in order: where k + 175 wraps, the words used are already regenerated.
    for (int k = 0; k < kStateSize; ++k) {
        const uint32_t y = (state_[k] & kUpperMask) | (state_[(k + 1) % kStateSize] & kLowerMask);
        state_[k] = state_[(k + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kTwist : 0u);
    }
    index_ = 0;
}

uint32_t Random::next() {
    if (index_ >= kStateSize) regenerate();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x655E5280u;
    y ^= (y << 15) & 0xFFD58000u;
    y ^= y >> 17;
    return y;
}

Random randomState;

namespace {

// Seeds once from the clock before the entry function runs; nothing reseeds later.
struct StartupSeed {
    StartupSeed() { randomState.seed(static_cast<uint32_t>(platform::calendarTime())); }
} startupSeed;

}  // namespace
