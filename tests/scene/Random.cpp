#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/Random.h"
#include "platform/Clock.h"

namespace {

// Draws 0, 1, 2, 350 (last of the first state), 351 and 700 (second regeneration).
std::vector<uint32_t> sample(uint32_t seed) {
    Random r;
    r.seed(seed);
    std::vector<uint32_t> out;
    for (int i = 0; i <= 700; ++i) {
        uint32_t v = r.next();
        if (i <= 2 || i == 350 || i == 351 || i == 700) out.push_back(v);
    }
    return out;
}

// The engine generator and the calendar time as they stood before the first test ran, so
// that tests run earlier in the same process, drawing from it, do not matter.
Random generatorAtStart;
uint32_t timeAtStart = 0;

class GeneratorAtStart : public ::testing::Environment {
public:
    void SetUp() override {
        generatorAtStart = randomState;
        timeAtStart = static_cast<uint32_t>(platform::calendarTime());
    }
};

[[maybe_unused]] ::testing::Environment* const generatorSnapshot =
    ::testing::AddGlobalTestEnvironment(new GeneratorAtStart);

}  // namespace

TEST(Random, KnownOutputs) {
    // Computed with an independent implementation of the same generator.
    EXPECT_EQ(sample(12345),
              (std::vector<uint32_t>{19032310u, 2640418188u, 2040425615u, 838851347u, 2359393520u, 3792044803u}));
    EXPECT_EQ(sample(0),
              (std::vector<uint32_t>{181098056u, 2693552888u, 1109610203u, 799722545u, 747570751u, 3586943568u}));
}

TEST(Random, SameSeedSameSequenceAndReseedRestarts) {
    Random a, b;
    a.seed(77);
    b.seed(77);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.next(), b.next());

    const uint32_t first = sample(77)[0];
    a.seed(77);  // mid-state: seeding starts over
    EXPECT_EQ(a.next(), first);
}

TEST(Random, NextFloatIsNextScaledIntoUnitRange) {
    Random a, b;
    a.seed(9);
    b.seed(9);
    for (int i = 0; i < 1000; ++i) {
        const double f = a.nextFloat();
        EXPECT_EQ(f, b.next() / 4294967296.0);
        EXPECT_TRUE(f >= 0.0 && f < 1.0);
    }
}

TEST(Random, NumbersAheadAreTheNextOnesAndDrawnMovesPastThem) {
    Random a, b;
    a.seed(31);
    b.seed(31);
    for (int i = 0; i < 300; ++i) a.next(), b.next();
    // 51 numbers are left in the block: read them, then the next block's first 100.
    std::span<const uint32_t> ahead = a.ahead();
    ASSERT_EQ(ahead.size(), 51u);
    for (uint32_t v : ahead) EXPECT_EQ(v, b.next());
    a.drawn(ahead.size());
    ahead = a.ahead();
    ASSERT_EQ(ahead.size(), static_cast<size_t>(Random::kStateSize));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ahead[i], b.next());
    a.drawn(100);
    EXPECT_EQ(a.next(), b.next());
}

TEST(Random, EngineGeneratorIsSeededFromTheClockAtStart) {
    // Seeded before main from the calendar seconds; allow for a second boundary since.
    const uint32_t drawn = generatorAtStart.next();
    bool matched = false;
    for (uint32_t back = 0; back < 5 && !matched; ++back) matched = sample(timeAtStart - back)[0] == drawn;
    EXPECT_TRUE(matched);
}
