// Panels without drawing: placement, scissor, the cross-fade, image headers and the
// script methods' messages.
#include "kinds/LevelAdd.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "BoundLevel.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "scene/Level.h"
#include "script/Script.h"

#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"

namespace {

// Window coordinates here start at the top left with y falling below zero downwards, so the
// defaults row spans 1001 by 100 pixels and ends at y -100. Each row is checked by two opposite
// corners of the quad, corners[0] and corners[2].
TEST(PanelPlacement, Table) {
    struct Case {
        const char* what;
        int winW, winH;
        // A plain function pointer, so the rows' lambdas must not capture anything.
        void (*setUp)(Panel&);
        // The names hold for an unturned panel with positive scale. In the mirrored rows
        // corners[2] lies left of or above corners[0], because the corners keep their order.
        Vector2 topLeft, bottomRight;
    };
    const Case cases[] = {
        {"defaults", 1024, 768, [](Panel&) {}, {0, 0}, {1001, -100}},
        {"keepAspectRatio wide image", 1024, 768,
         [](Panel& p) {
             // imageLoaded and imageSize are set by hand, since no picture is read here. The width
             // stays 300 and the height follows the picture: 300 * 100 / 200 = 150.
             p.keepAspectRatio = p.imageLoaded = true;
             p.imageSize = Vector2(200, 100);
             p.scale = Vector2(300, 300);
         },
         {0, 0}, {300, -150}},
        {"keepAspectRatio tall image", 1024, 768,
         [](Panel& p) {
             p.keepAspectRatio = p.imageLoaded = true;
             p.imageSize = Vector2(100, 200);
             p.scale = Vector2(300, 300);
         },
         {0, 0}, {300, -600}},
        {"keepAspectRatio square image", 1024, 768,
         [](Panel& p) {
             p.keepAspectRatio = p.imageLoaded = true;
             p.imageSize = Vector2(100, 100);
             // The height of 200 is given up for the picture's ratio: a square picture at width
             // 300 is 300 high.
             p.scale = Vector2(300, 200);
         },
         {0, 0}, {300, -300}},
        {"center", 1024, 768,
         [](Panel& p) {
             p.center = true;
             // Centring ignores pos, so this offset must not show in the result: (1024 - 200) / 2
             // = 412 and (768 - 100) / 2 = 334.
             p.pos = Vector3(7, -7, 0);
             p.scale = Vector2(200, 100);
         },
         {412, -334}, {612, -434}},
        {"smartCenter 16:9 in 4:3", 1024, 768,
         [](Panel& p) {
             // smartCenter is the width to height ratio of an area fitted into the window, and
             // scale is a fraction of that area. 1024 / 1.7777778 gives a height of 576, which
             // leaves (768 - 576) / 2 = 96 pixels above and below.
             p.smartCenter = 1.7777778f;
             p.scale = Vector2(1, 1);
         },
         {0, -96}, {1024, -672}},
        {"smartCenter 1:1 in a wide window", 1000, 500,
         [](Panel& p) {
             // In a window wider than the ratio the height is the limit: the area is 500 by 500
             // and starts at x 250. pos.x adds half of 500 to reach 500, and the width is another
             // 250.
             p.smartCenter = 1;
             p.pos = Vector3(0.5f, 0, 0);
             p.scale = Vector2(0.5f, 0.5f);
         },
         {500, 0}, {750, -250}},
        {"percent", 1000, 800,
         [](Panel& p) {
             // Fractions are of the whole window, each axis by its own size, so equal scales of
             // 0.1 give 100 by 80 pixels.
             p.percent = true;
             p.pos = Vector3(0.5f, -0.5f, 0);
             p.scale = Vector2(0.1f, 0.1f);
         },
         {500, -400}, {600, -480}},
        {"mirrored x extends left", 1024, 768,
         [](Panel& p) {
             p.pos = Vector3(500, -10, 0);
             p.scale = Vector2(-200, 100);
         },
         {500, -10}, {300, -110}},
        {"mirrored y extends up", 1024, 768,
         [](Panel& p) {
             p.pos = Vector3(0, -300, 0);
             p.scale = Vector2(10, -100);
         },
         {0, -300}, {10, -200}},
        {"pivot centred", 1024, 768,
         [](Panel& p) {
             p.pos = Vector3(100, -100, 0);
             p.scale = Vector2(20, 10);
             // The pivot is a fraction of the panel's size, with y negative downwards like pos.
             // This one puts the panel's middle on pos, moving the corner 10 left and 5 up.
             p.pivot = Vector2(0.5f, -0.5f);
         },
         {90, -95}, {110, -105}},
        {"turned a quarter counter-clockwise", 1024, 768,
         [](Panel& p) {
             p.pos = Vector3(100, -100, 0);
             p.scale = Vector2(20, 10);
             // The turn is around pos, so corners[0] stays. The opposite corner's offset (20, -10)
             // becomes (10, 20), which ends at (110, -80).
             p.rot.z = 90;
         },
         {100, -100}, {110, -80}},
    };
    // A new panel for each row keeps one row's flags out of the next.
    for (const Case& c : cases) {
        Panel panel;
        c.setUp(panel);
        const PanelQuad quad = panel.placement(c.winW, c.winH);
        EXPECT_NEAR(quad.corners[0].x, c.topLeft.x, 1e-3) << c.what;
        EXPECT_NEAR(quad.corners[0].y, c.topLeft.y, 1e-3) << c.what;
        EXPECT_NEAR(quad.corners[2].x, c.bottomRight.x, 1e-3) << c.what;
        EXPECT_NEAR(quad.corners[2].y, c.bottomRight.y, 1e-3) << c.what;
    }
}

TEST(PanelPlacement, ScreenBoxOfTheTurnedQuadAndTheScaleKeepsItsSign) {
    Panel panel;
    panel.pos = Vector3(100, -100, 3);
    // With the quarter turn the corners lie at x 100 to 110 and y -120 to -100. The recorded box
    // is the upright one around them: its position is the top left corner and its size is
    // positive, 10 by 20, although scale.x is negative.
    panel.scale = Vector2(-20, 10);
    panel.rot.z = 90;
    panel.recordScreenBox(panel.placement(1024, 768));
    EXPECT_NEAR(panel.screenBoxPos.x, 100, 1e-3);
    EXPECT_NEAR(panel.screenBoxPos.y, -100, 1e-3);
    EXPECT_FLOAT_EQ(panel.screenBoxPos.z, 3);
    EXPECT_NEAR(panel.screenBoxSize.x, 10, 1e-3);
    EXPECT_NEAR(panel.screenBoxSize.y, 20, 1e-3);
    EXPECT_FLOAT_EQ(panel.scale.x, -20);
}

// Unlike placement, the resulting box counts y from the bottom of the window: y = window height +
// rect y - height. The third row gives 800 - 20 - 40 = 740, and shows that smartCenter has no
// effect without percent. With both, as in the last row, the fractions are of the fitted area,
// 1024 by 576 with 96 pixels below it.
TEST(PanelScissor, Table) {
    struct Case {
        float rect[4];
        bool percent;
        float smartCenter;
        int winW, winH;
        ScissorRect expected;
    };
    const Case cases[] = {
        {{0.25f, -0.5f, 0.5f, 0.5f}, true, 0, 1000, 800, {250, 0, 500, 400}},
        {{0, 0, -5, 10}, false, 0, 1000, 800, {0, 790, 0, 10}},  // the negative width applies as 0
        {{10, -20, 30, 40}, false, 1.5f, 1000, 800, {10, 740, 30, 40}},
        {{0, 0, 1, 1}, true, 1.7777778f, 1024, 768, {0, 96, 1024, 576}},
    };
    for (const Case& c : cases) {
        Panel panel;
        // The rectangle is set before percent and smartCenter, so its units have to be worked out
        // in scissorBox from the flags at that time, not when it is stored.
        panel.setScissor(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        panel.percent = c.percent;
        panel.smartCenter = c.smartCenter;
        const ScissorRect s = panel.scissorBox(c.winW, c.winH);
        EXPECT_EQ(s.x, c.expected.x);
        EXPECT_EQ(s.y, c.expected.y);
        EXPECT_EQ(s.width, c.expected.width);
        EXPECT_EQ(s.height, c.expected.height);
    }
    Panel panel;
    panel.setScissor(0, 0, -5, 10);
    EXPECT_FLOAT_EQ(panel.scissorRect[2], -5);  // stored as given
    EXPECT_TRUE(panel.scissorOn);
    panel.clearScissor();
    EXPECT_FALSE(panel.scissorOn);
}

// Counts the advanceFade calls until the fade is complete. The limit of 1000 ends the loop when
// the state never reaches 1, so such a failure shows as a wrong count instead of a hang.
int framesToFadeIn(float fade, float timeFactor) {
    Panel panel;
    panel.mouseoverLoaded = true;
    panel.mouseoverFade = fade;
    panel.mouseover = true;
    int frames = 0;
    while (panel.fadeState < 1 && frames < 1000) {
        panel.advanceFade(timeFactor);
        ++frames;
    }
    return frames;
}

TEST(PanelFade, TakesMouseoverFadeFramesAtSixtyFramesPerSecond) {
    // A step is timeFactor / mouseoverFade, so a factor of 2, a frame that took twice as long,
    // halves the count.
    EXPECT_EQ(framesToFadeIn(30, 1), 30);
    EXPECT_EQ(framesToFadeIn(30, 2), 15);

    Panel panel;
    panel.mouseoverLoaded = true;
    // A fade of 4 makes each step 0.25: two steps up reach 0.5, and one step after the mouse has
    // left goes back to 0.25.
    panel.mouseoverFade = 4;
    panel.mouseover = true;
    panel.advanceFade(1);
    panel.advanceFade(1);
    EXPECT_FLOAT_EQ(panel.fadeState, 0.5f);
    panel.mouseover = false;
    panel.advanceFade(1);
    EXPECT_FLOAT_EQ(panel.fadeState, 0.25f);
    // Disabling stops the fade where it stands; enabling an enabled panel changes nothing,
    // enabling a disabled one starts from 0.
    panel.turnMouseoverOff();
    // mouseover is still false, so a running fade would fall to 0 here.
    panel.advanceFade(1);
    EXPECT_FLOAT_EQ(panel.fadeState, 0.25f);
    panel.turnMouseoverOn();
    EXPECT_FLOAT_EQ(panel.fadeState, 0);
    // A value that is neither end of the fade, so a restart from 0 or a jump to 1 would show.
    panel.fadeState = 0.75f;
    panel.turnMouseoverOn();
    EXPECT_FLOAT_EQ(panel.fadeState, 0.75f);
}

// Gives each test its own bound level. The messages are marked after the level is made, so since()
// returns just what the test itself caused.
class PanelScriptTest : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        level = newBoundLevel();
        messages.mark();
    }
    void TearDown() override { dropLevel(level); }

