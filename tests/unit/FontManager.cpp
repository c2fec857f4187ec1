// Fonts, the font manager and the text and font tables, without a GL context: files are
// read and measured; GL objects wait for a context (the drawing tests have one).
#include "ui/FontManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/Logger.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "script/Script.h"

#include "FontFiles.h"
#include "HeapPeak.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"

using fonttest::FontFileBuilder;

namespace {

// True when a line of the channel logged since `mark` ends with `text`.
bool loggedSince(LogChannel channel, size_t mark, const std::string& text) {
    // Looks at the end of each line only, so whatever the log puts before the text does not
    // matter, and a short text such as "Error, file " matches a line where the file name is empty.
    for (const std::string& line : Logs::channel(channel).getLines().since(mark))
        if (line.ends_with(text)) return true;
    return false;
}

// Taken before an action, the count serves as the mark for loggedSince; taken before and after,
// equal counts show that nothing was logged.
size_t lineCount(LogChannel channel) { return Logs::channel(channel).getLines().count(); }

// Writes a set of good and broken font files before each test, so that a test can load them by
// relative path. The font manager and the Lua state are shared by the whole process, so tests
// compare indices and counts with what they find rather than with fixed numbers.
class FontTest : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        std::filesystem::create_directories("fonts");
        // Glyphs 8 x 12 advancing by 9; 'W' wider.
        FontFileBuilder block = FontFileBuilder::blockFont(8, 12, 9);
        // The wide 'W' tells width from advance: "AW" measures 9 + 14 = 23, the advance of 'A'
        // plus the width of the last glyph, not its advance of 15.
        block.setBlock('W', 14, 12, 15);
        block.write("fonts/block.qzf");
        FontFileBuilder::blockFont(4, 20, 5).write("fonts/tall.qzf");
        FontFileBuilder wrongMagic(16, 16);
        wrongMagic.magic = "QZF2";
        wrongMagic.write("fonts/wrong.qzf");
        fonttest::Bytes cut = FontFileBuilder(16, 16).bytes();
        // Ten bytes fewer leave the header whole and the pixels short.
        cut.resize(cut.size() - 10);
        FontFileBuilder::writeBytes("fonts/cut.qzf", cut);
        FontFileBuilder wide(16, 16);
        // The header claims 1048576 pixels of width while the bitmap stays 16 x 16, so the file
        // has to be refused by its stated size.
        wide.width = 1 << 20;
        wide.write("fonts/wide.qzf");
        // The content is a good font, so the refusal of this file can come only from the
        // upper-case extension.
        FontFileBuilder::writeBytes("fonts/Caps.QZF", FontFileBuilder(16, 16).bytes());
        messages.mark();
    }

    // Sets the path and reads nothing; the file is opened later, by update.
    static Font fontAt(const std::string& file) {
        Font font;
        font.path = Path(file);
        return font;
    }

    ScriptMessageMark messages;
};

TEST_F(FontTest, MadeFromItsFileAtTheFirstUpdate) {
    Font font = fontAt("fonts/block.qzf");
    const size_t mark = lineCount(LogChannel::Text);
    EXPECT_TRUE(font.update());
    EXPECT_TRUE(loggedSince(LogChannel::Text, mark, "[Font::remakeFont] remake fonts/block.qzf"));
    // Set to 1 even though there is no GL context; the files refused below show that it does not
    // mean a usable font.
    EXPECT_EQ(font.bitmap, 1);
    EXPECT_FLOAT_EQ(font.lineHeight, 12);
    EXPECT_FLOAT_EQ(font.glyphs['A'].offsetY, 0);  // lowered by the line height
    EXPECT_FLOAT_EQ(font.glyphs['A'].texLeft, 0.125f);
    // 'A' is 65, which is column 1 of 8 and row 8 of 16, hence 0.125 and 0.5.
    EXPECT_FLOAT_EQ(font.glyphs['A'].texTop, 0.5f);
    EXPECT_FLOAT_EQ(font.getSize("AW").x, 9 + 14);
    EXPECT_FLOAT_EQ(font.getSize("AW").y, 12);
    EXPECT_FLOAT_EQ(font.getSizeSmart("A\nA").y, 24);
    EXPECT_FLOAT_EQ(font.getDisplacement("A\nA").y, 24);
}

