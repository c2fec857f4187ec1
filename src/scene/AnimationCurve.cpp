/*
 * Evaluates keyed curves and adds their weighted values to a channel. An update calls
 * detectChange, then evaluable, then apply, which evaluates at the present frame and afterwards
 * moves the frame on. A Bezier segment is a curve in time as well as in value, so bezierParameter
 * first finds the parameter at which its time equals the frame, and the value is taken there.
 * transformChannel turns a channel's name into the address of the float to write.
 */
#include "scene/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The real cube root with the sign kept, with the single-precision exponent 1/3.
double signedCubeRoot(double x) {
    constexpr double third = static_cast<double>(0.33333334f);
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
    // and put back.
    return x >= 0.0 ? std::pow(x, third) : -std::pow(-x, third);
}

// A root a little outside [0, 1] by rounding still belongs to the segment.
bool onSegment(double s) { return s >= -1e-4 && s <= 1.0 + 1e-4; }

}  // namespace

void AnimationCurve::detectChange() {
    // The flag covers only what happened since the last call, and that includes the step apply
    // made to the frame.
    changed = false;
    if (frame != lastFrame) {
        changed = true;
        lastFrame = frame;
    }
    if (blend != lastBlend) {
        changed = true;
        lastBlend = blend;
    }
}

bool AnimationCurve::evaluable() const {
    return !keys.empty() && interpolation >= Step && interpolation <= Bezier;
}

float bezierParameter(float p0, float p1, float p2, float p3, float f) {
    // The coefficients of A s^3 + B s^2 + C s + D = 0, the segment's time minus f. Times 0, 10,
    // 20, 30 with f = 15 give A = 0, B = 0, C = 30 and D = -15, so the linear case returns 0.5.
    const double A = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const double B = 3.0 * p0 - 6.0 * p1 + 3.0 * p2;
    const double C = 3.0 * p1 - 3.0 * p0;
    const double D = static_cast<double>(p0) - f;
    double s = 0.0;
    if (A == 0.0 && B == 0.0) {
        // A segment whose handles make time stand still has no parameter to solve for.
        s = C != 0.0 ? -D / C : 0.0;
    } else if (A == 0.0) {
        s = (std::sqrt(std::max(0.0, C * C - 4.0 * B * D)) - C) / (2.0 * B);
    } else {
        const double b = B / A, c = C / A, d = D / A;
        const double Q = (3.0 * c - b * b) / 9.0;
        const double R = (9.0 * b * c - 27.0 * d - 2.0 * b * b * b) / 54.0;
        const double delta = Q * Q * Q + R * R;
        // A positive delta means a single real root. Otherwise the roots are all real, and the
        // loop keeps one that lies on the segment; if none does, s stays 0.
        if (delta > 0.0) {
            s = signedCubeRoot(R + std::sqrt(delta)) + signedCubeRoot(R - std::sqrt(delta)) - b / 3.0;
        } else {
            // Rounding can push the cosine's argument past 1; clamped, so no root is NaN.
            const double root = std::sqrt(-Q * Q * Q);
            const double cosine = root > 0.0 ? std::clamp(R / root, -1.0, 1.0) : 1.0;
            const double theta = std::acos(cosine);
            const double m = 2.0 * std::sqrt(-Q);
            for (double turn : {0.0, 6.2831853, 12.5663706}) {
                const double candidate = m * std::cos((theta + turn) / 3.0) - b / 3.0;
                if (onSegment(candidate)) s = candidate;
            }
        }
    }
    if (!std::isfinite(s)) return 0.0f;
    return static_cast<float>(std::clamp(s, 0.0, 1.0));
}

float AnimationCurve::evaluate() const {
    const std::size_t n = keys.size();
    // Needs at least one key, which evaluable checks. A single key holds at every frame.
    if (n < 2) return keys[0].value;
    const float f = frame;
    if (interpolation == Step) {
        // Each key's value holds until the next key's time is reached. With keys at 0, 10 and 20,
        // frame 9.9 gives the first value and frame 10 the second.
        if (f < keys[1].time) return keys[0].value;
        if (f >= keys[n - 1].time) return keys[n - 1].value;
        std::size_t i = 1;
        while (i < n - 1 && !(f < keys[i].time)) ++i;
        return keys[i - 1].value;
    }
    if (f <= keys[0].time) return keys[0].value;
    if (f >= keys[n - 1].time) return keys[n - 1].value;
    // The frame now lies strictly between the first and last key, so the search ends inside the
    // list. It stops with k0.time < f <= k1.time, so the linear division is never by zero.
    std::size_t i = 1;
    while (keys[i].time < f) ++i;
    const AnimationKey& k0 = keys[i - 1];
    const AnimationKey& k1 = keys[i];
    if (interpolation == Linear) {
        const float e = (f - k0.time) / (k1.time - k0.time);
        return k0.value * (1.0f - e) + k1.value * e;
    }
    // Handles are stored as offsets from their own key, outgoing on k0 and incoming on k1, and are
    // made absolute here and for the values below.
    const float s = bezierParameter(k0.time, k0.time + k0.outX, k1.time + k1.inX, k1.time, f);
    const float r = 1.0f - s;
    const float v0 = k0.value, v1 = k0.value + k0.outY, v2 = k1.value + k1.inY, v3 = k1.value;
    return v0 * r * r * r + 3.0f * v1 * s * r * r + 3.0f * v2 * s * s * r + v3 * s * s * s;
}

void AnimationCurve::apply(float& target, float measuredFps) {
    target += blend * evaluate();
    if (!playing) return;
    // Before the first frame-rate measurement there is no rate to divide by: no advance.
    if (!(measuredFps > 0.0f)) return;
    // Scales the step so that the curve keeps its own rate: at 30 fps with 60 measured, each call
    // moves it half a frame.
    frame += fps / measuredFps;
    // The overshoot is dropped on wrapping. Without loop the frame runs on past endFrame.
    if (loop && frame > endFrame) frame = startFrame;
}

float* transformChannel(Vector3& pos, Vector3& rot, Vector3& scale, const std::string& channel) {
    // Only lengths 5 ("pos.x") and 7 ("scale.x") can match. Other names give null, as does an axis
    // other than lower-case x, y or z.
    if (channel.size() != 5 && channel.size() != 7) return nullptr;
    Vector3* vector = nullptr;
    std::string axis;
    for (auto [prefix, target] : {std::pair<const char*, Vector3*>{"pos.", &pos}, {"rot.", &rot}, {"scale.", &scale}}) {
        const std::string p = prefix;
        if (channel.size() == p.size() + 1 && channel.compare(0, p.size(), p) == 0) {
            vector = target;
            axis = channel.substr(p.size());
        }
    }
    if (!vector) return nullptr;
    if (axis == "x") return &vector->x;
    if (axis == "y") return &vector->y;
    if (axis == "z") return &vector->z;
    return nullptr;
}
