#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector3.h"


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

    // `changed` := whether `frame` or `blend` moved since the last detection.
    void detectChange();
    // A curve the update can evaluate: it has keys and a known interpolation.
    bool evaluable() const;
    // The channel value at `frame`; the curve must be evaluable.
    float evaluate() const;
    // Adds blend x value to the target, then, while playing, advances by the curve's fps
    // over the measured frames per second, looping after `endFrame` when `loop` is set.
    void apply(float& target, float measuredFps);
};

// The parameter in [0, 1] at which a cubic Bezier segment with the control times p0..p3
// reaches the time f.
float bezierParameter(float p0, float p1, float p2, float p3, float f);

// The float of pos, rot or scale that a channel name ("pos.x" ... "scale.z", compared
// exactly) names; null for any other name.
float* transformChannel(Vector3& pos, Vector3& rot, Vector3& scale, const std::string& channel);
