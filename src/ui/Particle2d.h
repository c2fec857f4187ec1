#pragma once

#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector4.h"

class Random;
class ScriptVariable;

// A screen-space particle emitter. Heap-allocated and never moved: its table binds its
// fields.
struct Particle2d {
    Particle2d() = default;
    ~Particle2d();
    Particle2d(const Particle2d&) = delete;
    Particle2d& operator=(const Particle2d&) = delete;

    struct Item {
        Vector2 pos;
        Vector2 size;
        Vector2 velocity;
        Vector4 color;
        float age = 0.0f;
        float lifetime = 0.0f;
        bool alive = false;
        float jitterFactor = 0.0f;
    };

    int count = 0;
    std::vector<Item> items;
    int texture = -1;
    std::string name;
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4 colorRandom;
    Vector2 scale{0.0f, -1.0f};
    Vector2 scaleRandom;
    Vector2 scaleBias;
    Vector2 pos;
    Vector2 area{10.0f, 10.0f};
    Vector2 velocity{1.0f, 1.0f};
    Vector2 velocityRandom{1.0f, 1.0f};
    Vector2 velocityJitterAmp;
    Vector2 velocityJitterFreq;
    int number = 100;
    std::string type = "sprite";
    float ratio = 0.0f;
    float life = 100.0f;
    float lifeRandom = 100.0f;
    bool on = true;
    ScriptVariable* table = nullptr;

    // The number the particles were last built for (the default before the first frame): a
    // refused number goes back to it.
    int heldNumber = 100;

    // The most particles an emitter holds: a larger number is refused with a message and
    // the emitter keeps the particles it has.
    static constexpr int maxNumber = 1000000;

    // A mipmapped texture of the file for the "sprite" type; false with a message, the
    // previous texture kept.
    bool loadTexture(const std::string& file);
    // A new birth of one particle: twelve draws from the generator, in a fixed order.
    void respawn(Item& item, Random& random) const;
    // One frame: rebuilds the particles when `number` changed, otherwise ages, moves,
    // jitters, renews or retires each of them.
    void advance(float timeFactor, Random& random);
    // Reports the number with the reason it cannot be had and puts it back to heldNumber.
    void refuseNumber(const std::string& reason);
    // The particles as one batch of lines, sprites or plain quads.
    void emit();
    // advance with the engine's generator and time factor, then emit.
    void draw();

    // Script method load(file).
    static int load(lua_State* L);
};
