#pragma once

#include <cstdint>

// Mersenne twister with the MT11213A parameters (351 words of state).
class Random {
public:
    static constexpr int kStateSize = 351;

    // Fills the state from s; the first next() then regenerates the whole state.
    void seed(uint32_t s);
    uint32_t next();
    // next() * 2^-32: in [0, 1) with a resolution of 2^-32.
    double nextFloat() { return next() * (1.0 / 4294967296.0); }

private:
    void regenerate();

    uint32_t state_[kStateSize] = {};
    int index_ = kStateSize;
};

// The engine's one generator, seeded from the calendar time before main runs.
extern Random randomState;
