// 2D particles without drawing: the births' random draws, the frame step and the rebuild.
#include "ui/Particle2d.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/Random.h"

#include "ScriptMessageMark.h"

namespace {

// Every field gets its own spread and base, so a draw that lands in the wrong field gives a wrong
// value. The checks below must stay in the order in which respawn draws.
TEST(Particle2d, BirthDrawsInTheirFixedOrder) {
    Particle2d e;
    e.color = Vector4(0.1f, 0.2f, 0.3f, 0.4f);
    e.colorRandom = Vector4(1, 2, 3, 4);
    e.life = 50;
    e.lifeRandom = 10;
    e.pos = Vector2(100, -100);
    e.area = Vector2(20, 30);
    e.scale = Vector2(1, 2);
    e.scaleRandom = Vector2(5, 6);
    e.scaleBias = Vector2(2, 1);
    e.velocity = Vector2(-1, 1);
    e.velocityRandom = Vector2(3, 4);

    Random used, expected;
    used.seed(1234);
    expected.seed(1234);
    Particle2d::Item p;
    e.respawn(p, used);
    // Each call takes the next number of a second generator seeded like the one respawn used.
    // Adding, dropping or moving a line that calls it shifts every later expectation.
    auto r = [&] { return static_cast<float>(expected.nextFloat()); };
    EXPECT_FLOAT_EQ(p.color.x, r() * 1 + 0.1f);
    EXPECT_FLOAT_EQ(p.color.y, r() * 2 + 0.2f);
    EXPECT_FLOAT_EQ(p.color.z, r() * 3 + 0.3f);
    EXPECT_FLOAT_EQ(p.color.w, r() * 4 + 0.4f);
    EXPECT_FLOAT_EQ(p.jitterFactor, r());
    EXPECT_FLOAT_EQ(p.lifetime, r() * 10 + 50);
    EXPECT_FLOAT_EQ(p.pos.x, r() * 20 + 100);
    EXPECT_FLOAT_EQ(p.pos.y, r() * 30 - 100);
    // The bias is an exponent on the draw: with 2, a draw of 0.5 becomes 0.25 and the width 0.25 *
    // 5 + 1 = 2.25. The height's bias of 1 leaves its draw unchanged.
    EXPECT_FLOAT_EQ(p.size.x, std::pow(r(), 2.0f) * 5 + 1);
    EXPECT_FLOAT_EQ(p.size.y, r() * 6 + 2);
    EXPECT_FLOAT_EQ(p.velocity.x, r() * 3 - 1);
    EXPECT_FLOAT_EQ(p.velocity.y, r() * 4 + 1);
    EXPECT_TRUE(p.alive);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(used.next(), expected.next());  // twelve draws, no more

    // ratio: the height follows the width; its own draw is still made.
    e.ratio = 2;
    // With no height and no random part of its own, a height of 4 can only come from the width
    // over the ratio, 8 / 2.
    e.scale = Vector2(8, 0);
    e.scaleRandom = Vector2(0, 0);
    e.respawn(p, used);
    // Steps over the second birth's draws, so that both generators stand at the same place for the
    // last comparison.
    for (int i = 0; i < 12; ++i) expected.next();
    EXPECT_FLOAT_EQ(p.size.x, 8);
    EXPECT_FLOAT_EQ(p.size.y, 4);
    EXPECT_EQ(used.next(), expected.next());
}

TEST(Particle2d, DefaultsBuildAHundredParticlesInTheirRanges) {
    Particle2d e;
    Random random;
    random.seed(7);
    e.advance(1, random);
    ASSERT_EQ(e.count, 100);
    ASSERT_EQ(e.items.size(), 100u);
    for (const Particle2d::Item& p : e.items) {
        EXPECT_GE(p.pos.x, 0);
        EXPECT_LT(p.pos.x, 10);
        EXPECT_GE(p.pos.y, 0);
        EXPECT_LT(p.pos.y, 10);
        EXPECT_GE(p.lifetime, 100);
        EXPECT_LT(p.lifetime, 200);
        EXPECT_GE(p.velocity.x, 1);
        EXPECT_LT(p.velocity.x, 2);
        EXPECT_EQ(p.age, 0);  // the building frame moves nothing
    }
}

// Without any random spread in life, velocity or place, the three particles stay alike, and the
// first can speak for all.
TEST(Particle2d, FramesMoveAgeRenewAndRetire) {
    Particle2d e;
    e.number = 3;
    e.life = 2;
    e.lifeRandom = 0;
    e.velocityRandom = Vector2(0, 0);
    e.velocity = Vector2(1, -2);
    e.area = Vector2(0, 0);
    Random random;
    random.seed(99);
    e.advance(1, random);
    e.advance(2, random);  // at 30 frames per second: twice as far and as old
    EXPECT_FLOAT_EQ(e.items[0].pos.x, 2);
    EXPECT_FLOAT_EQ(e.items[0].pos.y, -4);
    EXPECT_FLOAT_EQ(e.items[0].age, 2);
    // An age equal to the lifetime does not expire yet. The age is tested before the step adds to
    // it, so the particle goes from 2 to 3 here and is found too old only in the next frame.
    e.advance(1, random);  // age 3, past its lifetime of 2
    e.on = false;
    e.advance(1, random);  // past its life and off: dies
    for (const Particle2d::Item& p : e.items) EXPECT_FALSE(p.alive);
    e.advance(1, random);
    for (const Particle2d::Item& p : e.items) EXPECT_FALSE(p.alive);  // none reborn
    e.on = true;
    e.advance(1, random);
    for (const Particle2d::Item& p : e.items) {
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.age, 0);
    }