TEST_F(FontTest, RefusedFilesAndTheirMessages) {
    struct Case {
        const char* file;
        LogChannel channel;
        const char* logged;  // null: a script message instead
        // Expected Font::bitmap: 0 when the name is refused or the file is missing, 1 when the
        // file was there and its content was refused.
        int bitmap;
    };
    const std::string absolute = platform::workingDirectory();
    const Case cases[] = {
        {"fonts/Caps.QZF", LogChannel::Script, nullptr, 0},
        {"fonts/.qzf", LogChannel::Text, "Error, file ", 0},
        {"fonts/none.qzf", LogChannel::Text, "doesn't exist: no such file or directory", 0},
        {"fonts/wrong.qzf", LogChannel::Main, "unknown font format :QZF2", 1},
        {"fonts/cut.qzf", LogChannel::Text, "Error, font fonts/cut.qzf is shorter than its header and pixels", 1},
        {"fonts/wide.qzf", LogChannel::Text, "Error, font fonts/wide.qzf has an unusable texture size 1048576 x 16", 1},
    };
    for (const Case& c : cases) {
        Font font = fontAt(c.file);
        const size_t mark = lineCount(c.channel);
        EXPECT_FALSE(font.update()) << c.file;
        if (c.logged) {
            EXPECT_TRUE(loggedSince(c.channel, mark, c.logged)) << c.file;
        } else {
            EXPECT_EQ(messages.newest(),
                      "ERROR, could not make font 'fonts/Caps.QZF' because freetype is not included with this build.");
        }
        EXPECT_EQ(font.bitmap, c.bitmap) << c.file;
        // A refused font has to measure as nothing instead of keeping values from a half-read
        // header.
        EXPECT_FLOAT_EQ(font.lineHeight, 0) << c.file;
        EXPECT_FLOAT_EQ(font.getSize("AB").x, 0) << c.file;
    }
    // The table above checks just the end of the line; here the whole message is compared, with
    // the absolute path in it.
    Font missing = fontAt("fonts/none.qzf");
    const size_t mark = lineCount(LogChannel::Text);
    missing.update();
    EXPECT_TRUE(loggedSince(LogChannel::Text, mark,
                            "[Font::remakeFont] Error, font " + absolute + "fonts/none.qzf doesn't exist: no such file or directory"));
}

// A file of 1 GiB (sparse) is read no further than what its header says a font holds: a
// font of 16 x 16 pixels followed by a gigabyte of nothing loads, a gigabyte that is no
// font is refused, each holding no more than a few pages.
TEST_F(FontTest, AFontFileIsReadNoFurtherThanItsHeaderSays) {
    if (!heappeak::available()) GTEST_SKIP() << "no allocator hooks in this build";
    const std::uintmax_t gigabyte = std::uintmax_t(1) << 30;
    FontFileBuilder::blockFont(4, 4, 5, 64, 64).write("fonts/padded.qzf");
    // Growing a file this way fills it with zeros, which on most file systems takes no disk space.
    // The header still describes 64 x 64 pixels, so everything after them is surplus.
    std::filesystem::resize_file("fonts/padded.qzf", gigabyte);
    FontFileBuilder::writeBytes("fonts/junk.qzf", {'j', 'u', 'n', 'k'});
    std::filesystem::resize_file("fonts/junk.qzf", gigabyte);
    const struct {
        const char* file;
        bool made;
    } cases[] = {{"fonts/padded.qzf", true}, {"fonts/junk.qzf", false}};
    for (const auto& c : cases) {
        Font font = fontAt(c.file);
        // Starts as the opposite of what is expected, so the check below fails if update never
        // assigns it.
        bool made = !c.made;
        // The limit is 1 MiB against a file of 1 GiB. The padded font needs 5388 bytes of header
        // and 4096 of pixels, so reading on to the end of the file would break the limit at once.
        EXPECT_LT(heappeak::during([&] { made = font.update(); }), 1 << 20) << c.file;
        EXPECT_EQ(made, c.made) << c.file;
    }
    Font padded = fontAt("fonts/padded.qzf");
    ASSERT_TRUE(padded.update());
    EXPECT_FLOAT_EQ(padded.getSize("AB").x, 9);
    // The fixture does not clean up, so these large files are removed here.
    std::filesystem::remove("fonts/padded.qzf");
    std::filesystem::remove("fonts/junk.qzf");
}

