// The animation table against curves of a Level's polymeshes, bones and nulls.
#include <gtest/gtest.h>

#include <mutex>

#include "CurrentLevel.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "scene/Animation.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/Null.h"
#include "script/Script.h"

namespace {

// The first result of a call, or "<none>" when it returns nothing.
std::string resultOf(const std::string& call) {
    // The call is wrapped in a table constructor so that a call without results gives an empty
    // table and no error. The table is a global because the next line reads it from a separate
    // chunk.
    EXPECT_TRUE(Script::instance().doString("__results = {" + call + "}")) << call;
    return evalScript("#__results == 0 and '<none>' or __results[1]");
}

// The curve is not set to play, and its start frame is separate from its current frame, which
// keeps its default until a test moves it.
AnimationCurve named(const char* name, float startFrame = 0) {
    AnimationCurve c;
    c.name = name;
    c.channel = "pos.x";
    c.keys = {{0, 0}, {10, 10}};
    c.startFrame = startFrame;
    return c;
}

// Each test gets a fresh Level with one polymesh, one bone and one null, while the script instance
// is shared by all tests of the process.
class AnimationTable : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag registered;
        // The script instance outlives the fixture, so the table is registered just once, by
        // whichever test is set up first.
        std::call_once(registered, registerAnimationTable);
        mesh = new PolyMesh;
        mesh->name = "walker";
        mesh->curves = {named("walk", 3), named("run")};
        level.polyMeshes.push_back(mesh);
        // Objects go into both the list and the name map of their kind, so that calls by object
        // name and the forms that go over all objects can both reach them.
        level.polyMeshMap.get("walker") = mesh;
        bone = new Bone;
        bone->curves = {named("default")};
        bone->curves[0].frame = 4;
        level.bones.push_back(bone);
        level.boneMap.get("arm") = bone;
        null = new Null;
        null->curves = {named("default")};
        level.nulls.push_back(null);
        level.nullMap.get("marker") = null;
        // Marked last, so that messages from the setup do not count against a test.
        messages.mark();
    }

    // The tests drop this result and judge a call by the curves and the messages it leaves.
    bool run(const std::string& code) { return Script::instance().doString(code); }

    Level level;
    // Must stay below level: members are built in order and destroyed in reverse, so the level
    // exists for the whole life of this one.
    CurrentLevel current{level};
    PolyMesh* mesh = nullptr;
    Bone* bone = nullptr;
    Null* null = nullptr;
    ScriptMessageMark messages;
};

}  // namespace

