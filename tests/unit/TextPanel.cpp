// Text panels without drawing: the percent reference box, scissor rectangles, setting a
// text and the script methods.
#include "kinds/LevelAdd.h"
#include "ui/TextPanel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "BoundLevel.h"
#include "core/Logger.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/FontManager.h"
#include "ui/PercentBox.h"

#include "FontFiles.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"

using fonttest::FontFileBuilder;

namespace {

// Checks percentBox, which gives the box that percent coordinates are measured in. An aspect of 0
// takes the whole window. Otherwise one side keeps the window's size and the other follows from
// the aspect.
TEST(PercentBox, ReferenceBoxByAspect) {
    struct Case {
        float aspect;
        int w, h;
        PercentBox box;
    };
    // Worked for the last row: 900 high at 4:3 gives a width of 1200, and the 400 pixels left over
    // are split, so x is 200. In the taller row 500 pixels are left over vertically, and half of
    // them, with y pointing up from the window's top, gives -250.
    const Case cases[] = {
        {0, 1000, 500, {0, 0, 1000, 500}},
        {1, 1000, 500, {250, 0, 500, 500}},   // wider than square: centred horizontally
        {1, 500, 1000, {0, -250, 500, 500}},  // taller: centred vertically, downward negative
        {2, 1000, 500, {0, 0, 1000, 500}},    // exactly the aspect
        {4.0f / 3, 1600, 900, {200, 0, 1200, 900}},
    };
    for (const Case& c : cases) {
        const PercentBox box = percentBox(c.aspect, c.w, c.h);
        EXPECT_FLOAT_EQ(box.x, c.box.x) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.y, c.box.y) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.width, c.box.width) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.height, c.box.height) << c.aspect << " " << c.w << "x" << c.h;
    }
}

TEST(PercentBox, ScissorRectanglesAsGlTakesThem) {
    struct Case {
        float rect[4];
        bool percent;
        PercentBox box;
        int windowHeight;
        int x, y, w, h;
    };
    // Panels measure y upward from the window's top, while GL wants the lower edge measured from
    // the window's bottom. In the first row the top is -0.1 * 500 = -50 and the height 250, so y
    // is 500 - 50 - 250 = 200. A negative width becomes 0. In the third row y is summed before it
    // is truncated: 100 - 20.5 - 3.5 = 76, where truncating each part first would give 77.
    const Case cases[] = {
        {{0.1f, -0.1f, 0.5f, 0.5f}, true, percentBox(0, 1000, 500), 500, 100, 200, 500, 250},
        {{10, -20, -5, 30}, false, {}, 500, 10, 450, 0, 30},
        {{10.9f, -20.5f, 7.9f, 3.5f}, false, {}, 100, 10, 76, 7, 3},  // truncated toward zero
        {{-3.5f, 0, 1, 1}, false, {}, 100, -3, 99, 1, 1},
    };
    for (const Case& c : cases) {
        const ScissorRect s = scissorRectFor(c.rect, c.percent, c.box, c.windowHeight);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
    }
}