TEST_F(FontTest, AFailedMakeIsSaidOnceAndNotTriedAgain) {
    struct Case {
        const char* file;
        const char* message;  // the one script message of the failure
    };
    const Case cases[] = {
        {"fonts/none.qzf", "Error loading font file 'fonts/none.qzf', no such file or directory"},
        {"fonts/wrong.qzf", "Error loading font file 'fonts/wrong.qzf', not a font file"},
        {"fonts/cut.qzf", "Error loading font file 'fonts/cut.qzf', shorter than its header and pixels"},
        {"fonts/wide.qzf", "Error loading font file 'fonts/wide.qzf', unusable texture size"},
        {"fonts/.qzf", "Error loading font file 'fonts/.qzf', no file name given"},
        {"fonts/Caps.QZF", "ERROR, could not make font 'fonts/Caps.QZF' because freetype is not included with this build."},
    };
    for (const Case& c : cases) {
        Font font = fontAt(c.file);
        messages.mark(c.file);
        const size_t text = lineCount(LogChannel::Text);
        EXPECT_FALSE(font.update()) << c.file;
        // Compares the whole list, so a second message for the same failure would fail the test
        // too.
        EXPECT_EQ(messages.since(), std::vector<std::string>{c.message}) << c.file;
        // The same reason goes to the text log, built from the loadError the font keeps.
        EXPECT_TRUE(loggedSince(LogChannel::Text, text,
                                "[Font::update] Error loading file '" + std::string(c.file) + "', " + font.loadError))
            << c.file;
        // Draws and measures of later frames neither read the file again nor log.
        const size_t textAfter = lineCount(LogChannel::Text);
        const size_t mainAfter = lineCount(LogChannel::Main);
        // Each round stands for a frame that updates and measures the failed font. The answers
        // stay false and 0, while the line counts taken just before must not move.
        for (int frame = 0; frame < 5; ++frame) {
            EXPECT_FALSE(font.update()) << c.file;
            EXPECT_FLOAT_EQ(font.getSize("AB").x, 0) << c.file;
            font.getSizeSmart("AB");
        }
        EXPECT_EQ(lineCount(LogChannel::Text), textAfter) << c.file;
        EXPECT_EQ(lineCount(LogChannel::Main), mainAfter) << c.file;
        EXPECT_EQ(messages.since().size(), 1u) << c.file;
    }
}

TEST_F(FontTest, AnotherSizeOfAFailedFontIsTried) {
    Font font = fontAt("fonts/later.qzf");
    EXPECT_FALSE(font.update());
    FontFileBuilder::blockFont(8, 12, 9).write("fonts/later.qzf");
    EXPECT_FALSE(font.update());  // the same request: not read again
    // The size is part of what identifies a request, so changing it makes the font try its file
    // again, which exists by now.
    font.size = 12;
    EXPECT_TRUE(font.update());
    EXPECT_FLOAT_EQ(font.getSize("A").x, 8);
    // Removed so that a later run in the same directory again starts with the file missing.
    std::filesystem::remove("fonts/later.qzf");
}

TEST_F(FontTest, AFailedRemakeKeepsWhatTheFontHad) {
    Font font = fontAt("fonts/block.qzf");
    ASSERT_TRUE(font.update());
    // Another path is a new request, so the file is read and refused; the line height of 12 and
    // the width of 8 are still those of the first file.
    font.path = Path("fonts/cut.qzf");
    EXPECT_FALSE(font.update());
    EXPECT_FLOAT_EQ(font.lineHeight, 12);
    EXPECT_FLOAT_EQ(font.getSize("A").x, 8);
}

TEST_F(FontTest, AnEmptyPathIsNeverMade) {
    Font font = fontAt("");
    const size_t textMark = lineCount(LogChannel::Text);
    const size_t mainMark = lineCount(LogChannel::Main);
    // An empty path counts as nothing to do: update reports success and writes no line, unlike
    // "fonts/.qzf", which is refused as having no name.
    EXPECT_TRUE(font.update());
    EXPECT_EQ(lineCount(LogChannel::Text), textMark);
    EXPECT_EQ(lineCount(LogChannel::Main), mainMark);
    EXPECT_FLOAT_EQ(font.getSize("abc").x, 0);
}

