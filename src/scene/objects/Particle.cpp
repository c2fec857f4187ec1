#include "scene/objects/Particle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "core/Random.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"

namespace {

double r() { return randomState.nextFloat(); }

float spread(double rand, float random, float base) { return static_cast<float>(rand * random + base); }

// Four floats side by side in one register, worked on together, and a mask of four lanes
// (all ones or zero).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));

// The largest float not above a value that is 0 or in float's normal range: the value with
// the 29 mantissa bits that a float lacks cleared, which converts exactly. For any float f,
// f > floatBelow(v) exactly when f > v, so a comparison with v can be made in floats.
float floatBelow(double value) {
    constexpr uint64_t floatMantissa = ~((uint64_t{1} << 29) - 1);
    return static_cast<float>(std::bit_cast<double>(std::bit_cast<uint64_t>(value) & floatMantissa));
}

// An item's position, velocity and colour lie side by side: the update loads and stores
// the position and the velocity as four lanes each, the fourth lane running into the next
// field.
static_assert(std::is_standard_layout_v<Particle::Item>);
static_assert(offsetof(Particle::Item, velocity) == offsetof(Particle::Item, pos) + 3 * sizeof(float));
static_assert(offsetof(Particle::Item, color) == offsetof(Particle::Item, velocity) + 3 * sizeof(float));

Lanes loadLanes(const Particle::Item& item, size_t offset) {
    Lanes lanes;
    std::memcpy(&lanes, reinterpret_cast<const char*>(&item) + offset, sizeof lanes);
    return lanes;
}

void storeLanes(Particle::Item& item, size_t offset, const Lanes& lanes) {
    std::memcpy(reinterpret_cast<char*>(&item) + offset, &lanes, sizeof lanes);
}

}  // namespace

void Particle::refuseNumber(const std::string& reason) {
    ScriptMessages::instance().add("Particle error: number " + floatToString(number) + " " + reason);
    number = heldNumber;
}

void Particle::respawn(Item& item) const {
    item.alive = true;
    item.age = 0.0f;
    item.lifetime = spread(r(), lifeRandom, life);
    item.phase = static_cast<float>(r());
    item.color.x = spread(r(), colorRandom.x, color.x);
    item.color.y = spread(r(), colorRandom.y, color.y);
    item.color.z = spread(r(), colorRandom.z, color.z);
    item.color.w = spread(r(), colorRandom.w, color.w);
    item.pos.x = static_cast<float>(r() * area.x + pos.x - area.x * 0.5f);
    item.pos.y = static_cast<float>(r() * area.y + pos.y - area.y * 0.5f);
    item.pos.z = static_cast<float>(r() * area.z + pos.z - area.z * 0.5f);
    item.velocity.x = spread(r(), velocityRandom.x, velocity.x);
    item.velocity.y = spread(r(), velocityRandom.y, velocity.y);
    item.velocity.z = spread(r(), velocityRandom.z, velocity.z);
    item.size.x = static_cast<float>(std::pow(r(), scaleBias.x) * scaleRandom.x + scale.x);
    item.size.y = static_cast<float>(std::pow(r(), scaleBias.y) * scaleRandom.y + scale.y);
    item.size.z = static_cast<float>(std::pow(r(), scaleBias.z) * scaleRandom.z + scale.z);
    if (ratio != 0.0f) item.size.y = item.size.x / ratio;
}

void Particle::advance(float t) {
    // Compared before any conversion: NaN and numbers beyond the int range have no int value.
    if (!(number <= static_cast<float>(maxNumber))) {
        refuseNumber("is more than an emitter holds (at most " + intToString(maxNumber) + ")");
    }
    int n = number < 0.0f ? -1 : static_cast<int>(number);
    const int k = static_cast<int>(count);
    if (n != k) {
        if (n < 0) {
            number = 0.0f;
            n = 0;
        }
        if (n > k) {
            std::vector<Item> pool;
            try {
                pool.resize(static_cast<size_t>(n));
            } catch (const std::bad_alloc&) {
                refuseNumber("needs more memory than there is");
                return;
            }
            std::copy_n(items.begin(), std::max(k, 0), pool.begin());
            for (int i = k; i < n; ++i) respawn(pool[static_cast<size_t>(i)]);
            items = std::move(pool);
        }
        count = number;
        heldNumber = number;
        return;
    }
    // The three axes are worked on side by side in one register, without branches: whether
    // an axis jitters is random for every particle, so a branch would be mispredicted half
    // the time. The kick is kept negated, and subtracted: where an axis does not jitter it
    // is +0, and v - (+0) is v for every v, -0 included, so lanes that do not jitter (and
    // the fourth, which holds the colour's red) keep their exact values.
    const Lanes negatedAmp{-velocityJitterAmp.x, -velocityJitterAmp.y, -velocityJitterAmp.z, 0.0f};
    const Lanes freq{velocityJitterFreq.x, velocityJitterFreq.y, velocityJitterFreq.z, 0.0f};
    Item* const pool = items.data();
    // The generator's numbers are read straight from its block, with the place kept here
    // rather than in the generator, and handed back before anything else draws.
    std::span<const uint32_t> ahead = randomState.ahead();
    size_t drawn = 0;
    for (int i = 0; i < n; ++i) {
        Item& p = pool[i];
        if (p.lifetime < p.age) {
            randomState.drawn(drawn);
            if (on)
                respawn(p);
            else
                p.alive = false;
            ahead = randomState.ahead();
            drawn = 0;
            continue;
        }
        p.age += t;
        if (drawn == ahead.size()) {
            randomState.drawn(drawn);
            ahead = randomState.ahead();
            drawn = 0;
        }
        const double rand = Random::unit(ahead[drawn++]);
        const float threshold = floatBelow(p.phase * rand);
        const float jitter = static_cast<float>(rand - 0.5);
        // freq > phase x r per axis: all ones where the axis jitters, zero where not (and in
        // the fourth lane, as the threshold is never below 0).
        const LaneMask jitters = freq > threshold;
        const Lanes negatedKick = std::bit_cast<Lanes>(std::bit_cast<LaneMask>(negatedAmp * jitter) & jitters);
        const Lanes velocity = loadLanes(p, offsetof(Item, velocity)) - negatedKick;
        const Lanes pos = loadLanes(p, offsetof(Item, pos)) + velocity * t;
        // The position first: its fourth lane is not the velocity's x, which the velocity's
        // store then writes.
        storeLanes(p, offsetof(Item, pos), pos);
        storeLanes(p, offsetof(Item, velocity), velocity);
    }
    randomState.drawn(drawn);
}