    // Works on currentLevel, not the level member, so it needs the level that SetUp bound. The
    // reference is to the panel the scripts reach as obj.<name>, which lets tests check fields
    // after a script call.
    static Panel& add(const std::string& name) {
        addObject(*currentLevel, name, "panel");
        return *currentLevel->panelMap.get(name);
    }

    Level* level = nullptr;
    ScriptMessageMark messages;
};

TEST_F(PanelScriptTest, LoadReadsTheHeaderAndSizesThePanel) {
    texturetest::writePicture("wide.bmp", 200, 100, {255, 0, 0});
    texturetest::writePicture("tall.bmp", 30, 60, {0, 255, 0});
    Panel& panel = add("loader");
    ASSERT_TRUE(Script::instance().doString("obj.loader:load('wide.bmp')"));
    EXPECT_TRUE(panel.imageLoaded);
    EXPECT_EQ(panel.imagePath.text, "wide.bmp");
    EXPECT_FLOAT_EQ(panel.scale.x, 200);
    EXPECT_FLOAT_EQ(panel.scale.y, 100);
    EXPECT_EQ(panel.imageTexture, 0);  // no texture before a draw
    // A mouseover image also sizes the panel.
    ASSERT_TRUE(Script::instance().doString("obj.loader:loadMouseover('tall.bmp')"));
    EXPECT_TRUE(panel.mouseoverLoaded);
    // scale and imageSize are shared by both images, so the later load replaces the 200 by 100 of
    // the first.
    EXPECT_FLOAT_EQ(panel.scale.x, 30);
    EXPECT_FLOAT_EQ(panel.imageSize.y, 60);

    // A missing file: a message, and the panel as it was, its path too (the next draw's).
    EXPECT_FALSE(panel.loadImage(Panel::Image::Main, Path("none.bmp")));
    EXPECT_EQ(panel.imagePath.text, "wide.bmp");
    EXPECT_FLOAT_EQ(panel.scale.x, 30);
    EXPECT_TRUE(panel.imageLoaded);
    // Counted from the mark in SetUp, so this also shows that the two good loads said nothing.
    ASSERT_EQ(messages.since().size(), 1u);
    // The message gives the reason, as the other loads' messages do (no texture library
    // holds the picture either).
    EXPECT_EQ(messages.since()[0].rfind("Error 1 loading file 'none.bmp', File Not Found : /", 0), 0u)
        << messages.since()[0];
    EXPECT_FALSE(panel.loadImage(Panel::Image::Mouseover, Path("none.bmp")));
    // rfind with position 0 tests how the text begins. The rest of the path depends on the folder
    // the test runs in. The number in the message tells the images apart: 1 for the main one, 3
    // for the mouseover one.
    EXPECT_EQ(messages.newest().rfind("Error 3 loading file 'none.bmp', File Not Found : /", 0), 0u);
    EXPECT_FALSE(panel.loadImage(Panel::Image::Main, Path("ui/logo.tga")));
    EXPECT_EQ(messages.newest(), "Error 1 loading file 'ui/logo.tga', File doesn't exist: no such file or directory");
    {
        std::FILE* file = std::fopen("short.bmp", "wb");
        ASSERT_NE(file, nullptr);
        // Seven bytes: the "BM" that starts a BMP file, then too few for its header, so the
        // failure is about the length and not the signature.
        std::fputs("BMshort", file);
        // Closing writes the buffered bytes out, so it has to come before the load.
        std::fclose(file);
    }
    EXPECT_FALSE(panel.loadImage(Panel::Image::Main, Path("short.bmp")));
    EXPECT_EQ(messages.newest(), "Error 1 loading file 'short.bmp', the file ends inside its header");
    std::remove("short.bmp");
}

