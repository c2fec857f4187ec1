/*
 * Checks how a Path, a text plus a kind (0 relative, 1 absolute), is turned into its relative and
 * absolute forms and into the name given to the OS, and how the free functions take path texts
 * apart. The PathTest cases depend on the process's current folder, which the fixture also records
 * in System for the length of a test. The PathText cases work on text alone and need no fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Path.h"
#include "core/System.h"

namespace {

// The working directory as the start-up records it: this process's, with a trailing '/'.
class PathTest : public testing::Test {
protected:
    // The old value is kept because System is shared by the whole process. The '/' added here
    // matters: the expected absolute forms are this text with the relative name put straight after
    // it.
    void SetUp() override {
        saved = System::get().workingDirectory;
        work = std::filesystem::current_path().string() + "/";
        System::get().workingDirectory = work;
    }
    void TearDown() override { System::get().workingDirectory = saved; }
    std::string saved, work;
};

// Goes through setAbsolute to get kind 1. The constructor does not do this for the same text:
// ARootedNameIsUsedAsItIs uses both on work + "sub/a.bmp" and gets different relative forms.
Path absolutePath(const std::string& text) {
    Path p;
    p.setAbsolute(text);
    return p;
}

}  // namespace

TEST_F(PathTest, ConstructionAndKinds) {
    Path a("x/y");
    EXPECT_EQ(a.text, "x/y");
    EXPECT_EQ(a.kind, 0);
    // A null pointer gives an empty Path; building a std::string from null would be undefined.
    Path b = Path::fromCString(nullptr);
    EXPECT_EQ(b.text, "");
    b.setAbsolute("/abs");
    EXPECT_EQ(b.kind, 1);
    b.setRelative("rel");
    EXPECT_EQ(b.kind, 0);
    // Made absolute again first, so that initEmpty has both a text and a kind to reset.
    b.setAbsolute("/abs");
    b.initEmpty();
    EXPECT_EQ(b.text, "");
    EXPECT_EQ(b.kind, 0);
}

TEST_F(PathTest, RelativeAndAbsoluteForms) {
    // With work "/tmp/t/" this is "/tmp/t", and the row parent + "data/a.bmp" becomes
    // "/tmp/tdata/a.bmp".
    std::string parent = work.substr(0, work.size() - 1);  // the working directory without its '/'
    struct Case {
        Path path;
        std::string relative, absolute;
    } cases[] = {
        {Path("textures\\a.bmp"), "textures\\a.bmp", work + "textures\\a.bmp"},
        {Path(""), "", work},
        {absolutePath(work), "", work},
        {absolutePath(parent), "", parent},  // a leading part of the working directory
        {absolutePath(work + "sub/a.bmp"), "sub/a.bmp", work + "sub/a.bmp"},
        // Characters, not folders, are compared.
        {absolutePath(parent + "data/a.bmp"), "data/a.bmp", parent + "data/a.bmp"},
        {absolutePath("D:\\a.bmp"), "D:\\a.bmp", "D:\\a.bmp"},
        {absolutePath(""), "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path.relative(), c.relative) << c.path.text;
        EXPECT_EQ(c.path.absolute(), c.absolute) << c.path.text;
    }

    // Either separator matches the working directory's.
    std::string backslashed = work;
    for (char& ch : backslashed)
        if (ch == '/') ch = '\\';
    // '/' and '\\' count as equal while the leading part is matched, but what remains keeps its
    // own separators.
    EXPECT_EQ(absolutePath(backslashed + "lvl\\a.qzl").relative(), "lvl\\a.qzl");
}

TEST_F(PathTest, WorkedExampleWithWindowsStyleWorkingDirectory) {
    const std::string game = "C:\\game\\";
    // The first seven characters, C:\game, agree; then 'd' meets '\\' and the match ends, leaving
    // data\a.bmp.
    EXPECT_EQ(absolutePath("C:\\gamedata\\a.bmp").relativeTo(game), "data\\a.bmp");
    EXPECT_EQ(absolutePath("D:\\a.bmp").relativeTo(game), "D:\\a.bmp");
    // absoluteIn puts the folder directly in front, so the folder has to bring its own trailing
    // separator.
    EXPECT_EQ(Path("textures\\a.bmp").absoluteIn(game), "C:\\game\\textures\\a.bmp");
    EXPECT_EQ(absolutePath("C:\\game\\").relativeTo(game), "");
}

// Which file a path names is one rule, whatever its kind: the OS is given its text with '/'
// separators, a rooted text names the file from the root and any other is resolved by the OS
// against the working folder. The forms shown never glue the working folder onto a rooted text.
TEST_F(PathTest, ARootedNameIsUsedAsItIs) {
    struct Case {
        Path path;
        std::string osName, relative, absolute;
    } cases[] = {
        {Path("textures\\a.bmp"), "textures/a.bmp", "textures\\a.bmp", work + "textures\\a.bmp"},
        {Path("/game/pics/red.bmp"), "/game/pics/red.bmp", "/game/pics/red.bmp", "/game/pics/red.bmp"},
        {Path("\\game\\red.bmp"), "/game/red.bmp", "\\game\\red.bmp", "\\game\\red.bmp"},
        {Path(work + "sub/a.bmp"), work + "sub/a.bmp", work + "sub/a.bmp", work + "sub/a.bmp"},
        {absolutePath(work + "sub/a.bmp"), work + "sub/a.bmp", "sub/a.bmp", work + "sub/a.bmp"},
        // A level file's name written on another system stays as it was stored.
        {absolutePath("C:\\game\\a.bmp"), "C:/game/a.bmp", "C:\\game\\a.bmp", "C:\\game\\a.bmp"},
        {Path(""), "", "", work},
    };
    for (const Case& c : cases) {
        // osName changes '\\' to '/' and does not depend on the kind, while relative() does: the
        // two rows for work + "sub/a.bmp" share an osName but differ in their relative form.
        EXPECT_EQ(c.path.osName(), c.osName) << c.path.text;
        EXPECT_EQ(c.path.relative(), c.relative) << c.path.text;
        EXPECT_EQ(c.path.absolute(), c.absolute) << c.path.text;
    }
    // pathOfText chooses the kind from the text: a leading separator of either sort makes it
    // absolute.
    EXPECT_EQ(pathOfText("/a/b.bmp").kind, 1);
    EXPECT_EQ(pathOfText("\\a\\b.bmp").kind, 1);
    EXPECT_EQ(pathOfText("a/b.bmp").kind, 0);
}

// The forms shown follow the working folder as it is called now: a folder renamed under the
// process is shown by its new name, where its relative names now lead.
TEST_F(PathTest, TheFormsShowTheWorkingFolderByItsNameNow) {
    namespace fs = std::filesystem;
    fs::create_directories("game");
    std::ofstream("game/a.bmp") << "x";
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so the destructor sets it back even if the
    // test leaves early. It is built before the folder changes.
    struct Back {
        fs::path folder;
        ~Back() { fs::current_path(folder); }
    } back{before};
    fs::current_path("game");
    // System still holds the folder recorded in SetUp, yet the form shows game, so it comes from
    // the process's current folder.
    EXPECT_EQ(Path("a.bmp").absolute(), before.string() + "/game/a.bmp");
    EXPECT_EQ(absolutePath(before.string() + "/game/a.bmp").relative(), "a.bmp");
    // The process stays in the folder while its name changes, so a relative name still finds the
    // file and the old absolute one no longer does.
    fs::rename(before / "game", before / "game.old");
    EXPECT_EQ(Path("a.bmp").absolute(), before.string() + "/game.old/a.bmp");
    EXPECT_EQ(absolutePath(before.string() + "/game.old/a.bmp").relative(), "a.bmp");
    EXPECT_TRUE(System::get().fileExists(Path("a.bmp")));
    EXPECT_FALSE(System::get().fileExists(Path(before.string() + "/game/a.bmp")));
    EXPECT_TRUE(System::get().fileExists(Path(before.string() + "/game.old/a.bmp")));
}

TEST(PathText, NamePartsOfTexts) {
    struct Case {
        const char *text, *name, *stem, *extension, *directory;
    } cases[] = {
        {"a/b\\c.txt", "c.txt", "c", "txt", "a/b"},
        {"\\c.txt", "\\c.txt", "\\c", "txt", ""},
        {"", "", "", "", ""},
        {"dir/a.b.c", "a.b.c", "a", "c", "dir"},
        {"archive.tar.gz", "archive.tar.gz", "archive", "gz", "archive.tar.gz"},
        {"noext", "noext", "noext", "", "noext"},
        {"name.", "name.", "name", "", "name."},
        {"folder.d\\file", "file", "file", "d\\file", "folder.d"},
        {"a/b/c.txt", "c.txt", "c", "txt", "a/b"},
        {"c.txt", "c.txt", "c", "txt", "c.txt"},
        {"dir/", "", "", "", "dir"},
    };
    // The stem ends at the name's first dot and the extension starts after the last one: "a.b.c"
    // gives "a" and "c". A text without a separator is returned whole as its directory, and a
    // separator in first place stays part of the name.
    for (const Case& c : cases) {
        EXPECT_EQ(fileName(c.text), c.name) << c.text;
        EXPECT_EQ(fileStem(c.text), c.stem) << c.text;
        EXPECT_EQ(extensionOf(c.text), c.extension) << c.text;
        EXPECT_EQ(directoryOf(Path(c.text)), c.directory) << c.text;
    }
    EXPECT_TRUE(isNotEmpty("a"));
    EXPECT_FALSE(isNotEmpty(""));
    EXPECT_FALSE(isNotEmpty(nullptr));
    EXPECT_TRUE(textEquals("Abc", "Abc"));
    EXPECT_FALSE(textEquals("Abc", "abc"));
    // Null and the empty text are not equal here, although isNotEmpty gives false for both.
    EXPECT_FALSE(textEquals("", nullptr));

    std::vector<std::string> parts{"a", "b", "c"};
    removeFirstPart(parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"b", "c"}));
    parts.clear();
    // An empty list must be left as it is; erasing the first element of an empty vector would be
    // undefined.
    removeFirstPart(parts);
    EXPECT_TRUE(parts.empty());
}

// The base is a file, so its last part is not a folder to climb out of. From
// /home/u/lvl/deep/x.qzl to /home/u/tex/a.png the shared part is /home/u; leaving deep and lvl
// costs two "..", then tex\a.png follows. When the first parts differ, no ".." is added and the
// file's own path is the result.
TEST(PathText, MakeRelativePath) {
    struct Case {
        const char *file, *base, *expected;
    } cases[] = {
        {"C:\\game\\tex\\a.png", "C:\\game\\lvl\\x.qzl", "..\\tex\\a.png"},
        {"C:\\game\\lvl\\a.png", "C:\\game\\lvl\\x.qzl", "a.png"},
        {"C:/game/lvl/sub/a.png", "C:\\game\\lvl\\x.qzl", "sub\\a.png"},
        {"C:\\game\\a.png", "C:\\game\\lvl\\x.qzl", "..\\a.png"},
        {"D:\\a.png", "C:\\game\\lvl\\x.qzl", "D:\\a.png"},
        {"/home/u/tex/a.png", "/home/u/lvl/deep/x.qzl", "..\\..\\tex\\a.png"},
        {"x.png", "x.qzl", "x.png"},  // first parts differ
        {"a.png", "a.png", "a.png"},
        {"tex/a.png", "x.qzl", "tex/a.png"},
        {"", "", ""},
        {"C:\\game\\lvl\\x.qzl\\inner.png", "C:\\game\\lvl\\x.qzl", "inner.png"},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        // Results use '\\' throughout, even where the path is otherwise unchanged, so "tex/a.png"
        // in the table stands for tex\a.png.
        for (char& ch : expected)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(makeRelativePath(c.file, c.base), expected) << c.file << " from " << c.base;
    }
}
