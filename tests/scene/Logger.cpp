#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SmallDisk.h"
#include "core/Logger.h"
#include "core/System.h"
#include "platform/Clock.h"

namespace {

std::tm september17() {
    std::tm t{};
    t.tm_year = 107;
    t.tm_mon = 8;
    t.tm_mday = 17;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    return t;
}

std::tm newYear() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 1;
    return t;
}

std::vector<std::string> fileLines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Fixes the local time for the duration of a test.
class FixedClock {
public:
    explicit FixedClock(platform::LocalTimeSource source) { platform::setLocalTimeSource(source); }
    ~FixedClock() { platform::setLocalTimeSource(nullptr); }
};

}  // namespace

TEST(Logger, LinesCarryTheLocalTimePrefix) {
    FixedClock clock(september17);
    Logger log("prefix");
    log.write("hello");
    log.writeInt(-5);
    {
        FixedClock midnight(newYear);
        log.writeString("multi\nline");
    }
    const std::vector<std::string> expected = {
        "[8/17/107 14:3:9]: Logfile started...",
        "[8/17/107 14:3:9]: hello",
        "[8/17/107 14:3:9]: -5",
        "[0/1/126 0:0:0]: multi\nline",
    };
    EXPECT_EQ(log.getLines().since(0), expected);
    EXPECT_EQ(fileLines("logs/prefix.log"),
              (std::vector<std::string>{expected[0], expected[1], expected[2], "[0/1/126 0:0:0]: multi", "line"}));
}

TEST(Logger, NewChannelReplacesOldFile) {
    std::filesystem::create_directories("logs");
    std::ofstream("logs/stale.log") << "old line 1\nold line 2\n";
    FixedClock clock(september17);
    Logger log("stale");
    EXPECT_EQ(fileLines("logs/stale.log"), (std::vector<std::string>{"[8/17/107 14:3:9]: Logfile started..."}));
}

TEST(Logger, AppendsBuildOneLineOnFlush) {
    FixedClock clock(september17);
    Logger log("append");
    log.appendText("a").appendText(nullptr).appendText("b");
    EXPECT_EQ(log.getLines().count(), 1u);  // nothing written before the flush
    log.flush();
    log.flush();
    log.appendUint(5).appendString(" ").appendInt(-2).flush();
    ASSERT_EQ(log.getLines().count(), 4u);
    EXPECT_EQ(log.getLines().at(1), "[8/17/107 14:3:9]: ab");
    EXPECT_EQ(log.getLines().at(2), "[8/17/107 14:3:9]: ");
    EXPECT_EQ(log.getLines().at(3), "[8/17/107 14:3:9]: (uint)5 -2");
}

TEST(Logger, DeletedFileIsWrittenWholeAgain) {
    Logger log("deleted");
    log.write("one");
    std::filesystem::remove("logs/deleted.log");
    log.write("two");
    std::vector<std::string> lines = fileLines("logs/deleted.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("]: Logfile started..."), std::string::npos);
    EXPECT_NE(lines[1].find("]: one"), std::string::npos);
    EXPECT_NE(lines[2].find("]: two"), std::string::npos);
}

TEST(Logger, SixChannelsInTheirFiles) {
    const char* names[] = {"main", "renderer", "audio", "text", "script", "video"};
    const LogChannel channels[] = {LogChannel::Main, LogChannel::Renderer, LogChannel::Audio,
                                   LogChannel::Text, LogChannel::Script,   LogChannel::Video};
    EXPECT_EQ(&Logs::instance(), &Logs::channel(LogChannel::Main));
    for (int i = 0; i < 6; ++i) {
        Logger& log = Logs::channel(channels[i]);
        EXPECT_EQ(log.getFileName(), std::string("logs/") + names[i] + ".log");
        EXPECT_EQ(log.getPath().kind, 0);
        log.write(names[i]);
        std::vector<std::string> lines = fileLines(log.getFileName());
        ASSERT_GE(lines.size(), 2u) << names[i];
        EXPECT_NE(lines[0].find("]: Logfile started..."), std::string::npos) << names[i];
        EXPECT_NE(lines.back().find(std::string("]: ") + names[i]), std::string::npos) << names[i];
    }
}