// Gives each test a fresh level and an empty font manager. Both the fonts and currentLevel are
// reached as globals, so anything a test left behind would change the outcome of the next one.
class TextPanelTest : public testing::Test {
protected:
    // The messages are marked last, so whatever the setup itself reports stays out of what a test
    // reads with since().
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        clearFonts();
        level = newBoundLevel();
        messages.mark();
    }
    void TearDown() override {
        dropLevel(level);
        clearFonts();
    }

    // The names are cleared apart from the fonts because they map to font indexes, and an entry
    // left over would point at a font that has been deleted.
    static void clearFonts() {
        fontManager.deleteFonts();
        fontManager.fontNames.clear();
        fontManager.setDefaultFont(0);
    }

    // A block font: glyphs 8 x 12 advancing by 9; 'I' 2 x 12 advancing by 3.
    static int loadBlockFont(const std::string& name) {
        // The font is written to disk and loaded through the manager's own loader, so tests run on
        // a real font file. The narrow 'I' gives the font one glyph of another width.
        std::filesystem::create_directories("fonts");
        FontFileBuilder font = FontFileBuilder::blockFont(8, 12, 9);
        font.setBlock('I', 2, 12, 3);
        font.write("fonts/" + name + ".qzf");
        const int index = fontManager.loadFont(Path("fonts/" + name + ".qzf"));
        // loadFont is given only a path here, so the name is registered by hand. The script's font
        // method finds fonts through this map.
        fontManager.fontNames.get(name) = index;
        fontManager.font(index)->name = name;
        return index;
    }

    // Adds the panel the way a level does, by type name, and then fetches it from the level's map.
    // The same name reaches it from a script as obj.<name>, which is how the method tests call it.
    static TextPanel& add(const std::string& name) {
        addObject(*currentLevel, name, "textpanel");
        return *currentLevel->textPanelMap.get(name);
    }

    // False means that the chunk itself stopped. A method that only reports bad arguments still
    // lets the chunk finish, so the misuse tests expect true here and look at the messages
    // instead.
    static bool run(const std::string& text) { return Script::instance().doString(text); }

    Level* level = nullptr;
    ScriptMessageMark messages;
};

// A refused text must leave the panel as it was: the text stays empty and the scale keeps its
// starting 100.
TEST_F(TextPanelTest, SetTextWithoutFontsOnlyLogs) {
    ASSERT_EQ(fontManager.fontCount(), 0);
    TextPanel& panel = add("lonely");
    const size_t mark = Logs::instance().getLines().count();
    EXPECT_FALSE(panel.setText("hello"));
    EXPECT_EQ(panel.text, "");
    EXPECT_FLOAT_EQ(panel.scale.x, 100);
    const auto& lines = Logs::instance().getLines();
    // Asserted before back() is read, so that the line examined is known to be one that setText
    // added.
    ASSERT_GT(lines.count(), mark);
    EXPECT_NE(lines.back().find("Error, could not set text.  No fonts loaded"), std::string::npos);
}

// Without fonts every draw of a panel failed with a log line, 400 MB of main.log in 3,000
// frames: each panel says it once, and again only once its text or font has changed.
TEST_F(TextPanelTest, DrawWithoutFontsLogsOncePerPanelUntilItsTextChanges) {
    ASSERT_EQ(fontManager.fontCount(), 0);
    TextPanel& first = add("quietFirst");
    TextPanel& second = add("quietSecond");
    const size_t mark = Logs::instance().getLines().count();
    // Counts only lines written after the mark. Matching from the bracket on ties the text to the
    // start of a message, right after the line's prefix.
    const auto said = [mark] {
        size_t n = 0;
        for (const std::string& line : Logs::instance().getLines().since(mark))
            n += line.find("]: Error, trying to draw a text panel when there are no loaded fonts.") != std::string::npos;
        return n;
    };
    const size_t before = said();
    for (int frame = 0; frame < 50; ++frame) {
        first.draw(Layer2dGl{});
        second.draw(Layer2dGl{});
    }
    // A hundred draws give two lines, one for each panel.
    EXPECT_EQ(said() - before, 2u);

    // A font comes and goes; only the panel whose text changed meanwhile says it again.
    loadBlockFont("passing");
    // The text has to change while a font is loaded, since setText fails without one and leaves
    // the old text. Deleting the fonts afterwards brings the error back, and the total becomes 2 +
    // 1 = 3.
    first.setText("changed");
    fontManager.deleteFonts();
    for (int frame = 0; frame < 50; ++frame) {
        first.draw(Layer2dGl{});
        second.draw(Layer2dGl{});
    }
    EXPECT_EQ(said() - before, 3u);
}

