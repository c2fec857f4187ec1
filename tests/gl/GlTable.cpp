/*
 * Runs short Lua scripts against the gl table and compares the primitives that GL feedback returns
 * with the coordinates the scripts gave. Script messages are checked as well, since bad calls are
 * reported there while drawing nothing. Scripts write gl['end'] because end is a reserved word in
 * Lua.
 */
#include "render/device/GlTable.h"

#include <gtest/gtest.h>

#include <string>

#include "GlTestWindow.h"
#include "ScriptMessageMark.h"
#include "script/Script.h"

namespace {

class GlTable : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no script draws without a
        // ready window.
        ASSERT_TRUE(gltest::ready());
        registerGlTable();
        gltest::pixelProjection();
        messages.mark();
    }

    std::vector<gltest::Primitive> draw(const std::string& text) {
        // A script that fails to run is reported with its text, but the primitives collected are
        // still returned.
        return gltest::feedback([&] { EXPECT_TRUE(Script::instance().doString(text)) << text; });
    }

    ScriptMessageMark messages;
};

}  // namespace

TEST_F(GlTable, TrianglesReachGlAsGiven) {
    const auto primitives =
        draw("gl.begin('triangles') gl.vertex(1, 2, 0) gl.vertex(30, 2, 0) gl.vertex(1, 40, 0) gl['end']()");
    ASSERT_EQ(primitives.size(), 1u);
    // The sizes are asserted before indexing, which is unchecked on a vector.
    ASSERT_EQ(primitives[0].vertices.size(), 3u);
    EXPECT_FLOAT_EQ(primitives[0].vertices[1].x, 30);
    EXPECT_FLOAT_EQ(primitives[0].vertices[2].y, 40);
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(GlTable, OtherModesAndWrongCountsEmitNothing) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    // In the last case the calls with two and four coordinates each raise an error, giving "[X2]",
    // and the single good vertex left makes no triangle.
    const Case cases[] = {
        {"gl.begin('lines') gl.vertex(1, 2, 0) gl.vertex(30, 2, 0) gl.vertex(1, 40, 0) gl['end']()", {}},
        {"gl.begin() gl['end']()", {"GL Error"}},
        {"gl.begin('triangles') gl.vertex(1, 2) gl.vertex(1, 2, 0, 4) gl.vertex(1, 2, 0) gl['end']()",
         {"GL Error [X2]"}},  // a repeat counts up the one entry
    };
    for (const Case& c : cases) {
        // Marking again for each case keeps the messages of one script out of the next comparison.
        messages.mark(c.text);
        EXPECT_TRUE(draw(c.text).empty()) << c.text;
        EXPECT_EQ(messages.since(), c.messages) << c.text;
    }
}

TEST_F(GlTable, EndTakesAnyArgumentsAndANonNumberCoordinateIsZero) {
    const auto primitives =
        draw("gl.begin('triangles') gl.vertex('a', 2, 0) gl.vertex(30, 2, 0) gl.vertex(1, 40, 0) gl['end'](1, 2)");
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_FLOAT_EQ(primitives[0].vertices[0].x, 0);
}