TEST(Logger, UnwritableFileKeepsLinesInMemory) {
    // A folder where the file should be: opening fails, nothing is reported.
    std::filesystem::create_directories("logs/blocked.log");
    Logger log("blocked");
    log.write("kept");
    ASSERT_EQ(log.getLines().count(), 2u);
    EXPECT_NE(log.getLines().at(1).find("]: kept"), std::string::npos);
    std::filesystem::remove("logs/blocked.log");
    log.write("later");
    EXPECT_EQ(fileLines("logs/blocked.log").size(), 3u);
}

namespace {

std::string fileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Logger, AppendedFileHoldsEveryLineInOrder) {
    Logger log("appended");
    std::string expected = log.getLines().at(0) + "\n";
    for (int i = 0; i < 50; ++i) {
        log.writeInt(i);
        expected += log.getLines().back() + "\n";
        ASSERT_EQ(fileText("logs/appended.log"), expected) << "after line " << i;
    }
}

// Whatever happened to the file while the channel ran, the next line leaves it holding
// exactly the lines in memory.
TEST(Logger, FileChangedMidRunIsWrittenWholeAgain) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*change)(const std::string& file);
    };
    const Case cases[] = {
        {"cut", [](const std::string& file) { fs::resize_file(file, 10); }},
        {"emptied", [](const std::string& file) { fs::resize_file(file, 0); }},
        {"replaced", [](const std::string& file) {
             // Another file of the same length under the same name.
             const std::string other = file + ".new";
             std::ofstream(other, std::ios::binary) << std::string(fs::file_size(file), 'x');
             fs::rename(other, file);
         }},
        {"grown", [](const std::string& file) { std::ofstream(file, std::ios::app) << "foreign\n"; }},
    };
    for (const Case& c : cases) {
        Logger log(std::string("changed_") + c.name);
        const std::string file = log.getFileName();
        log.write("one");
        log.write("two");
        c.change(file);
        log.write("three");
        EXPECT_EQ(fileLines(file), log.getLines().since(0)) << c.name;
        ASSERT_EQ(log.getLines().count(), 4u);
        log.write("four");  // appended again to the rewritten file
        EXPECT_EQ(fileLines(file), log.getLines().since(0)) << c.name;
    }
}

// A long run keeps only its newest lines in memory; the file keeps them all, also when it
// is deleted, replaced or grown by another after the oldest lines left memory.
TEST(Logger, LongRunKeepsTheNewestLinesAndTheFileKeepsAll) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*change)(const std::string& file);
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}},
        {"deleted", [](const std::string& file) { fs::remove(file); }},
        {"replaced", [](const std::string& file) {
             const std::string other = file + ".new";
             std::ofstream(other, std::ios::binary) << "another file\n";
             fs::rename(other, file);
         }},
        {"grown", [](const std::string& file) { std::ofstream(file, std::ios::app) << "foreign\n"; }},
    };
    const std::string text(200, 'x');
    for (const Case& c : cases) {
        Logger log(std::string("long_") + c.name);
        const std::string file = log.getFileName();
        std::vector<std::string> written{log.getLines().back()};
        // Three budgets' worth of lines.
        const size_t lines = 3 * Logger::keptBytes / text.size();
        for (size_t i = 0; i < lines; ++i) {
            log.writeString(std::to_string(i) + text);
            written.push_back(log.getLines().back());
        }
        const RecentLines& kept = log.getLines();
        EXPECT_LE(kept.bytes(), Logger::keptBytes) << c.name;
        EXPECT_GT(kept.firstKept(), 0u) << c.name;
        EXPECT_EQ(kept.count(), written.size()) << c.name;
        EXPECT_EQ(kept.at(kept.count() - 1), written.back()) << c.name;
        EXPECT_EQ(kept.since(0).size(), kept.count() - kept.firstKept()) << c.name;

        c.change(file);
        log.write("after");
        written.push_back(log.getLines().back());
        EXPECT_EQ(fileLines(file), written) << c.name;
        log.write("appended");
        written.push_back(log.getLines().back());
        EXPECT_EQ(fileLines(file), written) << c.name;
    }
}