TEST_F(TextPanelTest, SetTextSizesTheBox) {
    loadBlockFont("block");
    TextPanel& pixel = add("pixel");
    // The last glyph of a line counts with its width and not its advance, so "AB" is 9 + 8 = 17
    // wide. The widest line sets the width, and two lines of 12 make 24.
    pixel.setText("AB\nA");
    EXPECT_FLOAT_EQ(pixel.textSize.x, 17);
    EXPECT_FLOAT_EQ(pixel.textSize.y, 24);
    EXPECT_FLOAT_EQ(pixel.scale.x, 17);  // in pixels: the text's natural size
    EXPECT_FLOAT_EQ(pixel.scale.y, 24);

    TextPanel& percent = add("percent");
    percent.percent = true;
    percent.setText("AB");  // the first text: its pixel size becomes the fractions
    EXPECT_FLOAT_EQ(percent.scale.x, 17);
    // The box is now 0.01 of a unit for each text pixel. "ABAB" is 3 * 9 + 8 = 35 pixels wide, so
    // the width grows to 0.35, while the height stays 0.12 because there is still one line.
    percent.scale = Vector2(0.17f, 0.12f);
    percent.setText("ABAB");  // the box keeps its proportion to the text
    EXPECT_FLOAT_EQ(percent.textSize.x, 35);
    EXPECT_FLOAT_EQ(percent.scale.x, 0.35f);
    EXPECT_FLOAT_EQ(percent.scale.y, 0.12f);
}

