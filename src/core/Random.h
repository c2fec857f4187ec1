#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Mersenne twister with the MT11213A parameters (351 words of state).
class Random {
public:
    static constexpr int kStateSize = 351;

    // Fills the state from s; the first next() then regenerates the whole state.
    void seed(uint32_t s);
    // Inline and cheap (the particle update draws one number per particle and frame): the
    // outputs of a whole state are made at once when it regenerates.
    uint32_t next() {
        if (index_ >= kStateSize) regenerate();
        return output_[index_++];
    }
    // next() * 2^-32: in [0, 1) with a resolution of 2^-32.
    double nextFloat() { return unit(next()); }
    static double unit(uint32_t number) { return number * (1.0 / 4294967296.0); }

    // The numbers made and not yet drawn, in the order next() would return them; never
    // empty. A loop that draws many reads them directly and then calls drawn(count).
    std::span<const uint32_t> ahead() {
        if (index_ >= kStateSize) regenerate();
        return {output_ + index_, static_cast<std::size_t>(kStateSize - index_)};
    }
    // Marks the first count numbers of ahead() as drawn (count at most its size).
    void drawn(std::size_t count) { index_ += static_cast<int>(count); }

private:
    // Twists the state and tempers every word of it into output_.
    void regenerate();

    uint32_t state_[kStateSize] = {};
    uint32_t output_[kStateSize] = {};
    int index_ = kStateSize;
};

// The engine's one generator, seeded from the calendar time before main runs.
extern Random randomState;