TEST(RecentLines, PositionsOutlastTheLinesThatLeave) {
    RecentLines lines(3 * (10 + sizeof(std::string)));
    for (int i = 0; i < 5; ++i) lines.push(std::string(9, 'a') + std::to_string(i));
    EXPECT_EQ(lines.count(), 5u);
    EXPECT_EQ(lines.firstKept(), 2u);
    EXPECT_EQ(lines.since(0), (std::vector<std::string>{"aaaaaaaaa2", "aaaaaaaaa3", "aaaaaaaaa4"}));
    EXPECT_EQ(lines.since(4), (std::vector<std::string>{"aaaaaaaaa4"}));
    EXPECT_TRUE(lines.since(5).empty());
    EXPECT_EQ(lines.at(3), "aaaaaaaaa3");
    EXPECT_THROW(lines.at(1), std::out_of_range);
    EXPECT_THROW(lines.at(5), std::out_of_range);
    // A newest line beyond the budget stays alone; the budget counts what replaced it.
    lines.replaceNewest(std::string(1000, 'b'));
    EXPECT_EQ(lines.count(), 5u);
    EXPECT_EQ(lines.firstKept(), 4u);
    EXPECT_EQ(lines.bytes(), 1000 + sizeof(std::string));
    lines.push("c");
    EXPECT_EQ(lines.since(0), (std::vector<std::string>{"c"}));
    EXPECT_EQ(lines.bytes(), 1 + sizeof(std::string));
}

namespace {

// Makes a folder the process's current one and the engine's working folder for a scope, by
// the name given (a folder reached through another process's root has no name of its own here).
class InFolder {
public:
    explicit InFolder(const std::string& folder)
        : before(std::filesystem::current_path()), workingBefore(System::get().workingDirectory) {
        System::get().workingDirectory = std::filesystem::absolute(folder).string() + "/";
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        System::get().workingDirectory = workingBefore;
        std::filesystem::current_path(before);
    }

private:
    std::filesystem::path before;
    std::string workingBefore;
};

std::vector<std::string> stderrLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// A full disk: the lines on the disk stay (a failed write never cuts the file), the lines that
// came meanwhile wait in memory, and once there is room again every line is in the file once,
// in order, a line that was written in part completed. The standard error hears of it once.
TEST(Logger, AFullDiskCutsNothingAndTheLinesArriveOnceThereIsRoom) {
    const SmallDisk disk(1024 * 1024);
    if (!disk.ready()) GTEST_SKIP() << disk.reason();
    Logger::forgetFailuresSaid();
    std::optional<Logger> log;
    {
        const InFolder folder(disk.folder());
        log.emplace("full");
    }
    std::vector<std::string> written{log->getLines().back()};
    const auto write = [&](const std::string& text) {
        log->writeString(text);
        written.push_back(log->getLines().back());
    };
    const std::string file = disk.folder() + "/logs/full.log";
    // More than the channel keeps in memory, in lines longer than a page of the file system:
    // the first line on the full disk is written in part, in the room left in the file's last
    // page (unless it ended on a page's end).
    const std::string text(5000, 'x');
    for (int i = 0; i < 60; ++i) write("before " + std::to_string(i) + text);
    ASSERT_GT(log->getLines().firstKept(), 0u);
    const std::string before = fileText(file);
    disk.fill();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) write("during " + std::to_string(i) + text);
    const std::string during = fileText(file);
    EXPECT_TRUE(during.starts_with(before)) << "what was on the disk stays";
    EXPECT_LT(during.size(), before.size() + text.size()) << "the disk was full";
    disk.unfill();
    write("after");
    EXPECT_EQ(stderrLines(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"log error: could not write 'logs/full.log': no space left on device"});
    const std::vector<std::string> lines = fileLines(file);
    EXPECT_EQ(lines.size(), written.size());
    EXPECT_TRUE(lines == written) << "every line once, in order";
}

