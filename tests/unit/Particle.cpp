// 3D particle emitters: the pool and its resizing, the respawn draws, ageing and motion,
// and the load method.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/Random.h"
#include "kinds/LevelAdd.h"
#include "scene/Level.h"
#include "scene/objects/Particle.h"
#include "script/Script.h"

#include "BoundLevel.h"
#include "ScriptMessageMark.h"

namespace {

bool sameItem(const Particle::Item& a, const Particle::Item& b) {
    return a.pos == b.pos && a.velocity == b.velocity && a.color == b.color && a.size == b.size &&
           a.phase == b.phase && a.age == b.age && a.lifetime == b.lifetime && a.alive == b.alive;
}

TEST(Particle, FirstAdvanceMakesThePoolAndResizingKeepsTheFirstParticles) {
    randomState.seed(11);
    Particle emitter;
    emitter.advance(1.0f);
    ASSERT_EQ(emitter.active(), 100);
    for (const Particle::Item& p : emitter.items) {
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.age, 0.0f);
        // The defaults: red streaks one unit long pointing down in a 10 x 10 square.
        EXPECT_EQ(p.size, Vector3(0, -1, 0));
        EXPECT_LE(std::fabs(p.pos.x), 5.0f);
        EXPECT_LE(std::fabs(p.pos.z), 5.0f);
        EXPECT_EQ(p.pos.y, 0.0f);
    }
    emitter.advance(1.0f);  // moves everything once
    const std::vector<Particle::Item> before = emitter.items;

    emitter.number = 50;
    emitter.advance(1.0f);  // only the pool changes in a resizing call
    EXPECT_EQ(emitter.active(), 50);
    emitter.number = 100;
    emitter.advance(1.0f);
    ASSERT_EQ(emitter.active(), 100);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(sameItem(emitter.items[i], before[i])) << i;
    for (int i = 50; i < 100; ++i) EXPECT_EQ(emitter.items[i].age, 0.0f) << i;  // reborn

    emitter.number = -5;
    emitter.advance(1.0f);
    EXPECT_EQ(emitter.number, 0.0f);
    EXPECT_EQ(emitter.active(), 0);
}