// Each row's messages are the expected beginnings, in order. Where runs is false the call raises a
// script error after them. Calls with a dot pass no panel, so the first argument takes its place.
// A table with an unknown name passes the checks and does nothing, without a message.
TEST_F(PanelScriptTest, MethodMessages) {
    add("p");
    struct Case {
        const char* script;
        bool runs;
        std::vector<std::string> messages;
    };
    const std::string bad = "Panel error: bad arguments";
    const std::string noName = "panel error (internal): no name given";
    const std::string scissorCount =
        "Panel Scissor Error: Bad arguments (should be accessed as a class and have 4 arguments)";
    const std::string scissorClass = "Panel Scissor Error: bad arguments (should be accessed as a class)";
    const Case cases[] = {
        {"obj.p.load('x.bmp')", true, {"Panel Error: Bad arguments"}},
        {"obj.p:load(5)", true, {bad, "Error 1 loading file '', "}},
        {"obj.p.load(1, 'x.bmp')", false, {bad, noName}},
        {"obj.p.load({}, 'x.bmp')", false, {noName}},
        {"obj.p.loadMouseover({}, 'x.bmp')", false, {noName}},
        {"obj.p.enableMouseover()", true, {"Panel Error: Bad arguments"}},
        {"obj.p.enableMouseover(3)", true, {bad, noName}},
        {"obj.p:disableMouseover(1)", true, {"Panel DisableMouseover Error: Bad arguments, should be 1"}},
        {"obj.p:scissor(1, 2, 3)", true, {scissorCount}},
        {"obj.p.scissor(1, 1, 2, 3, 4)", true, {scissorClass}},
        {"obj.p:scissor(1, 'a', 3, 4)", true, {bad}},
        {"obj.p.scissor({}, 1, 2, 3, 4)", false, {noName}},
        {"obj.p.scissorOff()", true, {"Panel Scissor Error: Bad arguments (should be accessed as a class and have 0 arguments)"}},
        {"obj.p.scissorOff(2)", true, {scissorClass}},
        {"obj.p.load({name = 'nobody'}, 'x.bmp')", true, {}},
    };
    for (const Case& c : cases) {
        // A new mark for each row, so got holds that script's messages alone.
        messages.mark(c.script);
        EXPECT_EQ(Script::instance().doString(c.script), c.runs) << c.script;
        std::vector<std::string> got = messages.since();
        if (!c.runs && !got.empty()) got.pop_back();  // the script error's own report
        // Messages that end with ", " carry the reader's reason after them.
        ASSERT_EQ(got.size(), c.messages.size()) << c.script;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.messages[i], 0), 0u) << c.script;
    }
    // Looking up the unknown name must not have created an entry for it.
    EXPECT_FALSE(currentLevel->panelMap.contains("nobody"));
    // Still the default width: none of the calls above resized the panel.
    EXPECT_EQ(evalScript("obj.p.scale.x"), "1001");
}

TEST_F(PanelScriptTest, ScissorAndMouseoverSwitchesThroughTheTable) {
    Panel& panel = add("switches");
    ASSERT_TRUE(Script::instance().doString("obj.switches:scissor(1, -2, 3, 4) obj.switches:disableMouseover()"));
    EXPECT_TRUE(panel.scissorOn);
    EXPECT_FLOAT_EQ(panel.scissorRect[1], -2);
    EXPECT_FALSE(panel.mouseoverEnabled);
    ASSERT_TRUE(Script::instance().doString("obj.switches:scissorOff() obj.switches:enableMouseover()"));
    EXPECT_FALSE(panel.scissorOn);
    EXPECT_TRUE(panel.mouseoverEnabled);
    // The mark dates from SetUp, so correct calls of all four methods are shown to be silent.
    EXPECT_TRUE(messages.since().empty());
}

}  // namespace