TEST_F(AnimationTable, PlayAndRewindWorkOnEveryCurveOfAPolymesh) {
    mesh->curves[1].frame = 6;
    run("animation.play('walker')");
    EXPECT_TRUE(mesh->curves[0].playing);
    EXPECT_TRUE(mesh->curves[1].playing);
    EXPECT_FLOAT_EQ(mesh->curves[1].frame, 6.0f);
    // Rewinding moves the frame to 0 but does not stop the curve, just as playing does not touch
    // the frame.
    run("animation.rewind('walker')");
    EXPECT_FLOAT_EQ(mesh->curves[1].frame, 0.0f);
    EXPECT_TRUE(mesh->curves[1].playing);
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(AnimationTable, PlayMisuse) {
    run("animation.play('a', 'b')");
    EXPECT_EQ(messages.newest(), "Animation Play Error: bad arguments");
    run("animation.rewind()");
    EXPECT_EQ(messages.newest(), "Animation Restart Error: bad arguments");
    messages.mark();
    // A number, an unknown name and the name of a bone are all ignored without a message. Only
    // polymeshes are played by name, so the bone's curve stays still.
    run("animation.play(5) animation.play('nobody') animation.play('arm')");
    EXPECT_TRUE(messages.since().empty());
    EXPECT_FALSE(bone->curves[0].playing);
    mesh->flags = PolyMesh::flagStatic;
    run("animation.play('walker')");
    EXPECT_EQ(messages.newest(), "error, object 'walker' is static, so animation cannot be displayed");
    EXPECT_FALSE(mesh->curves[0].playing);
}

TEST_F(AnimationTable, ReadersFindTheFirstCurveOfTheName) {
    EXPECT_EQ(resultOf("animation.frame('arm', 'default')"), "4");
    EXPECT_EQ(resultOf("animation.startFrame('walker', 'walk')"), "3");
    EXPECT_EQ(resultOf("animation.loop('walker', 'run')"), "false");
    EXPECT_EQ(resultOf("animation.blend('walker', 'jump')"), "<none>");
    EXPECT_TRUE(messages.since().empty());

    // The readers find polymeshes and bones but not nulls, so 'marker' counts as not found. No two
    // cases expect the same text, so a message left by the case before cannot satisfy the next
    // one.
    const struct {
        const char* call;
        const char* message;
    } misuse[] = {
        {"animation.frame('marker', 'default')", "state err, obj not found"},
        {"animation.loop('marker', 'default')", "anim obj not found"},
        {"animation.state('walker', 5)", "state argument error"},
        {"animation.loop(1, 'walk')", "anim argument error"},
    };
    for (const auto& m : misuse) {
        EXPECT_EQ(resultOf(m.call), "<none>") << m.call;
        EXPECT_EQ(messages.newest(), m.message) << m.call;
    }
    messages.mark();
    // A missing curve name is silent, unlike one of the wrong type.
    EXPECT_EQ(resultOf("animation.frame('walker')"), "<none>");
    EXPECT_TRUE(messages.since().empty());
}

// Playing wins over any frame. A curve that is not playing is stopped at frame 0 or at its start
// frame, here 3, and paused anywhere else.
TEST_F(AnimationTable, StateOfACurve) {
    AnimationCurve& walk = mesh->curves[0];  // start frame 3
    const struct {
        bool playing;
        float frame;
        const char* state;
    } cases[] = {{true, 0, "playing"}, {false, 0, "stopped"}, {false, 3, "stopped"}, {false, 4, "paused"}};
    for (const auto& k : cases) {
        walk.playing = k.playing;
        walk.frame = k.frame;
        EXPECT_EQ(resultOf("animation.state('walker', 'walk')"), k.state) << k.frame;
    }
}

TEST_F(AnimationTable, AllFormsWorkOnOneAnimationName) {
    mesh->curves[0].frame = 8;
    // Unlike play, playAll also moves the curve to its start frame, from 8 to 3.
    run("animation.playAll('walk')");
    EXPECT_TRUE(mesh->curves[0].playing);
    EXPECT_FLOAT_EQ(mesh->curves[0].frame, 3.0f);
    EXPECT_FALSE(mesh->curves[1].playing);

    // With the animation name left out, the call works on curves named "default". Nulls are
    // reached here too, although the readers do not find them.
    run("animation.frameAll(12)");
    EXPECT_FLOAT_EQ(null->curves[0].frame, 12.0f);
    EXPECT_FLOAT_EQ(bone->curves[0].frame, 12.0f);
    EXPECT_FLOAT_EQ(mesh->curves[0].frame, 3.0f);

    run("animation.fpsAll(15)");
    EXPECT_FLOAT_EQ(bone->curves[0].fps, 15.0f);
    run("animation.fpsAll('walk', 'fast')");
    EXPECT_FLOAT_EQ(mesh->curves[0].fps, 0.0f);
    run("animation.blendAll('run', 0.25)");
    EXPECT_FLOAT_EQ(mesh->curves[1].blend, 0.25f);
    // Only a real boolean sets the loop flag; the number 1 does not count as true.
    run("animation.loopAll(1)");
    EXPECT_FALSE(null->curves[0].loop);
    run("animation.loopAll(true)");
    EXPECT_TRUE(null->curves[0].loop);
    // Rewinding goes to frame 0, not to the start frame 3 that playAll uses.
    run("animation.pauseAll('walk') animation.rewindAll('walk')");
    EXPECT_FALSE(mesh->curves[0].playing);
    EXPECT_FLOAT_EQ(mesh->curves[0].frame, 0.0f);
    run("animation.fps('walk', 3) animation.pause('walker')");
    EXPECT_TRUE(messages.since().empty());

    const struct {
        const char* call;
        const char* message;
    } misuse[] = {
        {"animation.playAll('a', 'b')", "Animation Play All Error: bad arguments"},
        {"animation.pauseAll('a', 'b')", "Animation Play All Error: bad arguments"},
        {"animation.rewindAll(1, 2)", "Animation Restart All Error: bad arguments"},
        {"animation.fpsAll()", "Animation Restart All Error: bad arguments"},
        {"animation.loopAll('a', true, 1)", "Animation Restart All Error: bad arguments"},
    };
    for (const auto& m : misuse) {
        // Neighbouring cases expect the same text, because several forms share one message, so
        // each call gets its own mark to tell its message from the previous one.
        messages.mark(m.call);
        run(m.call);
        EXPECT_EQ(messages.newest(), m.message) << m.call;
    }
}