// A number no emitter can hold (a script's 2e9 asked for 136 GB) is refused with a
// message; the emitter keeps its particles and its number.
TEST(Particle, NumbersBeyondTheCeilingAreRefusedAndThePoolStays) {
    randomState.seed(5);
    Particle emitter;
    emitter.advance(1.0f);
    ASSERT_EQ(emitter.active(), 100);
    const Particle::Item first = emitter.items[0];
    ScriptMessageMark messages;
    const struct {
        float number;
        const char* said;
    } cases[] = {
        {2e9f, "Particle error: number 2e+09 is more than an emitter holds (at most 1000000)"},
        {1e30f, "Particle error: number 1e+30 is more than an emitter holds (at most 1000000)"},
        {INFINITY, "Particle error: number inf is more than an emitter holds (at most 1000000)"},
        {NAN, "Particle error: number nan is more than an emitter holds (at most 1000000)"},
        {Particle::maxNumber + 1.0f, "Particle error: number 1e+06 is more than an emitter holds (at most 1000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        messages.mark();
        emitter.number = c.number;
        emitter.advance(0.0f);
        EXPECT_EQ(messages.since(), std::vector<std::string>{c.said});
        EXPECT_EQ(emitter.number, 100.0f);
        EXPECT_EQ(emitter.active(), 100);
        ASSERT_EQ(emitter.items.size(), 100u);
        EXPECT_EQ(emitter.items[0].pos, first.pos);  // advanced by a time factor of 0
        EXPECT_EQ(emitter.items[0].lifetime, first.lifetime);
    }
    // Below the ceiling, and far below zero, numbers take as before.
    emitter.number = -1e30f;
    emitter.advance(0.0f);
    EXPECT_EQ(emitter.number, 0.0f);
    EXPECT_EQ(emitter.active(), 0);
}

TEST(Particle, RespawnDrawsItsFifteenNumbersInOrder) {
    Particle emitter;
    emitter.life = 0;
    emitter.lifeRandom = 1;
    emitter.color = Vector4();
    emitter.colorRandom = Vector4(1, 1, 1, 1);
    emitter.area = Vector3(1, 1, 1);
    emitter.velocity = Vector3();
    emitter.velocityRandom = Vector3(1, 1, 1);
    emitter.scale = Vector3();
    emitter.scaleRandom = Vector3(1, 1, 1);
    emitter.scaleBias = Vector3(1, 1, 1);
    randomState.seed(5);
    Particle::Item item;
    emitter.respawn(item);
    Random same;
    same.seed(5);
    std::vector<float> draws;
    for (int i = 0; i < 15; ++i) draws.push_back(static_cast<float>(same.nextFloat()));
    const float got[15] = {item.lifetime,     item.phase,        item.color.x,      item.color.y,
                           item.color.z,      item.color.w,      item.pos.x + 0.5f, item.pos.y + 0.5f,
                           item.pos.z + 0.5f, item.velocity.x,   item.velocity.y,   item.velocity.z,
                           item.size.x,       item.size.y,       item.size.z};
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(got[i], draws[i], 1e-6) << "draw " << i;
    EXPECT_EQ(randomState.next(), same.next());  // nothing more was drawn
}

TEST(Particle, RatioAndBiasShapeTheSize) {
    Particle emitter;
    emitter.ratio = 2;
    emitter.scale = Vector3(4, 0, 0);
    Particle::Item item;
    emitter.respawn(item);
    EXPECT_EQ(item.size, Vector3(4, 2, 0));
    // A bias of 0 makes the random term always the whole scaleRandom.
    emitter.ratio = 0;
    emitter.scaleRandom = Vector3(1, 2, 3);
    emitter.respawn(item);
    EXPECT_EQ(item.size, Vector3(5, 2, 3));
}

TEST(Particle, ParticlesAgeMoveAndExpireOnlyPastTheirLifetime) {
    randomState.seed(3);
    Particle emitter;
    emitter.number = 1;
    emitter.velocityRandom = Vector3();
    emitter.advance(1.0f);
    Particle::Item& p = emitter.items[0];
    p.lifetime = 2.0f;
    const Vector3 start = p.pos;
    emitter.advance(2.0f);  // age 0 -> 2, moves by velocity x t
    EXPECT_EQ(p.age, 2.0f);
    EXPECT_EQ(p.pos, start + Vector3(0, -2, 0));
    emitter.advance(1.0f);  // an age equal to the lifetime still advances
    EXPECT_EQ(p.age, 3.0f);
    emitter.on = false;
    emitter.advance(1.0f);  // past it: dies where it is
    EXPECT_FALSE(p.alive);
    EXPECT_EQ(p.pos, start + Vector3(0, -3, 0));
    emitter.on = true;
    emitter.advance(1.0f);
    EXPECT_TRUE(p.alive);
    EXPECT_EQ(p.age, 0.0f);
}

TEST(Particle, JitterNudgesTheVelocityOnlyWhereItsFrequencyAllows) {
    randomState.seed(9);
    Particle emitter;
    emitter.number = 20;
    emitter.velocity = Vector3();
    emitter.velocityRandom = Vector3();
    emitter.velocityJitterAmp = Vector3(1, 1, 1);
    emitter.velocityJitterFreq = Vector3(1, 0, 0);  // x always (phase x r < 1), y never
    emitter.advance(1.0f);
    emitter.advance(1.0f);
    int nudged = 0;
    for (const Particle::Item& p : emitter.items) {
        EXPECT_EQ(p.velocity.y, 0.0f);
        EXPECT_EQ(p.velocity.z, 0.0f);
        EXPECT_LE(std::fabs(p.velocity.x), 0.5f);
        nudged += p.velocity.x != 0.0f;
    }
    EXPECT_EQ(nudged, 20);

    // The comparison is freq > phase x r in doubles, even where phase x r lies within a
    // float's rounding step of freq: a frequency just above it jitters, the float just
    // below it does not.
    emitter.number = 1;
    emitter.advance(1.0f);
    Particle::Item& p = emitter.items[0];
    p.lifetime = 100.0f;
    Random peek = randomState;
    const double r = peek.nextFloat();
    double threshold = 0.0;
    for (p.phase = 0.3f;; p.phase = std::nextafter(p.phase, 1.0f)) {
        threshold = p.phase * r;
        if (static_cast<float>(threshold) > threshold) break;  // rounds up
    }
    const float above = static_cast<float>(threshold);
    emitter.velocityJitterFreq = Vector3(above, std::nextafter(above, 0.0f), 0);
    p.velocity = Vector3();
    emitter.advance(1.0f);
    EXPECT_NE(p.velocity.x, 0.0f);
    EXPECT_EQ(p.velocity.y, 0.0f);
}

// The update written out plainly, one draw of the generator at a time: the emitter's own
// update (which reads the generator's numbers in blocks and works the axes side by side)
// must leave exactly the same particles and the generator at the same place.
void plainAdvance(Particle& e, float t) {
    for (Particle::Item& p : e.items) {
        if (p.lifetime < p.age) {
            if (e.on)
                e.respawn(p);
            else
                p.alive = false;
            continue;
        }
        p.age += t;
        const double r = randomState.nextFloat();
        const double threshold = p.phase * r;
        const float jitter = static_cast<float>(r - 0.5);
        if (e.velocityJitterFreq.x > threshold) p.velocity.x += e.velocityJitterAmp.x * jitter;
        if (e.velocityJitterFreq.y > threshold) p.velocity.y += e.velocityJitterAmp.y * jitter;
        if (e.velocityJitterFreq.z > threshold) p.velocity.z += e.velocityJitterAmp.z * jitter;
        p.pos.x += p.velocity.x * t;
        p.pos.y += p.velocity.y * t;
        p.pos.z += p.velocity.z * t;
    }
}

TEST(Particle, UpdateMatchesThePlainOrderOfDrawsAcrossBlocksAndRebirths) {
    // 40 frames after the pool's, with some frames that let particles die; returns the
    // particles and the generator's next number.
    const auto run = [](void (*step)(Particle&, float)) {
        randomState.seed(21);
        Particle e;
        e.number = 500;  // several of the generator's blocks per frame
        e.life = 1;      // short lives: rebirths all through the frames
        e.lifeRandom = 4;
        e.velocityJitterAmp = Vector3(1, -2, 3);
        e.velocityJitterFreq = Vector3(0.5f, 0.25f, 0.75f);
        e.velocity = Vector3(-0.0f, 0, 0);  // -0 stays -0 where x never jitters
        e.velocityRandom = Vector3(-0.0f, 0, 0);
        e.advance(0.7f);
        for (int frame = 0; frame < 40; ++frame) {
            e.on = frame % 10 < 7;
            step(e, 0.7f);
        }
        return std::make_pair(e.items, randomState.next());
    };
    const auto fast = run([](Particle& e, float t) { e.advance(t); });
    const auto plain = run(plainAdvance);
    ASSERT_EQ(fast.first.size(), 500u);
    int dead = 0, negativeZero = 0;
    for (size_t i = 0; i < fast.first.size(); ++i) {
        EXPECT_TRUE(sameItem(fast.first[i], plain.first[i])) << i;
        // Bit for bit, so that a -0 that never jittered stays -0.
        EXPECT_EQ(std::signbit(fast.first[i].velocity.x), std::signbit(plain.first[i].velocity.x)) << i;
        dead += !fast.first[i].alive;
        negativeZero += std::signbit(fast.first[i].velocity.x) && fast.first[i].velocity.x == 0.0f;
    }
    EXPECT_GT(dead, 0);
    EXPECT_GT(negativeZero, 0);
    EXPECT_EQ(fast.second, plain.second);
}

TEST(Particle, LoadReportsMisuseAndMissingFiles) {
    Level* level = newBoundLevel();
    const std::unique_ptr<Level, void (*)(Level*)> dropped(level, dropLevel);
    addObject(*level, "rain", "particle");
    Particle& emitter = *level->particleMap.get("rain");
    ScriptMessageMark messages;
    const struct {
        const char* call;
        std::vector<std::string> said;
    } cases[] = {
        {"obj.rain.load('x.tga')", {"Particle2d Error: Bad arguments"}},
        {"obj.rain:load(5)", {"Particle2d error: bad arguments", "Error loading file '', "}},
        {"obj.rain.load(5, 'x.tga')", {"Particle2d error: bad arguments", "Particle2d error (internal): no name given"}},
    };
    for (const auto& c : cases) {
        messages.mark(c.call);
        EXPECT_TRUE(Script::instance().doString(c.call));
        const std::vector<std::string> said = messages.since();
        ASSERT_EQ(said.size(), c.said.size()) << c.call;
        for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(said[i].rfind(c.said[i], 0), 0u) << said[i];
    }
    messages.mark();
    EXPECT_TRUE(Script::instance().doString("obj.rain:load('missing.tga')"));
    ASSERT_EQ(messages.since().size(), 1u);
    EXPECT_EQ(messages.newest().rfind("Error loading file 'missing.tga', ", 0), 0u) << messages.newest();
    EXPECT_EQ(emitter.texture, -1);
}

}  // namespace