// The game's folder renamed while it runs: every line goes on to the file opened at the
// start, in the renamed folder, and the old name is not made again.
TEST(Logger, LinesFollowTheFolderRenamedUnderThem) {
    namespace fs = std::filesystem;
    fs::remove_all("game");
    fs::remove_all("game.old");
    fs::create_directories("game");
    std::optional<Logger> log;
    {
        const InFolder folder("game");
        log.emplace("moved");
        log->write("before");
    }
    fs::rename("game", "game.old");
    log->write("after");
    EXPECT_FALSE(fs::exists("game"));
    EXPECT_EQ(fileLines("game.old/logs/moved.log"), log->getLines().since(0));
    // A log deleted in the renamed folder is written anew there.
    fs::remove("game.old/logs/moved.log");
    log->write("deleted");
    EXPECT_EQ(fileLines("game.old/logs/moved.log"), log->getLines().since(0));
    log.reset();
    fs::remove_all("game.old");
}

// A logs/ deleted while the run writes in it (not renamed) is made again with every line, and
// one that another made again before the next line takes them too.
TEST(Logger, ALogsFolderDeletedIsMadeAgainWithEveryLine) {
    namespace fs = std::filesystem;
    fs::remove_all("deleted");
    fs::create_directories("deleted");
    {
        const InFolder folder("deleted");
        Logger log("gone");
        log.write("before");
        fs::remove_all("logs");
        log.write("after");
        EXPECT_EQ(fileLines("logs/gone.log"), log.getLines().since(0));
        fs::remove_all("logs");
        fs::create_directories("logs");
        log.write("again");
        EXPECT_EQ(fileLines("logs/gone.log"), log.getLines().since(0));
    }
    fs::remove_all("deleted");
}

// A logs/ that cannot be written (here a file in its place) is said once for all the channels,
// with its cause; said again only after a log that failed was written and failed again, and
// at most maxFailuresSaid times in a run.
TEST(Logger, AnUnwritableLogIsSaidOnceWithItsCause) {
    namespace fs = std::filesystem;
    fs::remove_all("unwritable");
    fs::create_directories("unwritable");
    std::ofstream("unwritable/logs") << "a file where the folder should be\n";
    Logger::forgetFailuresSaid();
    const InFolder folder("unwritable");
    testing::internal::CaptureStderr();
    std::optional<Logger> one, two;
    one.emplace("one");
    two.emplace("two");
    for (int i = 0; i < 10; ++i) {
        one->writeInt(i);
        two->writeInt(i);
    }
    EXPECT_EQ(stderrLines(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"log error: could not write 'logs/one.log': not a directory"});
    // The folder made: every line kept reaches the file.
    fs::remove("logs");
    fs::create_directories("logs");
    one->write("written");
    EXPECT_EQ(fileLines("logs/one.log"), one->getLines().since(0));
    // Failing again after it was written again: said again, up to the bound.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2 * Logger::maxFailuresSaid; ++i) {
        fs::remove_all("logs");
        std::ofstream("logs") << "a file again\n";
        one.emplace("again");
        two->write("still failing");
        fs::remove("logs");
        fs::create_directories("logs");
        one->write("recovered");
    }
    const std::vector<std::string> said = stderrLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(said.size(), size_t(Logger::maxFailuresSaid - 1));
    EXPECT_EQ(said.back(),
              "log error: could not write 'logs/again.log': not a directory (log errors are not said again)");
    one.reset();
    two.reset();
    Logger::forgetFailuresSaid();
}