TEST_F(FontTest, BytesWithoutGlyphsMeasureNothing) {
    Font font = fontAt("fonts/block.qzf");
    const Vector2 plain = font.getSize("AB\nA");
    // The literals are split because a hex escape takes every hex digit that follows: without the
    // break, the B after \xff and the A after \xa9 would become part of the escape. The bytes from
    // 0x80 up have no glyph and must add neither width nor height.
    const Vector2 mixed = font.getSize("A\x80\xff" "B\n\xc3\xa9" "A");
    EXPECT_FLOAT_EQ(mixed.x, plain.x);
    EXPECT_FLOAT_EQ(mixed.y, plain.y);
}

class FontManagerTest : public FontTest {};

TEST_F(FontManagerTest, EveryOperationChecksItsIndex) {
    const int first = fontManager.loadFont(Path("fonts/block.qzf"));
    const int tall = fontManager.loadFont(Path("fonts/tall.qzf"));
    EXPECT_EQ(tall, first + 1);
    fontManager.font(tall)->leading = 1.5f;
    // The line height is multiplied by the leading: 20 * 1.5 = 30. The width below is 5 + 4 = 9
    // and is not affected.
    EXPECT_EQ(fontManager.getLineHeight(tall), 30);
    EXPECT_FLOAT_EQ(fontManager.getSize(tall, "AA").x, 9);

    // Covers both sides of the valid range: negative indices, the first one past the last font,
    // and one far beyond it.
    for (int bad : {-1, -7, fontManager.fontCount(), 1 << 30}) {
        messages.mark("bad index");
        const Vector2 size = fontManager.getSize(bad, "hi");
        EXPECT_FLOAT_EQ(size.x, 0);
        EXPECT_EQ(messages.since(), (std::vector<std::string>{"ERROR: trying to get size of a font that doesn't exist",
                                                              "FontID: " + std::to_string(bad), "Text: hi"}));
        EXPECT_FLOAT_EQ(fontManager.getSizeSmart(bad, "hi").y, 0);
        EXPECT_FLOAT_EQ(fontManager.getDisplacement(bad, "hi").y, 0);
        fontManager.drawText(bad, 0, 0, 0, "hi", 1, 1, TextDrawState{});  // draws nothing, touches no font
        // For the line height, -1 is not a bad index but stands for font 0, which the next test
        // checks.
        if (bad != -1) {
            EXPECT_EQ(fontManager.getLineHeight(bad), 0);
        }
    }
}

TEST_F(FontManagerTest, LineHeightOfMinusOneIsFontZerosEvenWithAnotherDefault) {
    // When this test runs alone no font has been loaded yet, and font 0 has to exist.
    if (fontManager.fontCount() == 0) fontManager.loadFont(Path("fonts/block.qzf"));
    const int other = fontManager.loadFont(Path("fonts/tall.qzf"));
    // Makes the default differ from font 0; otherwise the check could not tell which of the two -1
    // selects.
    fontManager.setDefaultFont(other);
    const Font& zero = *fontManager.font(0);
    EXPECT_EQ(fontManager.getLineHeight(-1), static_cast<int>(zero.lineHeight * zero.leading));
    // The manager outlives the test, so the default is put back for those that follow.
    fontManager.setDefaultFont(0);
}

class TextTableTest : public FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        // SetUp runs for every test, but the script tables must be registered once per process.
        static std::once_flag registered;
        std::call_once(registered, FontManager::registerScript);
    }
    static bool run(const std::string& text) { return Script::instance().doString(text); }
};

