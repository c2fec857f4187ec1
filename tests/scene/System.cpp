#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include "FileCauses.h"
#include "core/Logger.h"
#include "core/ReportError.h"
#include "core/System.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Terminal.h"

namespace fs = std::filesystem;

namespace {

void touch(const std::string& name) { std::ofstream(name) << "x"; }

std::vector<std::string> texts(const std::vector<Path>& paths) {
    std::vector<std::string> result;
    for (const Path& p : paths) {
        EXPECT_EQ(p.kind, 0);
        result.push_back(p.text);
    }
    std::sort(result.begin(), result.end());
    return result;
}

class SystemTest : public testing::Test {
protected:
    void SetUp() override {
        saved = System::get().workingDirectory;
        System::get().workingDirectory = fs::current_path().string() + "/";
    }
    void TearDown() override { System::get().workingDirectory = saved; }
    std::string saved;
};

}  // namespace

TEST(System, RecordDefaults) {
    System& system = System::get();
    EXPECT_EQ(&system, &System::get());
    ASSERT_NE(system.display, nullptr);
    EXPECT_EQ(system.display->width, 1024);
    EXPECT_EQ(system.display->height, 768);
    EXPECT_EQ(system.display->windowX, 0);
    EXPECT_EQ(system.display->colorDepth, 32);
}

TEST(System, ReportErrorLogsAndShowsBoxWithoutBlocking) {
    testing::internal::CaptureStderr();
    reportError("x");
    reportError("two\nlines");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error!: x\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Error!: two lines\n"), std::string::npos) << err;

    const RecentLines& lines = Logs::instance().getLines();
    ASSERT_GE(lines.count(), 2u);
    const std::string& first = lines.at(lines.count() - 2);
    EXPECT_EQ(first.substr(first.find("]: ")), "]: ERROR:x");
    EXPECT_EQ(lines.back().substr(lines.back().find("]: ")), "]: ERROR:two\nlines");
}

// A failure that follows one already shown goes where a box that is not shown goes, and a
// text a script made as long as it likes is cut before it is written; each counts.
TEST(System, ReportedErrorsAreCountedAndCut) {
    const size_t before = errorsReported();
    testing::internal::CaptureStderr();
    reportErrorWithoutBox("script init error");
    reportError(std::string(100000, 'x'), std::string(100000, 'y'));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errorsReported(), before + 2);

    const std::string xs(messageTextLimit, 'x'), ys(messageTextLimit, 'y');
    EXPECT_EQ(err, "Error!: script init error\nError!: " + xs + " ... (cut): " + ys + " ... (cut)\n");
    const RecentLines& lines = Logs::instance().getLines();
    const std::string& first = lines.at(lines.count() - 2);
    EXPECT_EQ(first.substr(first.find("]: ")), "]: ERROR:script init error");
    EXPECT_EQ(lines.back().substr(lines.back().find("]: ")), "]: ERROR:" + xs + " ... (cut)");
}

TEST(System, BoxWithoutDisplayDoesNotBlock) {
    // Without the switch but also without any display, the box still goes to stderr.
    const char* names[] = {"QZ_NO_DIALOGS", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : names)
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    for (const char* name : names) unsetenv(name);

    EXPECT_FALSE(platform::dialogsDisabled());
    testing::internal::CaptureStderr();
    platform::showWarningBox("Error", "Mode Switch Failed.\nRunning In Windowed Mode.");
    std::string err = testing::internal::GetCapturedStderr();

    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(err, "Error: Mode Switch Failed. Running In Windowed Mode.\n");
}

