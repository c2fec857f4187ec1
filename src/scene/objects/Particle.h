#pragma once

#include <string>
#include <vector>

#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;

// A 3D particle emitter with its pool of particles. Heap-allocated and never moved: its
// table binds its fields.
struct Particle {
    struct Item {
        Vector3 pos;
        Vector3 velocity;
        Vector4 color;
        Vector3 size;
        float phase = 0.0f;
        float age = 0.0f;
        float lifetime = 0.0f;
        bool alive = false;
    };

    float count = 0.0f;
    std::vector<Item> items;
    int texture = -1;
    unsigned int buffer = 0;
    bool bufferMade = false;
    std::string name;
    bool visible = true;
    float ratio = 0.0f;
    Vector4 color{1.0f, 0.0f, 0.0f, 1.0f};
    Vector4 colorRandom;
    Vector3 scale{0.0f, -1.0f, 0.0f};
    Vector3 scaleRandom;
    Vector3 scaleBias;
    Vector3 pos;
    Vector3 area{10.0f, 0.0f, 10.0f};
    Vector3 velocity{0.0f, -1.0f, 0.0f};
    Vector3 velocityRandom{0.0f, -1.0f, 0.0f};
    Vector3 velocityJitterAmp;
    Vector3 velocityJitterFreq;
    float thickness = 1.0f;
    float number = 100.0f;
    std::string type = "lines";
    std::string orient = "xyz";
    float life = 100.0f;
    float lifeRandom = 100.0f;
    bool on = true;
    ScriptVariable* table = nullptr;

    // The number the pool last followed (the default before the first draw): a refused
    // number goes back to it.
    float heldNumber = 100.0f;

    // The most particles an emitter holds: a larger number is refused with a message and
    // the emitter keeps the particles it has.
    static constexpr int maxNumber = 1000000;

    Particle() = default;
    // The streak buffer and the sprite texture are the renderer's to free first
    // (releaseParticleGl): the record holds only their names.
    ~Particle() = default;
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    // The update half of the scene draw (drawParticle), without GL: when number changed,
    // only the pool follows it; otherwise every particle ages, jitters and moves by the time
    // factor t, or is reborn. A number above maxNumber, or one the memory cannot hold, is put
    // back to heldNumber.
    void advance(float t);
    // New start values for one particle (15 random draws in a fixed order).
    void respawn(Item& item) const;
    // Reports the number with the reason it cannot be had and puts it back to heldNumber.
    void refuseNumber(const std::string& reason);
    // The particles drawn and advanced: count, truncated.
    int active() const { return static_cast<int>(count); }
};
