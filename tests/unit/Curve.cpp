// Curves sampled by arc length, directly and through getPos.
#include <gtest/gtest.h>

#include <cmath>

#include "BoundLevel.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "scene/Level.h"
#include "scene/objects/Curve.h"
#include "script/Script.h"

#include "ScriptEval.h"
#include "ScriptMessageMark.h"

namespace {

// Each test starts from the same open curve of type 1: two legs of 10 units, so its length is 20
// and t = 0.75 lies 15 units along, at (10, 5, 0). Position and rotation are zero, so samples
// equal the local points until a test moves the curve.
class CurveTest : public testing::Test {
protected:
    void SetUp() override {
        level = newBoundLevel();
        addObject(*level, "c", "curve");
        curve = level->curveMap.get("c");
        curve->points = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0)};
        curve->closed = false;
        curve->type = 1;
        curve->pos = Vector3();
        curve->rot = Vector3();
        messages.mark();
    }
    void TearDown() override { dropLevel(level); }

    void expectAt(float t, Vector3 expected) {
        const Vector3 p = curve->positionAt(*level, t);
        EXPECT_NEAR(p.x, expected.x, 1e-4) << "t = " << t;
        EXPECT_NEAR(p.y, expected.y, 1e-4) << "t = " << t;
        EXPECT_NEAR(p.z, expected.z, 1e-4) << "t = " << t;
    }

    Level* level = nullptr;
    Curve* curve = nullptr;
    ScriptMessageMark messages;
};

// Fractions wrap, so 1.25 reads as 0.25 and 2.5 as 0.5, but a positive whole number stays at the
// end: 2 gives (10, 10, 0), not the start. Going down, -1 lands on the start.
TEST_F(CurveTest, OpenCurveSamplesByArcLengthAndWrapsT) {
    const struct {
        float t;
        Vector3 at;
    } cases[] = {
        {0, {0, 0, 0}},       {0.25f, {5, 0, 0}}, {0.5f, {10, 0, 0}}, {0.75f, {10, 5, 0}}, {1, {10, 10, 0}},
        {2, {10, 10, 0}},     {1.25f, {5, 0, 0}}, {2.5f, {10, 0, 0}}, {-1, {0, 0, 0}},
    };
    for (const auto& c : cases) expectAt(c.t, c.at);
}

TEST_F(CurveTest, ClosedCurveRunsBackToItsStart) {
    curve->closed = true;
    // Closing adds the diagonal, about 14.14 units, so the length is about 34.14 and the values of
    // t below are distances divided by it.
    const float total = 20 + std::sqrt(200.0f);
    expectAt(1, Vector3(0, 0, 0));
    expectAt(10 / total, Vector3(10, 0, 0));
    // Halfway along the closing segment from (10, 10) to (0, 0).
    expectAt((20 + std::sqrt(200.0f) / 2) / total, Vector3(5, 5, 0));
}

TEST_F(CurveTest, DegenerateCurvesSampleTheirOriginOrTheirOnePoint) {
    curve->points.clear();
    expectAt(0.5f, Vector3());
    curve->closed = true;
    expectAt(0.5f, Vector3());
    curve->points = {Vector3(3, 4, 5)};
    expectAt(0.5f, Vector3(3, 4, 5));
    // The same single point that a closed curve samples is ignored by an open one.
    curve->closed = false;
    expectAt(0.5f, Vector3());
    curve->points = {Vector3(0, 0, 0), Vector3(10, 0, 0)};
    curve->type = 2;
    expectAt(0.5f, Vector3());
}

TEST_F(CurveTest, SamplesAreGlobalThroughTheCurvesFrameWithoutItsScale) {
    curve->pos = Vector3(1, 2, 3);
    curve->rot = Vector3(0, 0, 90);
    // The local sample (5, 0, 0) turns to (0, 5, 0) and moves to (1, 7, 3); if the scale counted,
    // y would be 27.
    curve->scale = Vector3(5, 5, 5);
    expectAt(0.25f, Vector3(1, 7, 3));
}

TEST_F(CurveTest, GetPosReturnsATableAndReportsMisuse) {
    EXPECT_EQ(evalScript("obj.c:getPos(0.75).y"), "5");
    EXPECT_EQ(evalScript("obj.c:getPos(0.25).x"), "5");
    EXPECT_TRUE(messages.since().empty());

    const struct {
        const char* call;
        const char* message;
    } misuse[] = {
        {"obj.c.getPos(0.5)", "Curve error: bad arguments, should be 2 arguments"},
        {"obj.c:getPos('0.5')", "Curve error: bad arguments"},
        {"obj.c.getPos(5, 0.5)", "Curve error: bad arguments, should be accessed as a class"},
        {"obj.c.getPos({name = 'nothing'}, 0.5)", "Curve error: the curve 'nothing' doesn't exist."},
    };
    for (const auto& m : misuse) {
        // Parentheses cut a Lua call to exactly one value, so a call that returns nothing also
        // reads as nil.
        EXPECT_EQ(evalScript(std::string("(") + m.call + ")"), "nil") << m.call;
        EXPECT_EQ(messages.newest(), m.message) << m.call;
    }
}

}  // namespace