// A box's text in lines the screen holds: broken at the last space that fits, the spaces at a
// break dropped and the others kept, a word longer than a line cut, the text's own line breaks
// kept, and a UTF-8 character counted as one and never split (a stray byte counts as one).
TEST(System, BoxTextIsWrappedToItsColumns) {
    struct Case {
        const char* text;
        std::size_t columns;
        const char* wrapped;
    };
    const Case cases[] = {
        {"short line", 20, "short line"},
        {"", 5, ""},
        {"aaa bbb ccc", 7, "aaa bbb\nccc"},
        {"abcd efgh", 4, "abcd\nefgh"},
        {"ab   cd", 3, "ab\ncd"},
        {"a  b  c", 20, "a  b  c"},
        {"  indented text", 20, "  indented text"},
        {"trailing   ", 8, "trailing"},
        {"abcdefghij", 4, "abcd\nefgh\nij"},
        {"x abcdefghij y", 4, "x\nabcd\nefgh\nij y"},
        {"ab\ncd ef\n\ngh\n", 3, "ab\ncd\nef\n\ngh\n"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\n\xc3\xa9"},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 2, "\xe2\x82\xac\xe2\x82\xac\n\xe2\x82\xac"},
        {"\xf0\x9f\x99\x82 \xf0\x9f\x99\x82\xf0\x9f\x99\x82", 2, "\xf0\x9f\x99\x82\n\xf0\x9f\x99\x82\xf0\x9f\x99\x82"},
        {"\xff\xff\xff", 2, "\xff\xff\n\xff"},
        {"ab\xe2\x82", 2, "ab\n\xe2\x82"},
        {"abc", 0, "a\nb\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.columns);
        EXPECT_EQ(platform::wrapBoxText(c.text, c.columns), c.wrapped);
    }
    // A long script error: every line within the columns, no text lost but the spaces at breaks.
    std::string error = "script error: game.lua:6:";
    for (int i = 0; i < 200; ++i) error += " word" + std::to_string(i);
    error.append(" ").append(300, 'x');
    const std::string wrapped = platform::wrapBoxText(error, 90);
    std::size_t longest = 0, lines = 0;
    for (const std::string& line : split(wrapped, "\n")) {
        longest = std::max(longest, line.size());
        ++lines;
    }
    EXPECT_LE(longest, 90u);
    EXPECT_GT(lines, 10u);
    const auto withoutBreaks = [](std::string text) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
        return text;
    };
    EXPECT_EQ(withoutBreaks(wrapped), withoutBreaks(error));
}

// A line's characters from the screen's width, bounded for tiny and huge screens.
TEST(System, BoxColumnsFollowTheScreenWithinBounds) {
    EXPECT_EQ(platform::boxColumns(1024), 96u);
    EXPECT_EQ(platform::boxColumns(640), 57u);
    EXPECT_EQ(platform::boxColumns(100), 20u);
    EXPECT_EQ(platform::boxColumns(-5), 20u);
    EXPECT_EQ(platform::boxColumns(std::numeric_limits<int>::min()), 20u);
    EXPECT_EQ(platform::boxColumns(7680), 160u);
}

TEST_F(SystemTest, ExistenceTestsFindFilesAndFolders) {
    fs::create_directories("data/Sub");
    touch("data/level.qzl");
    touch("data/Readme.TXT");
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"data", true},
        {"data\\level.qzl", true},  // a file is found by the folder test too
        {"data/Sub", true},
        {"data/missing", false},
        {"DATA\\LEVEL.QZL", true},  // names match case-insensitively when read
        {"data/*.qzl", true},
        {"data\\*.bmp", false},
        {"data/*.*", true},
        {"data/readme.???", true},
        {"data/le?el.q*", true},
        {"nowhere/*.*", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System::get().folderExists(Path(c.path)), c.exists) << c.path;
        EXPECT_EQ(System::get().fileExists(Path(c.path)), c.exists) << c.path;
    }
    // Both ask about the name the OS is given: the empty name names nothing, and a rooted
    // name is used as it is, whatever the path's kind, from any working folder.
    EXPECT_FALSE(System::get().fileExists(Path("")));
    EXPECT_FALSE(System::get().folderExists(Path("")));
    const std::string rooted = fs::current_path().string() + "/data/level.qzl";
    Path absolute;
    absolute.setAbsolute(rooted);
    fs::create_directories("elsewhere");
    const fs::path here = fs::current_path();
    fs::current_path("elsewhere");
    for (const Path& path : {absolute, Path(rooted), Path(rooted.substr(0, rooted.size() - 4) + "*")}) {
        EXPECT_TRUE(System::get().fileExists(path)) << path.text;
        EXPECT_TRUE(System::get().folderExists(path)) << path.text;
    }
    EXPECT_EQ(texts(System::get().listFolder(Path(here.string() + "/data"))), (std::vector<std::string>{"Readme.TXT", "level.qzl"}));
    fs::current_path(here);
}

