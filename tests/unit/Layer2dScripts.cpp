// The script methods of thumbnails panels and 2D particle emitters, driven from scripts:
// misuse messages, the sets, and tables that name no object.
#include <gtest/gtest.h>

#include "BoundLevel.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/Particle2d.h"
#include "ui/Thumbnails.h"

#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"

namespace {

// Each test gets a new bound level with a thumbnails panel and a particle emitter, which scripts
// reach as obj.grid and obj.sparks, and two small pictures on disk. It runs a script, then checks
// what that left behind: messages since the mark, script globals, and the panel's own fields read
// through grid. The layout test needs no level or script; it fills a Thumbnails by hand and reads
// the result of layoutGrid.
class Layer2dScriptTest : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        level = newBoundLevel();
        addObject(*level, "grid", "thumbnails");
        addObject(*level, "sparks", "particle2d");
        texturetest::writePicture("a.bmp", 4, 4, {255, 0, 0});
        texturetest::writePicture("b.bmp", 4, 4, {0, 255, 0});
        grid = level->thumbnailsMap.get("grid");
        // Marked last, so that since() leaves out anything the setup itself reported.
        messages.mark();
    }
    void TearDown() override { dropLevel(level); }

    Level* level = nullptr;
    Thumbnails* grid = nullptr;
    ScriptMessageMark messages;
};

