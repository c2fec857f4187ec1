// Curve evaluation, the per-frame update of a Level's curves and the null's sources.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Profiler.h"
#include "scene/Animation.h"
#include "scene/AnimationCurve.h"
#include "scene/Level.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Null.h"

namespace {

// Only interpolation, keys and channel are set, so blend, playing, loop and the rest keep the
// defaults of AnimationCurve until a test changes them. In each key the first two numbers are the
// frame and the value.
AnimationCurve curve(int interpolation, std::initializer_list<AnimationKey> keys, const char* channel = "pos.x") {
    AnimationCurve c;
    c.interpolation = interpolation;
    c.keys = keys;
    c.channel = channel;
    return c;
}

// Takes the curve by value, so moving its frame to the wanted position leaves the caller's curve
// as it was and one const curve can serve many frames.
float valueAt(AnimationCurve c, float frame) {
    c.frame = frame;
    return c.evaluate();
}

// A Level of one test's own, with nulls the test adds.
struct AnimatedScene {
    Level level;

    Null* addNull() {
        level.nulls.push_back(new Null);
        return level.nulls.back();
    }
};

// Sets the global profiler rate for one scope. The member initializer of saved runs before the
// constructor body, so it holds the rate from before the change, and the destructor puts that back
// for later tests.
struct MeasuredFps {
    float saved = profiler.fps;
    explicit MeasuredFps(float fps) { profiler.fps = fps; }
    ~MeasuredFps() { profiler.fps = saved; }
};

}  // namespace

// A step curve holds the last key at or before the frame: 9.9 still gives 5, while 10 gives 7 at
// once. Outside the keys both kinds hold the nearest end key and do not extrapolate, so the linear
// curve gives 10 at frame 12.
TEST(AnimationCurve, StepAndLinearKeys) {
    const AnimationCurve step = curve(AnimationCurve::Step, {{0, 5}, {10, 7}, {20, 9}});
    const AnimationCurve linear = curve(AnimationCurve::Linear, {{0, 0}, {10, 10}});
    const struct {
        const AnimationCurve& c;
        float frame, expected;
    } cases[] = {
        {step, -3, 5},    {step, 9.9f, 5},  {step, 10, 7},      {step, 19.9f, 7},     {step, 20, 9},
        {step, 25, 9},    {linear, 2.5f, 2.5f}, {linear, 0, 0}, {linear, 10, 10},    {linear, -1, 0},
        {linear, 12, 10},
    };
    for (const auto& k : cases) EXPECT_FLOAT_EQ(valueAt(k.c, k.frame), k.expected) << "frame " << k.frame;
}

TEST(AnimationCurve, SingleKeyAndCurvesWithoutValue) {
    // With one key there is nothing to interpolate, so its value 4 holds before, at and after its
    // frame 3 in each of the three modes.
    for (int interpolation : {0, 1, 2})
        for (float frame : {-5.0f, 0.0f, 100.0f})
            EXPECT_FLOAT_EQ(valueAt(curve(interpolation, {{3, 4}}), frame), 4.0f);
    // A curve needs at least one key and a known interpolation to be evaluable. Two good keys do
    // not help an unknown mode such as 7, and a single key is enough even for Bezier.
    EXPECT_FALSE(curve(AnimationCurve::Linear, {}).evaluable());
    EXPECT_FALSE(curve(7, {{0, 1}, {1, 2}}).evaluable());
    EXPECT_TRUE(curve(AnimationCurve::Bezier, {{0, 1}}).evaluable());
}

TEST(AnimationCurve, BezierWithStraightHandlesIsLinear) {
    // Handles are offsets from their own key: the last pair of a key leads out of it, the pair
    // before leads in. Here the control points are 0, 2, 4 and 6 in both frame and value, evenly
    // spaced, so the value equals the frame all along.
    AnimationCurve c = curve(AnimationCurve::Bezier, {{0, 0, 0, 0, 2, 2}, {6, 6, -2, -2, 0, 0}});
    for (float f : {0.5f, 1.0f, 3.0f, 4.5f}) EXPECT_NEAR(valueAt(c, f), f, 1e-5f);
}

