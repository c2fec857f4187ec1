#pragma once

#include <string>
#include <vector>

// One key of an animation curve.
struct AnimationKey {
    float time = 0.0f;
    float value = 0.0f;
    float inX = 0.0f;
    float inY = 0.0f;
    float outX = 0.0f;
    float outY = 0.0f;
};

// A keyframed float channel of one object ("pos.x" ... "scale.z"), grouped with the
// object's other curves of the same animation name.
struct AnimationCurve {
    enum Interpolation : int { Step = 0, Linear = 1, Bezier = 2 };

    float lastFrame = 0.0f;
    float lastBlend = 1.0f;
    int interpolation = Linear;
    std::vector<AnimationKey> keys;
    std::string channel;
    std::string name = "default";
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    float frame = 0.0f;
    float fps = 30.0f;
    float blend = 1.0f;
    bool loop = false;
    bool playing = false;
    bool changed = false;
};