    // A change of number rebuilds every particle at the next frame.
    e.number = 50;
    // An age of 1.5 is still within the lifetime of 2, so the 0 found afterwards comes from the
    // rebuild and not from an ordinary rebirth.
    e.items[0].age = 1.5f;
    e.advance(1, random);
    EXPECT_EQ(e.count, 50);
    EXPECT_EQ(e.items.size(), 50u);
    for (const Particle2d::Item& p : e.items) EXPECT_EQ(p.age, 0);
    e.number = 0;
    e.advance(1, random);
    EXPECT_TRUE(e.items.empty());
    e.number = -4;
    e.advance(1, random);
    EXPECT_TRUE(e.items.empty());
}

// A number no emitter can hold is refused with a message; the particles stay as they were.
TEST(Particle2d, NumbersBeyondTheCeilingAreRefusedAndTheParticlesStay) {
    Particle2d e;
    Random random;
    random.seed(3);
    e.advance(1, random);
    ASSERT_EQ(e.items.size(), 100u);
    const Vector2 first = e.items[0].pos;
    ScriptMessageMark messages;
    for (int number : {INT_MAX, Particle2d::maxNumber + 1}) {
        SCOPED_TRACE(number);
        messages.mark();
        e.number = number;
        // A step of 0 moves nothing, so a changed position would mean that the particles were
        // drawn anew.
        e.advance(0, random);
        EXPECT_EQ(messages.since(), std::vector<std::string>{"Particle2d error: number " + std::to_string(number) +
                                                             " is more than an emitter holds (at most 1000000)"});
        EXPECT_EQ(e.number, 100);
        EXPECT_EQ(e.count, 100);
        ASSERT_EQ(e.items.size(), 100u);
        EXPECT_EQ(e.items[0].pos, first);
    }
}

TEST(Particle2d, JitterFrequencyDecidesWhoseVelocityChanges) {
    for (float freq : {0.0f, 1.0f}) {
        Particle2d e;
        e.number = 20;
        e.velocityRandom = Vector2(0, 0);
        e.velocityJitterFreq = Vector2(freq, freq);
        e.velocityJitterAmp = Vector2(4, 4);
        Random random;
        random.seed(5);
        e.advance(1, random);
        // The first call only builds the particles; jitter can show from this second one on.
        e.advance(1, random);
        int changed = 0;
        // Without a random part every velocity starts at exactly 1, so any other value is the work
        // of jitter.
        for (const Particle2d::Item& p : e.items) changed += p.velocity.x != 1 ? 1 : 0;
        EXPECT_EQ(changed, freq == 0 ? 0 : 20) << freq;
    }
}

}  // namespace