TEST(AnimationCurve, BezierParameterSolvesTheCubic) {
    // Handle layouts that reach each branch of the solver: quadratic (A = 0, B != 0),
    // one real root (delta > 0) and three real roots (delta <= 0).
    const float layouts[][4] = {{0, 3, 6, 10}, {0, 1, 9, 10}, {0, 6, 4, 10}, {0, 0.1f, 9.9f, 10}, {0, 8, 2, 10}};
    // Each layout lists the frames of the four control points. In all of them time only rises from
    // 0 to 10, even where the handles cross as in 0, 8, 2, 10, so every frame has exactly one
    // parameter.
    for (const auto& p : layouts) {
        for (float f = 0.25f; f < 10.0f; f += 0.5f) {
            const float s = bezierParameter(p[0], p[1], p[2], p[3], f);
            // A NaN fails these range checks too, since it compares false with everything.
            ASSERT_GE(s, 0.0f);
            ASSERT_LE(s, 1.0f);
            const float r = 1.0f - s;
            // The parameter is checked by putting it back into the cubic, which needs no table of
            // expected roots. For handles 3 and 6, a parameter of 0.5 gives (9 + 18 + 10) / 8 =
            // 4.625, so that is the frame it must answer.
            const float time = p[0] * r * r * r + 3 * p[1] * s * r * r + 3 * p[2] * s * s * r + p[3] * s * s * s;
            EXPECT_NEAR(time, f, 2e-3f) << "handles " << p[1] << ", " << p[2] << " at " << f;
        }
    }
    // An ease in and out: symmetric, so the middle frame gives the middle value.
    AnimationCurve ease = curve(AnimationCurve::Bezier, {{0, 0, 0, 0, 1, 0}, {10, 10, -1, 0, 0, 0}});
    // The control frames are 0, 1, 9, 10 and the values 0, 0, 10, 10. At parameter 0.5 both come
    // to 5. Near the start the value lags behind the frame, so frame 1 gives less than 1.
    EXPECT_NEAR(valueAt(ease, 5), 5.0f, 1e-4f);
    EXPECT_LT(valueAt(ease, 1), 1.0f);
    EXPECT_NEAR(valueAt(ease, 9.9999f), 10.0f, 1e-2f);
}

// The addresses are compared, not the values, because the caller writes through the returned
// pointer. Only exact names match: case, a trailing space or a longer axis part makes the result
// null.
TEST(AnimationCurve, ChannelNames) {
    Vector3 pos, rot, scale;
    EXPECT_EQ(transformChannel(pos, rot, scale, "pos.x"), &pos.x);
    EXPECT_EQ(transformChannel(pos, rot, scale, "rot.y"), &rot.y);
    EXPECT_EQ(transformChannel(pos, rot, scale, "scale.z"), &scale.z);
    for (const char* bad : {"", "pos", "pos.w", "Pos.x", "pos.xx", "scale.", "rotation.x", "pos.x "})
        EXPECT_EQ(transformChannel(pos, rot, scale, bad), nullptr) << bad;
}

// Contributions are summed as value times blend and are not normalised: 4 * 0.5 + 8 * 0.5 = 6,
// then 4 + 8 = 12 with full blends. The channel is zeroed once per update, not once per curve, or
// only the last curve would remain.
TEST(AnimationUpdate, PlayingCurvesOfOneChannelAreBlended) {
    AnimatedScene scene;
    MeasuredFps fps(60);
    Null* null = scene.addNull();
    null->pos.x = 100;  // replaced: a playing curve zeroes its channel first
    for (float value : {4.0f, 8.0f}) {
        AnimationCurve c = curve(AnimationCurve::Linear, {{0, value}});
        c.blend = 0.5f;
        c.playing = true;
        null->curves.push_back(c);
    }
    updateAnimations(scene.level);
    EXPECT_FLOAT_EQ(null->pos.x, 6.0f);
    for (AnimationCurve& c : null->curves) c.blend = 1.0f;
    updateAnimations(scene.level);
    EXPECT_FLOAT_EQ(null->pos.x, 12.0f);
}

