#include "core/Random.h"

#include "platform/Clock.h"

namespace {

constexpr int kShift = 175;
constexpr uint32_t kLowerMask = 0x0007FFFFu;
constexpr uint32_t kUpperMask = ~kLowerMask;
constexpr uint32_t kTwist = 0xE4BD75F5u;

// A state word regenerated from itself, the word after it and the word kShift places on.
uint32_t twist(uint32_t word, uint32_t next, uint32_t far) {
    const uint32_t y = (word & kUpperMask) | (next & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? kTwist : 0u);
}

}  // namespace

void Random::seed(uint32_t s) {
    for (int i = 0; i < kStateSize; ++i) {
        s = s * 29943829u - 1u;
        state_[i] = s;
    }
    index_ = kStateSize;
}

void Random::regenerate() {
    // In place, in order: where k + 175 wraps, the words used are already regenerated. The
    // loop is split where the indices wrap, so that no index needs a remainder.
    constexpr int unwrapped = kStateSize - kShift;
    int k = 0;
    for (; k < unwrapped; ++k) state_[k] = twist(state_[k], state_[k + 1], state_[k + kShift]);
    for (; k < kStateSize - 1; ++k) state_[k] = twist(state_[k], state_[k + 1], state_[k - unwrapped]);
    state_[k] = twist(state_[k], state_[0], state_[k - unwrapped]);
    for (int i = 0; i < kStateSize; ++i) {
        uint32_t y = state_[i];
        y ^= y >> 11;
        y ^= (y << 7) & 0x655E5280u;
        y ^= (y << 15) & 0xFFD58000u;
        y ^= y >> 17;
        output_[i] = y;
    }
    index_ = 0;
}

Random randomState;

namespace {

// Seeds once from the clock before the entry function runs; nothing reseeds later.
struct StartupSeed {
    StartupSeed() { randomState.seed(static_cast<uint32_t>(platform::calendarTime())); }
} startupSeed;

}  // namespace