// Covers text() as setter and getter. A colon call passes the object as the first argument, so one
// argument means get and two mean set; that is why the misuse messages count one more than the
// script shows.
TEST_F(TextPanelTest, TextMethod) {
    loadBlockFont("block");
    TextPanel& panel = add("label");
    ASSERT_TRUE(run("obj.label:text('AB')"));
    EXPECT_EQ(panel.text, "AB");
    EXPECT_FLOAT_EQ(panel.scale.x, 17);
    EXPECT_EQ(evalScript("obj.label:text()"), "AB");
    // Numbers are accepted as text and written with six significant digits, so 1/3 becomes
    // 0.333333 and whole numbers get no decimal point.
    const std::pair<const char*, const char*> numbers[] = {{"3.25", "3.25"}, {"2", "2"}, {"1/3", "0.333333"},
                                                           {"1e20", "1e+20"}};
    for (const auto& [number, text] : numbers) {
        ASSERT_TRUE(run(std::string("obj.label:text(") + number + ")"));
        EXPECT_EQ(panel.text, text);
    }
    EXPECT_TRUE(messages.since().empty());

    struct Misuse {
        const char* call;
        const char* message;
    };
    // The rows fail at different stages: the argument count, then a first argument that is no
    // table, then a table without a name.
    const Misuse misuses[] = {
        {"obj.label.text()", "TextPanel:text() Error: Bad arguments.  There should be 1 or 2 arguments, but there was 0"},
        {"obj.label:text('a', 'b')",
         "TextPanel:text() Error: Bad arguments.  There should be 1 or 2 arguments, but there was 3"},
        {"obj.label.text('AB')", "TextPanel text() error: bad arguments, should be accessed as a class"},
        {"obj.label.text({}, 'AB')", "TextPanel error (internal): no name given"},
    };
    for (const Misuse& m : misuses) {
        messages.mark(m.call);
        ASSERT_TRUE(run(m.call));
        EXPECT_EQ(messages.since(), std::vector<std::string>{m.message});
        // The value is the last one the number loop set, so this shows that none of the refused
        // calls touched the text.
        EXPECT_EQ(panel.text, "1e+20") << m.call;
    }
    // Unlike the misuses above, a second argument of an unusable type does change the panel: the
    // message is logged and the text ends up empty.
    messages.mark("other type");
    ASSERT_TRUE(run("obj.label:text(true)"));
    EXPECT_EQ(messages.since(), std::vector<std::string>{"TextPanel error: bad arguments, could not convert type"});
    EXPECT_EQ(panel.text, "");
    // A table whose name reaches no text panel touches nothing.
    messages.mark("gone");
    ASSERT_TRUE(run("obj.label.text({name = 'gone'}, 'x')"));
    // select('#') counts returned values, which tells returning nothing apart from returning nil.
    EXPECT_EQ(evalScript("select('#', obj.label.text({name = 'gone'}))"), "0");
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(TextPanelTest, FontMethod) {
    loadBlockFont("zeta");
    // With zeta loaded as well, a panel that fell back to another font could be told apart from
    // one that really uses alpha.
    const int alpha = loadBlockFont("alpha");
    fontManager.fontNames.get("beta") = alpha;  // two names for one font: the first in name order
    TextPanel& panel = add("label");
    EXPECT_EQ(evalScript("select('#', obj.label:font())"), "0");  // -1: the default font has no name here
    ASSERT_TRUE(run("obj.label:font('beta')"));
    EXPECT_EQ(panel.font, alpha);
    EXPECT_EQ(evalScript("obj.label:font()"), "alpha");
    EXPECT_TRUE(messages.since().empty());

    struct Misuse {
        const char* call;
        std::vector<std::string> messages;
    };
    // The last two rows log two messages because the method carries on after the first complaint.
    // The number 3 yields an empty name, which is then looked up and not found.
    const Misuse misuses[] = {
        {"obj.label:font('nope')", {"Error, no font named 'nope'"}},
        {"obj.label.font()", {"TextPanel Error: Bad arguments"}},
        {"obj.label:font('a', 'b')", {"TextPanel Error: Bad arguments"}},
        {"obj.label:font(3)", {"TextPanel error: bad arguments", "Error, no font named ''"}},
        {"obj.label.font(1, 'zeta')", {"TextPanel error: bad arguments", "TextPanel error (internal): no name given"}},
    };
    for (const Misuse& m : misuses) {
        messages.mark(m.call);
        ASSERT_TRUE(run(m.call));
        // The whole list is compared, so an extra message or another order fails too.
        EXPECT_EQ(messages.since(), m.messages);
        EXPECT_EQ(panel.font, alpha) << m.call;
    }
}

TEST_F(TextPanelTest, ScissorMethod) {
    TextPanel& panel = add("clip");
    // Setting a rectangle also switches scissoring on; no separate call is needed. The values are
    // stored as given, the negative y included.
    ASSERT_TRUE(run("obj.clip:scissor(1, -2, 3, 4)"));
    EXPECT_TRUE(panel.scissorOn);
    EXPECT_FLOAT_EQ(panel.scissorRect[0], 1);
    EXPECT_FLOAT_EQ(panel.scissorRect[1], -2);
    EXPECT_FLOAT_EQ(panel.scissorRect[2], 3);
    EXPECT_FLOAT_EQ(panel.scissorRect[3], 4);

    struct Misuse {
        const char* call;
        const char* message;
    };
    // Five arguments are expected, the object and four numbers. The second row has the right count
    // but starts with a number, and the third has the right count and object but a string among
    // the numbers.
    const Misuse misuses[] = {
        {"obj.clip:scissor(1, 2, 3)",
         "Panel Scissor Error: Bad arguments (should be accessed as a class and have 4 arguments)"},
        {"obj.clip.scissor(1, 2, 3, 4, 5)", "Panel Scissor Error: bad arguments (should be accessed as a class)"},
        {"obj.clip:scissor(1, 'x', 3, 4)", "Panel error: bad arguments"},
    };
    for (const Misuse& m : misuses) {
        messages.mark(m.call);
        ASSERT_TRUE(run(m.call));
        // Only the newest message is compared here, not the full list.
        EXPECT_EQ(messages.newest(), m.message);
        EXPECT_FLOAT_EQ(panel.scissorRect[0], 1) << m.call;
    }
    // A missing name stops the running chunk.
    messages.mark("no name");
    // This is the one misuse that raises a script error, so run returns false and the assignment
    // after the call never happens. `reached` reading as nil proves that.
    EXPECT_FALSE(run("obj.clip.scissor({}, 5, 6, 7, 8); reached = true"));
    EXPECT_EQ(messages.since().front(), "panel error (internal): no name given");
    EXPECT_EQ(evalScript("reached"), "nil");
    EXPECT_FLOAT_EQ(panel.scissorRect[0], 1);
}

}  // namespace