TEST(AnimationUpdate, LoopAdvancesByItsOwnRate) {
    AnimatedScene scene;
    MeasuredFps fps(60);
    Null* null = scene.addNull();
    AnimationCurve c = curve(AnimationCurve::Linear, {{0, 0}, {10, 10}});
    c.endFrame = 10;
    c.loop = true;
    c.playing = true;
    c.frame = 9.5f;
    null->curves.push_back(c);
    // The null holds its own copy of c, so the test has to watch and change that copy; the local c
    // no longer matters.
    AnimationCurve& live = null->curves.back();
    updateAnimations(scene.level);
    // The value is taken before the frame advances, so the channel shows 9.5 while the curve
    // already stands at 10. The step is 0.5 at a measured rate of 60.
    EXPECT_FLOAT_EQ(null->pos.x, 9.5f);
    EXPECT_FLOAT_EQ(live.frame, 10.0f);  // exactly the end frame: no wrap yet
    updateAnimations(scene.level);
    EXPECT_FLOAT_EQ(null->pos.x, 10.0f);
    EXPECT_FLOAT_EQ(live.frame, 0.0f);  // 10.5 passed the end: back to the start, excess dropped
    live.loop = false;
    live.frame = 9.5f;
    // Four steps of 0.5 lead from 9.5 to 11.5. Without loop, passing the end neither wraps the
    // frame nor clears playing.
    for (int i = 0; i < 4; ++i) updateAnimations(scene.level);
    EXPECT_FLOAT_EQ(live.frame, 11.5f);  // past the end it keeps going and holds the last key
    EXPECT_FLOAT_EQ(null->pos.x, 10.0f);
    EXPECT_TRUE(live.playing);
}

TEST(AnimationUpdate, NoAdvanceWithoutAMeasuredRate) {
    AnimatedScene scene;
    Null* null = scene.addNull();
    AnimationCurve c = curve(AnimationCurve::Linear, {{0, 0}, {10, 10}});
    c.playing = true;
    c.frame = 2;
    null->curves.push_back(c);
    // A rate of zero, a negative one and NaN give no usable step. NaN needs its own case because a
    // test such as "rate <= 0" is false for it. The curve stays at frame 2 but still writes its
    // value to the channel.
    for (float measured : {0.0f, -5.0f, NAN}) {
        MeasuredFps fps(measured);
        updateAnimations(scene.level);
        EXPECT_FLOAT_EQ(null->curves[0].frame, 2.0f) << measured;
        EXPECT_FLOAT_EQ(null->pos.x, 2.0f);
    }
}

TEST(AnimationUpdate, PausedCurveLeavesTheChannelToTheScript) {
    AnimatedScene scene;
    MeasuredFps fps(30);
    Null* null = scene.addNull();
    AnimationCurve c = curve(AnimationCurve::Linear, {{0, 0}, {10, 10}});
    c.playing = true;
    null->curves.push_back(c);
    // A keyless curve and a curve on an unknown channel are passed by.
    null->curves.push_back(curve(AnimationCurve::Linear, {}, "pos.y"));
    null->curves.back().playing = true;
    null->curves.push_back(curve(AnimationCurve::Linear, {{0, 5}}, "pos.w"));
    null->curves.back().playing = true;
    // The keyless curve is playing on pos.y, so this 7 survives only if a curve that cannot be
    // evaluated does not zero its channel either.
    null->pos.y = 7;
    updateAnimations(scene.level);
    updateAnimations(scene.level);
    // The two updates evaluate frames 0 and 1, and the curve is left standing at frame 2, which
    // has not been written yet. That is the value the first update after the pause delivers.
    EXPECT_FLOAT_EQ(null->pos.x, 1.0f);
    EXPECT_FLOAT_EQ(null->pos.y, 7.0f);
    EXPECT_FLOAT_EQ(null->curves[2].frame, 0.0f);

    null->curves[0].playing = false;
    updateAnimations(scene.level);  // the frame moved since the last look: counts once more
    EXPECT_FLOAT_EQ(null->pos.x, 2.0f);
    // The frame has not changed since it was last applied, so the paused curve no longer writes
    // and the script's 42 stays.
    null->pos.x = 42;
    updateAnimations(scene.level);
    EXPECT_FLOAT_EQ(null->pos.x, 42.0f);
    null->curves[0].frame = 5;  // a frame set by the script counts in the next update
    updateAnimations(scene.level);
    EXPECT_FLOAT_EQ(null->pos.x, 5.0f);
}