TEST_F(TextTableTest, LoadFontNamesTheFontAndMeasures) {
    ASSERT_TRUE(run("text.loadFont('block', 'fonts/block.qzf')"));
    const int index = fontManager.fontNames.get("block");
    // A new name is given the index at the end of the list.
    EXPECT_EQ(index, fontManager.fontCount() - 1);
    EXPECT_EQ(fontManager.font(index)->name, "block");
    EXPECT_EQ(evalScript("text.getSize('block', 'AW').x"), "23");
    EXPECT_EQ(evalScript("text.getSize('block', 'AW').y"), "12");
    // The doubled backslashes leave the escapes for Lua to read. The empty line in the middle
    // counts, so three lines of 12 give 36.
    EXPECT_EQ(evalScript("text.getSizeSmart('block', 'A\\n\\nW').y"), "36");
    EXPECT_EQ(evalScript("text.getDisplacement('block', 'A').x"), "8");
    // A number is taken in its text form, as a font name and as a text.
    ASSERT_TRUE(run("text.loadFont(12, 'fonts/block.qzf')"));
    // 1234 is measured as four characters: three advances of 9 and a last width of 8 make 35.
    EXPECT_EQ(evalScript("text.getSize(12, 1234).x"), "35");
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(TextTableTest, UnknownFontNamesReportAndGiveNothing) {
    for (const char* function : {"getSize", "getSizeSmart", "getDisplacement"}) {
        messages.mark(function);
        // select('#') counts the returned values, so 0 means nothing came back, where a returned
        // nil would count as 1.
        EXPECT_EQ(evalScript(std::string("select('#', text.") + function + "('x', 'abc'))"), "0");
        EXPECT_EQ(messages.since(), std::vector<std::string>{"getSize error: font 'x' not found."});
    }
    // Missing or odd arguments are empty texts, not a crash.
    messages.mark("odd arguments");
    EXPECT_EQ(evalScript("select('#', text.getSize())"), "0");
    EXPECT_EQ(evalScript("select('#', text.getSize({}))"), "0");
    // Both calls end up with an empty font name and so give the same message, which is kept as one
    // line with a repeat count.
    EXPECT_EQ(messages.since(), (std::vector<std::string>{"getSize error: font '' not found. [X2]"}));
    // Checked only for not raising a Lua error.
    EXPECT_TRUE(run("text.loadFont()"));
    EXPECT_TRUE(run("text.defaultFont()"));
}

TEST_F(TextTableTest, AFailedLoadIsSaidAtTheLoadAndALaterLoadTriesAgain) {
    messages.mark();
    const size_t text = lineCount(LogChannel::Text);
    ASSERT_TRUE(run("text.loadFont('soon', 'fonts/soon.qzf')"));
    EXPECT_EQ(messages.since(),
              std::vector<std::string>{"Error loading font file 'fonts/soon.qzf', no such file or directory"});
    EXPECT_TRUE(loggedSince(LogChannel::Text, text,
                            "[Font::Init] Error loading file 'fonts/soon.qzf', no such file or directory"));
    // A font that failed to load still has its name and table, so measuring gives 0 and no "not
    // found" message.
    EXPECT_EQ(evalScript("text.getSize('soon', 'A').x"), "0");
    EXPECT_EQ(evalScript("type(font.soon)"), "table");
    FontFileBuilder::blockFont(8, 12, 9).write("fonts/soon.qzf");
    EXPECT_EQ(evalScript("text.getSize('soon', 'A').x"), "0");  // the failed font is not read again
    // Loading by name is an explicit request and tries the file again even though path and size
    // are the same; measuring alone, as just above, does not.
    ASSERT_TRUE(run("text.loadFont('soon', 'fonts/soon.qzf')"));
    EXPECT_EQ(evalScript("text.getSize('soon', 'A').x"), "8");
    // Still the one message from the first load: neither the measuring nor the load that worked
    // added any.
    EXPECT_EQ(messages.since().size(), 1u);
    std::filesystem::remove("fonts/soon.qzf");
}

TEST_F(TextTableTest, DefaultFontByNameAndUnknownNamesSelectFontZero) {
    ASSERT_TRUE(run("text.loadFont('tallDefault', 'fonts/tall.qzf')"));
    ASSERT_TRUE(run("text.defaultFont('tallDefault')"));
    EXPECT_EQ(fontManager.getDefaultFont(), fontManager.fontNames.get("tallDefault"));
    ASSERT_TRUE(run("text.defaultFont('nope')"));
    EXPECT_EQ(fontManager.getDefaultFont(), 0);
    // The unknown name is recorded and points to font 0, so from here on it is found like any
    // other name.
    EXPECT_TRUE(fontManager.fontNames.contains("nope"));
    EXPECT_EQ(fontManager.fontNames.get("nope"), 0);
}

TEST_F(TextTableTest, FontTablesBindTheLiveFields) {
    ASSERT_TRUE(run("text.loadFont('good', 'fonts/block.qzf')"));
    ASSERT_TRUE(run("text.loadFont('lost', 'fonts/none.qzf')"));
    // Taken once both fonts are loaded and used across the reloads below, which must leave the
    // Font objects where they are.
    Font& good = *fontManager.font(fontManager.fontNames.get("good"));
    Font& lost = *fontManager.font(fontManager.fontNames.get("lost"));
    // Only a font whose file was never opened shows its size.
    EXPECT_EQ(evalScript("font.good.size"), "nil");
    EXPECT_EQ(evalScript("font.lost.size"), "10");
    // Writes through the tables reach the C++ fields directly, with no call to apply them.
    ASSERT_TRUE(run("font.good.spacing = 2; font.good.leading = 1.5; font.lost.size = 14"));
    EXPECT_FLOAT_EQ(good.spacing, 2);
    EXPECT_FLOAT_EQ(good.leading, 1.5f);
    EXPECT_EQ(lost.size, 14u);
    // The spacing multiplies the advance: 9 * 2 plus the last width of 8 gives 26.
    EXPECT_EQ(evalScript("text.getSize('good', 'AA').x"), "26");
    // A font loaded again under its name is made again in its place, its table anew: a font
    // whose file opened no longer shows its size, one whose file is gone shows it.
    const int count = fontManager.fontCount();
    // Swaps the two cases: the good font loses its file and the lost one gains a file that opens.
    ASSERT_TRUE(run("text.loadFont('good', 'fonts/none.qzf'); text.loadFont('lost', 'fonts/tall.qzf')"));
    EXPECT_EQ(fontManager.fontCount(), count);
    EXPECT_EQ(fontManager.font(fontManager.fontNames.get("good")), &good);
    EXPECT_EQ(fontManager.font(fontManager.fontNames.get("lost")), &lost);
    EXPECT_EQ(evalScript("font.good.size"), "10");
    EXPECT_EQ(evalScript("font.lost.size"), "nil");
    // Loading again resets the spacing of 2 and the leading of 1.5 to their defaults of 1.
    EXPECT_EQ(evalScript("font.good.spacing .. ' ' .. font.good.leading"), "1 1");
    EXPECT_EQ(evalScript("text.getSize('lost', 'AA').x"), "9");
    // The new table has to be bound to the same Font, which the reference taken before the reload
    // shows.
    ASSERT_TRUE(run("font.lost.spacing = 3"));
    EXPECT_FLOAT_EQ(lost.spacing, 3);
}

// A font loaded again under its name replaces the one the name names, whether its file
// loads or not: thousands of loads hold what one does, and the name measures with the
// newest font. A name that only selects another font (text.defaultFont) gets its own.
TEST_F(TextTableTest, AFontLoadedAgainReplacesTheOneItsNameNames) {
    ASSERT_TRUE(run("text.loadFont('again', 'fonts/block.qzf')"));
    const int index = fontManager.fontNames.get("again");
    const int count = fontManager.fontCount();
    // Odd rounds fail and even rounds succeed, so an even count ends on the tall font and covers
    // both kinds of replacement.
    ASSERT_TRUE(run("function loadAgain(n) for i = 1, n do "
                    "text.loadFont('again', i % 2 == 0 and 'fonts/tall.qzf' or 'fonts/none.qzf') end end"));
    // Until the logs hold all they keep, their lines add up.
    ASSERT_TRUE(run("loadAgain(2000); collectgarbage()"));
    if (heappeak::available()) {
        const heappeak::Usage used = heappeak::measure([] { run("loadAgain(2000); collectgarbage()"); });
        // What is still held after 2000 more loads must stay below 64 KiB, about 32 bytes a load,
        // so a font or table left behind each time would show. Collecting first keeps plain Lua
        // garbage out of the figure.
        EXPECT_LT(heappeak::held.load(), 64 << 10) << "peak " << used.peak;
    }
    EXPECT_EQ(fontManager.fontCount(), count);
    EXPECT_EQ(fontManager.fontNames.get("again"), index);
    // 5 + 4 = 9 comes from the tall font, the last one loaded.
    EXPECT_EQ(evalScript("text.getSize('again', 'AA').x"), "9");
    ASSERT_TRUE(run("text.loadFont('again', 'fonts/block.qzf')"));
    EXPECT_EQ(evalScript("text.getSize('again', 'AW').x"), "23");

    const std::string zero = fontManager.font(0)->path.text;
    // The name now points to font 0 without owning it. Loading under that name must therefore add
    // a font at the end, at index count, and leave the path of font 0 as it was.
    ASSERT_TRUE(run("text.defaultFont('selects')"));
    ASSERT_TRUE(run("text.loadFont('selects', 'fonts/tall.qzf')"));
    EXPECT_EQ(fontManager.fontNames.get("selects"), count);
    EXPECT_EQ(fontManager.font(0)->path.text, zero);
}

}  // namespace