// A folder's listing is kept for the case-insensitive match once the folder has been left
// alone for a while; any change to the folder is seen at the next question: an entry made,
// renamed or removed, one made with the folder's modification time put back afterwards (as tar,
// rsync -a, cp -a, unzip and touch -r leave a folder), and another folder put in its place; in
// a folder of more names than a listing once held as well.
TEST_F(SystemTest, KeptFolderListingsFollowTheFolder) {
    using Change = void (*)(const std::string& folder);
    struct Case {
        const char* folder;
        int names;  // besides First.TXT
        Change change;
        std::vector<std::pair<std::string, bool>> after;  // names asked for, and whether they are there
    };
    const Case cases[] = {
        {"kept-made", 0, [](const std::string& d) { touch(d + "/SECOND.txt"); },
         {{"second.txt", true}, {"Second.TXT", true}, {"first.txt", true}}},
        {"kept-renamed", 0, [](const std::string& d) { fs::rename(d + "/First.TXT", d + "/Third.txt"); },
         {{"first.txt", false}, {"THIRD.TXT", true}}},
        {"kept-removed", 0, [](const std::string& d) { fs::remove(d + "/First.TXT"); }, {{"first.txt", false}}},
        {"kept-time-put-back", 0,
         [](const std::string& d) {
             const fs::file_time_type before = fs::last_write_time(d);
             touch(d + "/ext.txt");
             fs::last_write_time(d, before);
         },
         {{"Ext.txt", true}, {"ext.txt", true}, {"first.txt", true}}},
        {"kept-replaced", 0,
         [](const std::string& d) {
             fs::rename(d, d + "-before");
             fs::create_directories(d);
             touch(d + "/Other.txt");
         },
         {{"first.txt", false}, {"other.TXT", true}}},
        {"kept-large", 5000, [](const std::string& d) { touch(d + "/Late.txt"); },
         {{"LATE.txt", true}, {"NAME4999.txt", true}, {"name5000.txt", false}, {"first.txt", true}}},
    };
    for (const Case& c : cases) {
        fs::remove_all(c.folder);
        fs::remove_all(std::string(c.folder) + "-before");
        fs::create_directories(c.folder);
        touch(std::string(c.folder) + "/First.TXT");
        for (int i = 0; i < c.names; ++i) touch(std::string(c.folder) + "/name" + std::to_string(i) + ".txt");
        // As if the folder had last been written a minute ago.
        fs::last_write_time(c.folder, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    // A listing is kept once the folder has not changed for two seconds: its change time
    // cannot be put back.
    const auto start = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    while (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) <= start + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto exists = [](const std::string& folder, const std::string& name) {
        return System::get().fileExists(Path(folder + "/" + name));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_TRUE(exists(c.folder, "first.txt"));
        EXPECT_FALSE(exists(c.folder, "nothing.txt"));  // read and kept
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        c.change(c.folder);
        for (const auto& [name, there] : c.after) EXPECT_EQ(exists(c.folder, name), there) << name;
    }
    for (const Case& c : cases) {
        fs::remove_all(c.folder);
        fs::remove_all(std::string(c.folder) + "-before");
    }
}

// Once a folder left alone has been read whole, its questions are answered from its kept
// listing, without reading it again: with no file descriptor left to open the folder with, a
// name in another case is still found and a missing one still missed.
TEST_F(SystemTest, AKeptListingAnswersWithoutReadingTheFolder) {
    fs::remove_all("unread");
    fs::create_directories("unread");
    touch("unread/First.TXT");
    for (int i = 0; i < 100; ++i) touch("unread/name" + std::to_string(i) + ".txt");
    const auto start = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    while (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) <= start + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first read finds that the names fit, the second gathers them.
    for (int read = 0; read < 2; ++read) EXPECT_EQ(platform::resolveForReading("unread/nothing.txt"), "unread/nothing.txt");

    // Every descriptor below the lowest free one is open: a limit there leaves none to open.
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit none = before;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool noneLeft = ::open("/dev/null", O_RDONLY) < 0;
    const std::string found = platform::resolveForReading("unread/FIRST.txt");
    const std::string missed = platform::resolveForReading("unread/NAME100.txt");
    const std::string other = platform::resolveForReading("unread/Name7.TXT");
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(noneLeft);
    EXPECT_EQ(found, "unread/First.TXT");
    EXPECT_EQ(missed, "unread/NAME100.txt");
    EXPECT_EQ(other, "unread/name7.txt");
    fs::remove_all("unread");
}

// Of names that differ only in case, a file asked for in another case is the first the folder
// lists, as a folder of any size is searched.
TEST_F(SystemTest, CaseInsensitiveMatchTakesTheFolderFirstName) {
    fs::remove_all("cases");
    fs::create_directories("cases");
    for (const char* name : {"Dup.txt", "DUP.TXT", "dup.Txt", "other.txt"}) touch(std::string("cases/") + name);
    std::string first;
    for (const fs::directory_entry& entry : fs::directory_iterator("cases")) {
        const std::string name = entry.path().filename().string();
        if (first.empty() && strcasecmp(name.c_str(), "dup.txt") == 0) first = name;
    }
    EXPECT_EQ(platform::resolveForReading("cases/dUp.txt"), "cases/" + first);
    fs::remove_all("cases");
}

// A folder whose names pass what the kept listings may hold is scanned as it is read, wherever
// the limit falls in it (before its first name, in its middle, or past its end, where it is
// kept): a name in another case is found, the first of names that differ only in case is taken,
// and a missing name is missed, at the first question (the one that reads the folder) and again.
TEST_F(SystemTest, AFolderTooLargeToKeepIsScanned) {
    fs::remove_all("scanned");
    fs::create_directories("scanned");
    for (const char* name : {"First.TXT", "Dup.txt", "DUP.TXT", "dup.Txt"}) touch(std::string("scanned/") + name);
    for (int i = 0; i < 200; ++i) touch("scanned/name" + std::to_string(i) + ".txt");
    std::vector<std::string> order;  // as the OS lists the folder
    for (const fs::directory_entry& entry : fs::directory_iterator("scanned"))
        order.push_back(entry.path().filename().string());
    std::size_t listingBytes = 0;  // as a kept listing counts them: each name, its '\0' and its index
    for (const std::string& name : {std::string("."), std::string("..")}) listingBytes += name.size() + 5;
    for (const std::string& name : order) listingBytes += name.size() + 5;
    std::string firstDup;
    for (const std::string& name : order)
        if (firstDup.empty() && strcasecmp(name.c_str(), "dup.txt") == 0) firstDup = name;
    const auto upper = [](std::string name) {
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        return name;
    };
    // Questions and the names they find ("" for none).
    const std::vector<std::pair<std::string, std::string>> questions = {
        {"first.txt", "First.TXT"},
        {"dUp.txt", firstDup},
        {upper(order.front()), order.front()},
        {upper(order[order.size() / 2]), order[order.size() / 2]},
        {upper(order.back()), order.back()},
        {"name200.txt", ""},
        {"nothing.txt", ""},
    };
    // Listings are gathered only in a folder left alone for two seconds.
    const auto start = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    while (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) <= start + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const std::size_t before = platform::setKeptListingLimit(0);
    for (const std::size_t limit : {std::size_t(0), listingBytes / 4, listingBytes / 2, listingBytes - 1,
                                    listingBytes, before}) {
        SCOPED_TRACE(limit);
        for (const auto& [asked, found] : questions) {
            platform::setKeptListingLimit(limit);  // the folder is read afresh for each
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(platform::resolveForReading("scanned/" + asked), "scanned/" + (found.empty() ? asked : found))
                    << asked << ", pass " << pass;
        }
    }
    platform::setKeptListingLimit(before);
    fs::remove_all("scanned");
}

TEST_F(SystemTest, ListFolderGivesFileNamesOnly) {
    fs::create_directories("pics/inner");
    fs::create_directories("onlyFolders/a");
    touch("pics/a.bmp");
    touch("pics/b.jpg");
    touch("pics/inner/hidden.bmp");
    fs::create_symlink("inner", "pics/linkToFolder");
    EXPECT_EQ(texts(System::get().listFolder(Path("pics"))), (std::vector<std::string>{"a.bmp", "b.jpg"}));
    EXPECT_EQ(texts(System::get().listFolder(Path("pics\\"))), (std::vector<std::string>{"a.bmp", "b.jpg"}));
    EXPECT_TRUE(System::get().listFolder(Path("onlyFolders")).empty());
    EXPECT_TRUE(System::get().listFolder(Path("missing")).empty());
    EXPECT_TRUE(System::get().listFolder(Path("pics/a.bmp")).empty());
}

TEST_F(SystemTest, MakeFolderCreatesOneLevel) {
    EXPECT_TRUE(System::get().makeFolder(Path("madeOnce")));
    EXPECT_TRUE(fs::is_directory("madeOnce"));
    EXPECT_FALSE(System::get().makeFolder(Path("madeOnce")));  // already there
    EXPECT_TRUE(System::get().makeFolder(Path("madeOnce\\inner")));
    EXPECT_TRUE(fs::is_directory("madeOnce/inner"));
    EXPECT_FALSE(System::get().makeFolder(Path("a/b/c")));  // one level only
    EXPECT_FALSE(System::get().makeFolder(Path("")));
}

TEST(System, CurrentTimeIsSecondsSinceEpoch) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    uint32_t expected = static_cast<uint32_t>(now.count());
    uint32_t got = System::get().currentTime();
    EXPECT_LE(got - expected + 1u, 3u);  // within a second either way, wrap-safe
}

TEST(System, SystemErrorGivesTheSystemsWordsInLowerCase) {
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {ENOENT, "no such file or directory"}, {EACCES, "permission denied"}, {EMFILE, "too many open files"},
        {ENOSPC, "no space left on device"},   {EROFS, "read-only file system"}, {EISDIR, "is a directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::systemError(c.number), c.text) << c.number;
    EXPECT_FALSE(platform::systemError(123456).empty());
}

// The one open of a file to read gives the file, or why not in the system's words: for each
// cause a file meets, for a name through a file or a link loop, and for a name matched
// ignoring case when no descriptor is left to read its folder with.
TEST_F(SystemTest, OpenForReadingSaysTheCause) {
    for (const filecauses::Cause& cause : filecauses::causes) {
        const std::string file = std::string(cause.name) + ".dat";
        filecauses::make(cause, file);
        std::string why;
        const bool held = filecauses::whileHolding(
            cause,
            [&] {
                std::uint64_t size = 1;
                std::string said;
                std::FILE* opened = platform::openForReading(file, size, said);
                EXPECT_EQ(opened, nullptr) << cause.name;
                if (opened) std::fclose(opened);
                EXPECT_EQ(said, cause.words) << cause.name;
                EXPECT_EQ(size, 0u) << cause.name;
            },
            why);
        if (!held) std::cout << "[ SKIPPED  ] " << cause.name << ": " << why << "\n";
    }

    touch("plain.dat");
    ASSERT_EQ(symlink("loop-b", "loop-a"), 0);
    ASSERT_EQ(symlink("loop-a", "loop-b"), 0);
    touch("Mixed.dat");
    const struct {
        const char* name;
        const char* words;
    } names[] = {
        {"plain.dat/inner.dat", "not a directory"},
        {"loop-a", "a symbolic link loop, not a file"},
        {"nowhere/plain.dat", "no such file or directory"},
        {"", "no such file or directory"},
    };
    for (const auto& n : names) {
        std::uint64_t size = 0;
        std::string said;
        EXPECT_EQ(platform::openForReading(n.name, size, said), nullptr) << n.name;
        EXPECT_EQ(said, n.words) << n.name;
    }
    std::string why;
    filecauses::whileHolding(
        filecauses::causes[4],
        [&] {
            std::uint64_t size = 0;
            std::string said;
            EXPECT_EQ(platform::openForReading("MIXED.DAT", size, said), nullptr);
            EXPECT_EQ(said, "too many open files");
        },
        why);
    std::uint64_t size = 0;
    std::string said;
    std::FILE* opened = platform::openForReading("MIXED.DAT", size, said);
    ASSERT_NE(opened, nullptr) << said;
    std::fclose(opened);
}

TEST(System, TerminalTextShowsControlCharactersAsTheirCodes) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain text, \xc3\xbc too", "plain text, \xc3\xbc too"},
        {"two\nlines\tand a tab", "two\nlines\tand a tab"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"back\rover\x7f", "back\\x0dover\\x7f"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::terminalText(c.text), c.shown) << c.text;
    EXPECT_EQ(platform::terminalText(std::string("a\0b", 3)), "a\\x00b");
}