TEST(AnimationUpdate, SourcesOverrideTheCurves) {
    AnimatedScene scene;
    MeasuredFps fps(60);
    Null* parent = scene.addNull();
    Null* follower = scene.addNull();
    Null* target = scene.addNull();
    // The graph is linked by hand as root, parent, follower. Each link goes both ways, node to
    // object and object to node, and the parent pointers are set here as well. The target gets no
    // node, so its own position serves as its global one.
    SceneNode* root = &scene.level.sceneGraph.root;
    SceneNode* parentNode = SceneNode::addChild(root->children, SceneNode{});
    parentNode->kind = ObjectKind::Null;
    parentNode->object = parent;
    parentNode->parent = root;
    parent->node = parentNode;
    SceneNode* followerNode = SceneNode::addChild(parentNode->children, SceneNode{});
    followerNode->kind = ObjectKind::Null;
    followerNode->object = follower;
    followerNode->parent = parentNode;
    follower->node = followerNode;

    parent->pos = Vector3(10, 0, 0);
    target->pos = Vector3(3, 4, 5);
    target->rot = Vector3(0, 30, 0);
    follower->posSource = ObjectRef{ObjectKind::Null, target};
    follower->rotSource = ObjectRef{ObjectKind::Null, target};
    // This curve would put 99 into pos.x; the result of -7 shows that the source is applied after
    // the curves.
    AnimationCurve c = curve(AnimationCurve::Linear, {{0, 99}});
    c.playing = true;
    follower->curves.push_back(c);
    updateAnimations(scene.level);
    // Expressed in the parent's frame, so that the follower lands on the target.
    EXPECT_NEAR(follower->pos.x, -7.0f, 1e-4f);
    EXPECT_NEAR(follower->pos.y, 4.0f, 1e-4f);
    EXPECT_NEAR(follower->pos.z, 5.0f, 1e-4f);
    EXPECT_NEAR(follower->rot.y, 30.0f, 1e-3f);
    // The check in the other direction: the parent's 10 plus the local -7 gives the target's 3.
    const Vector3 global = SceneGraph::globalPosition(root, ObjectKind::Null, follower);
    EXPECT_NEAR(global.x, 3.0f, 1e-4f);
}

// Calls update directly on a null outside any Level or graph, so the source's own values arrive
// unconverted.
TEST(NullUpdate, CopiesTheOwnValuesOfNullsChainRootsAndBones) {
    Null null;
    Bone bone;
    bone.pos = Vector3(1, 2, 3);
    ChainRoot root;
    root.rot = Vector3(0, 0, 45);
    root.scale = Vector3(2, 2, 2);
    Null other;
    other.pos = Vector3(9, 9, 9);
    null.posSource = ObjectRef{ObjectKind::Bone, &bone};
    null.rotSource = ObjectRef{ObjectKind::ChainRoot, &root};
    null.scaleSource = ObjectRef{ObjectKind::ChainRoot, &root};
    null.update();
    EXPECT_EQ(null.pos, Vector3(1, 2, 3));
    EXPECT_EQ(null.rot, Vector3(0, 0, 45));
    EXPECT_EQ(null.scale, Vector3(2, 2, 2));

    // Sources of other kinds, and references to nothing, are passed over.
    null.posSource = ObjectRef{ObjectKind::PolyMesh, &other};
    // The kind decides whether a source is read: a null object listed as a PolyMesh does not pass
    // on its 9, 9, 9. A passed-over source leaves the earlier value in place and does not reset
    // it.
    null.rotSource = ObjectRef{ObjectKind::Null, nullptr};
    null.scaleSource = ObjectRef{ObjectKind::Null, &other};
    null.update();
    EXPECT_EQ(null.pos, Vector3(1, 2, 3));
    EXPECT_EQ(null.rot, Vector3(0, 0, 45));
    EXPECT_EQ(null.scale, other.scale);
}