TEST_F(Layer2dScriptTest, MisuseMessagesFromOneScript) {
    // A call with a dot passes no table, so 'a.bmp' lands where the panel's table belongs; a call
    // with a colon passes the table, then a wrong value. Misuse must not raise an error, or the
    // lines after it would never run.
    ASSERT_TRUE(Script::instance().doString(R"(
        local g, s = obj.grid, obj.sparks
        g.add('a.bmp')
        g:add(1)
        g.clear()
        g.clear(5)
        g.currentlyVisible()
        g.getVisibleSet()
        g.getVisibleSet(1)
        g.storeVisibleSet()
        g.storeVisibleSet('x')
        g.restoreVisibleSet()
        g.restoreVisibleSet(true)
        g.thumbPos('a.bmp')
        g:thumbPos(2)
        g.thumbScale('a.bmp')
        g:thumbScale({})
        g.isThumbVisible('a.bmp')
        g:isThumbVisible(3)
        g.rotate('a.bmp', 90)
        g:rotate('a.bmp', 'x')
        g:add('x.bmp')
        s.load('a.bmp')
        s.load(1, 2)
        s.load({}, 'a.bmp')
        s:load('missing.bmp')
    )"));
    // In call order. For bad arguments, "Error" answers a wrong number of them and "error" a wrong
    // type: g.rotate('a.bmp', 90) passes two of three, g:rotate('a.bmp', 'x') all three with text
    // for the angle. The fifth line is from currentlyVisible(), which reports in the words of
    // clear.
    const std::vector<std::string> expected = {
        "Thumbnail Add Error: Bad arguments",
        "thumbnail add error: bad arguments",
        "thumbnail clear Error: Bad arguments",
        "thumbnail clear error: bad arguments",
        "thumbnail clear Error: Bad arguments",
        "thumbnail getvisibleset Error: Bad arguments",
        "thumbnail getvisibleset error: bad arguments",
        "thumbnail visibleset Error: Bad arguments",
        "thumbnail visibleset error: bad arguments",
        "thumbnail restorevisibleset Error: Bad arguments",
        "thumbnail restorevisibleset error: bad arguments",
        "Thumbnail thumbpos Error: Bad arguments",
        "Thumbnail thumbpos error: bad arguments",
        "Thumbnail thumbscale Error: Bad arguments",
        "Thumbnail thumbscale error: bad arguments",
        "IsThumbVisible Error: Bad arguments, should be accessed as a class",
        "Thumbnail thumbvisible error: bad arguments",
        "Thumbnail rotate Error: Bad arguments",
        "Thumbnail rotate error: bad arguments",
        "file x.bmp doesn't exist",
        "Particle2d Error: Bad arguments",
        "Particle2d error: bad arguments [X2]",  // a repeat of the last message is counted
        "Particle2d error (internal): no name given [X2]",  // load(1, 2), then load({}, ...)
    };
    std::vector<std::string> got = messages.since();
    // The 23 lines above plus one for missing.bmp, matched by its start only. Asserting the size
    // first keeps got[i] and got.back() within the list.
    ASSERT_EQ(got.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
    // Without a context the texture cannot be made: the reason follows the file name.
    EXPECT_EQ(got.back().rfind("Error loading file 'missing.bmp', ", 0), 0u) << got.back();
    EXPECT_TRUE(grid->visibleSet.empty());
    EXPECT_EQ(currentLevel->particle2dMap.get("sparks")->texture, -1);
}

TEST_F(Layer2dScriptTest, SetsThroughTheTable) {
    // Results go into globals for evalScript to read afterwards. The stored set is a, b, a; after
    // clear and one add only b shows, and restoring brings back all three in order, the repeat
    // included.
    ASSERT_TRUE(Script::instance().doString(R"(
        local g = obj.grid
        g:clear()
        g:add('a.bmp') g:add('b.bmp') g:add('a.bmp')
        g:storeVisibleSet()
        g:clear()
        g:add('b.bmp')
        afterClear = table.concat(g:getVisibleSet(), ' ')
        aShown = g:isThumbVisible('a.bmp')
        g:restoreVisibleSet()
        restored = table.concat(g:getVisibleSet(), ' ')
        g:rotate('a.bmp', 45)
        unknownPos = g:thumbPos('never.bmp')
        g:rotate('never.bmp', 90)
        g:isThumbVisible('never.bmp')
    )"));
    EXPECT_EQ(evalScript("afterClear"), "b.bmp");
    EXPECT_EQ(evalScript("aShown"), "false");
    EXPECT_EQ(evalScript("restored"), "a.bmp b.bmp a.bmp");
    EXPECT_EQ(evalScript("unknownPos.x .. ',' .. unknownPos.y"), "0,0");
    EXPECT_EQ(grid->entries.size(), 2u);  // a picture added twice is one entry
    EXPECT_EQ(grid->entryIndex.count("never.bmp"), 0u);
    EXPECT_FLOAT_EQ(grid->entries[0]->rotation, 45);
    EXPECT_TRUE(grid->changed);
    EXPECT_TRUE(messages.since().empty());

    // A table whose name names no thumbnails panel reaches nothing and adds no entry.
    ASSERT_TRUE(Script::instance().doString(
        "obj.grid.add({name = 'ghost'}, 'a.bmp') obj.grid.clear({name = 'ghost'}) "
        "obj.sparks.load({name = 'ghost'}, 'a.bmp')"));
    EXPECT_FALSE(currentLevel->thumbnailsMap.contains("ghost"));
    EXPECT_FALSE(currentLevel->particle2dMap.contains("ghost"));
    // The panel is picked by the name in the table passed, not by the table the method was taken
    // from: had clear acted on grid, the restored a, b, a would be gone.
    EXPECT_EQ(grid->visibleSet.size(), 3u);
}

TEST(ThumbnailsLayout, DefaultsNarrowGridsAndTurns) {
    Thumbnails t;
    for (int i = 0; i < 6; ++i) {
        auto entry = std::make_unique<ThumbEntry>();
        entry->file = std::string("p").append(std::to_string(i));
        entry->textureLoaded = true;  // no loads in this test
        t.entries.push_back(std::move(entry));
        t.visibleSet.push_back(i);
    }
    t.layoutGrid(1024, 768);
    // This is the index of the last column, not a count: pictures 0 to 4 fill the first row at
    // steps of 100, and picture 5 starts the second at x 18, y -84.
    EXPECT_EQ(t.picsPerRow, 4);
    const float xs[] = {18, 118, 218, 318, 418, 18};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(t.entries[static_cast<size_t>(i)]->pos.x, xs[i]) << i;
    EXPECT_FLOAT_EQ(t.entries[5]->pos.y, -84);
    EXPECT_FLOAT_EQ(t.entries[5]->size.x, 64);
    EXPECT_FLOAT_EQ(t.entries[5]->size.y, 48);

    // Narrower than one column, or no width: one column without margin.
    for (float width : {50.0f, 0.0f, -10.0f}) {
        t.scale.x = width;
        t.layoutGrid(1024, 768);
        EXPECT_EQ(t.picsPerRow, 0) << width;
        EXPECT_FLOAT_EQ(t.entries[1]->pos.x, 0) << width;
        EXPECT_FLOAT_EQ(t.entries[1]->pos.y, -84) << width;
    }

    t.scale.x = 500;
    // Pairs of a rotation and its expected turn, brought within -180 to 180 by whole circles: 270
    // - 360 = -90 and 540 - 360 = 180. Both ends are kept, so -180 does not become 180.
    const std::pair<float, float> turns[] = {{270, -90}, {-90, -90}, {90, 90}, {360, 0}, {45, 45}, {540, 180},
                                             {-180, -180}};
    for (const auto& [rotation, turn] : turns) {
        t.entries[0]->rotation = rotation;
        t.layoutGrid(1024, 768);
        EXPECT_FLOAT_EQ(t.cells[0].turn, turn) << rotation;
        // A picture on its side swaps its extents, so its width becomes 48, the upright height; 45
        // and 180 degrees keep 64.
        const bool quarter = turn == 90 || turn == -90;
        EXPECT_FLOAT_EQ(t.entries[0]->size.x, quarter ? 48 : 64) << rotation;
    }
}

}  // namespace
