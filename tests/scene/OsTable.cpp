/*
 * Checks the os table that scripts see: its values and functions, the messages it posts on bad
 * arguments, and how it starts programs. The tests evaluate Lua text in the one shared Script
 * instance, then compare the result as text and look at the newest message since the last mark.
 * Files are created under relative names, so they land in the process's current folder, where the
 * native checks look for them too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "script/OsTable.h"
#include "script/Script.h"

#include "ScriptEval.h"
#include "ScriptMessageMark.h"

namespace fs = std::filesystem;

namespace {

// A log line without its time stamp.
std::string logText(const std::string& line) {
    // Cuts just past the first "]: ", three characters long: "[x]: OS:Windows" gives "OS:Windows".
    // A line without that mark comes back whole.
    size_t end = line.find("]: ");
    return end == std::string::npos ? line : line.substr(end + 3);
}

class OsTableTest : public ::testing::Test {
protected:
    // The table is registered once per process because Script and the log outlive a test; a second
    // registration would log its version lines again and break the count in
    // RegistrationLogsTheVersion. The mark comes last, so messages from the set-up are not taken
    // for the test's own.
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        static std::once_flag registered;
        std::call_once(registered, registerOsTable);
        messageMark.mark();
    }

    static bool run(const std::string& text) { return Script::instance().doString(text); }

    // Values come back as text, so Lua's nil and true are compared as "nil" and "true".
    static std::string eval(const std::string& expression) { return evalScript(expression); }

    std::string newestMessage() const { return messageMark.newest(); }
    // Moves the mark forward so newestMessage() is empty again; without it a row that expects no
    // message would see the one from the row before.
    void newMarker() { messageMark.mark("next"); }

    ScriptMessageMark messageMark;
};

TEST_F(OsTableTest, ReplacesTheStandardTableButKeepsClock) {
    EXPECT_EQ(eval("os.date"), "nil");
    EXPECT_EQ(eval("os.getenv"), "nil");
    EXPECT_EQ(eval("os.remove"), "nil");
    // An undefined Lua global reads as nil, so this shows that registration leaves no global of
    // this name behind.
    EXPECT_EQ(eval("osClock"), "nil");
    EXPECT_EQ(eval("type(os.clock())"), "number");
    EXPECT_EQ(eval("os.name"), "windows");
    // The running kernel, as major.minor.
    EXPECT_EQ(eval("string.match(os.version, '^%d+%.%d+$') ~= nil"), "true") << eval("os.version");
    // Bound by address: the engine's text is read at each access.
    std::string saved = osVersionText;
    // The check below is an EXPECT, which carries on after a failure, so the old text is put back
    // either way. RegistrationLogsTheVersion compares the log with this same global.
    osVersionText = "7.5";
    EXPECT_EQ(eval("os.version"), "7.5");
    osVersionText = saved;
}

TEST_F(OsTableTest, RegistrationLogsTheVersion) {
    const auto& lines = Logs::instance().getLines();
    std::vector<std::string> osLines;
    for (const std::string& line : lines) {
        std::string text = logText(line);
        // rfind with position 0 is a "starts with" test. Searching for "VERSION:" anywhere also
        // picks up the MAJORVERSION and MINORVERSION lines.
        if (text.rfind("OS:", 0) == 0 || text.find("VERSION:") != std::string::npos)
            osLines.push_back(text);
    }
    // An ASSERT, because the lines below index the vector and must not run on a shorter one.
    ASSERT_EQ(osLines.size(), 4u);
    EXPECT_EQ(osLines[0], "OS:Windows");
    EXPECT_EQ(osLines[1].rfind("MAJORVERSION:", 0), 0u);
    EXPECT_EQ(osLines[2].rfind("MINORVERSION:", 0), 0u);
    EXPECT_EQ(osLines[3], "VERSION:" + osVersionText);
}

TEST(OsVersionName, NamedVersionsAndNumbers) {
    struct Case { int major, minor; const char* name; };
    // A name belongs to an exact pair, not to a major number: 4.0, 4.10 and 4.90 have three
    // different names, and 5.2 has none, so it is written as numbers.
    const Case cases[] = {
        {5, 1, "xp"}, {5, 0, "2000"}, {4, 0, "nt"}, {4, 90, "me"}, {4, 10, "98"},
        {6, 1, "6.1"}, {6, 0, "6.0"}, {5, 2, "5.2"}, {10, 0, "10.0"}, {0, 0, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osVersionName(c.major, c.minor), c.name) << c.major << "." << c.minor;
}

TEST_F(OsTableTest, FolderAndFileFunctions) {
    // osData gets two files and a folder, onlyFolders just a folder, so a listing that let folders
    // in would show up in both.
    fs::create_directories("osData/inner");
    std::ofstream("osData/b.txt") << "b";
    std::ofstream("osData/a.txt") << "a";
    fs::create_directories("onlyFolders/x");

    struct Case { const char* expression; const char* result; const char* message; };
    // select('#', ...) counts results, which tells "returned nothing" from "returned nil". The
    // rows depend on their order: 'made' exists only after the mkdir row has run. The four
    // backslashes are two in the Lua source and one in the name.
    const Case cases[] = {
        {"os.fileExists('osData/a.txt')", "true", ""},
        {"os.fileExists('osData\\\\a.txt')", "true", ""},
        {"os.fileExists('osData')", "true", ""},  // folders are found too
        {"os.fileExists('osData/none.txt')", "false", ""},
        {"os.folderExists('osData')", "true", ""},
        {"os.folderExists('osData/a.txt')", "true", ""},  // so are files
        {"os.folderExists('missing')", "false", ""},
        {"os.folderExists('')", "false", ""},
        {"table.concat(os.folderContents('onlyFolders'), ',')", "", ""},
        {"#os.folderContents('missing')", "0", ""},
        {"type(os.folderContents('missing'))", "table", ""},
        {"select('#', os.mkdir('made'))", "0", ""},
        {"os.folderExists('made')", "true", ""},
        // Bad input: a message and no results.
        {"select('#', os.fileExists())", "0", "Error, incorrect arguments"},
        {"select('#', os.fileExists('a', 'b'))", "0", "Error, incorrect arguments"},
        {"select('#', os.fileExists(5))", "0", "Error, incorrect arguments, bad type"},
        {"select('#', os.folderExists(true))", "0", "Error, incorrect arguments, bad type"},
        {"select('#', os.folderContents({}))", "0", "Error, incorrect arguments, bad type"},
        {"select('#', os.folderContents())", "0", "Error, incorrect arguments"},
        {"select('#', os.mkdir(nil))", "0", "Error, incorrect arguments, bad type"},
        {"select('#', os.error(5))", "0", "Error, incorrect arguments, bad type"},
        {"select('#', os.error())", "0", "Error, incorrect arguments"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
        EXPECT_EQ(newestMessage(), c.message) << c.expression;
        newMarker();
    }
    // Looks from the native side, so os.mkdir is not judged by os.folderExists alone.
    EXPECT_TRUE(fs::is_directory("made"));

    // Files only, in any order the system gives.
    ASSERT_TRUE(run("local t = os.folderContents('osData') table.sort(t) "
                    "__list = table.concat(t, ',') __n = #t"));
    // Sorting takes statements, which eval's single expression cannot hold, so the result travels
    // through a global.
    EXPECT_EQ(eval("__list"), "a.txt,b.txt");
}

TEST_F(OsTableTest, TimeIsWholeSecondsSinceTheEpoch) {
    double before = static_cast<double>(std::time(nullptr));
    // Three decimals are printed so that a fraction would survive the trip through text and fail
    // the whole-number check.
    double scriptTime = std::stod(eval("string.format('%.3f', os.time())"));
    EXPECT_EQ(scriptTime, static_cast<double>(static_cast<long long>(scriptTime)));
    EXPECT_GE(scriptTime, before);
    // The script reads the clock after `before` was taken; two seconds are allowed for a slow run.
    EXPECT_LE(scriptTime, before + 2);
}

TEST_F(OsTableTest, ErrorReportsToTheMainLog) {
    ASSERT_TRUE(run("os.error('disk is full')"));
    const auto& lines = Logs::instance().getLines();
    ASSERT_FALSE(lines.empty());
    // os.error writes to the log, not to the script messages, so the newest message stays empty.
    EXPECT_EQ(logText(lines.back()), "ERROR:disk is full");
    EXPECT_EQ(newestMessage(), "");
}

TEST_F(OsTableTest, ExecuteArgumentMessages) {
    struct Case { const char* call; const char* message; };
    // The number of arguments is checked first, then the types from left to right: with (1, 2)
    // both are wrong and the first is reported.
    const Case cases[] = {
        {"os.execute()", "os.execute Error, there should be two arguments"},
        {"os.execute('touch')", "os.execute Error, there should be two arguments"},
        {"os.execute('a', 'b', 'c')", "os.execute Error, there should be two arguments"},
        {"os.execute(1, 'x')",
         "os.execute Error, incorrect arguments, bad type, first argument should be a string"},
        {"os.execute(1, 2)",
         "os.execute Error, incorrect arguments, bad type, first argument should be a string"},
        {"os.execute('touch', 2)",
         "os.execute Error, incorrect arguments, bad type, second argument should be a string"},
        {"os.execute('no-such-program-here', '')", "ERROR EXECUTING: file not found"},
        {"os.execute('missing.doc', '')", "ERROR EXECUTING: file not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(std::string("select('#', ") + c.call + ")"), "0") << c.call;
        EXPECT_EQ(newestMessage(), c.message) << c.call;
        newMarker();
    }
}

// Started programs run alongside the test, so their files may appear late. Polls up to 1200 times
// at 50 ms, about a minute, and returns as soon as the file exists.
bool waitForFile(const char* name) {
    for (int i = 0; i < 1200 && !fs::exists(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(name);
}

TEST_F(OsTableTest, ExecuteStartsProgramsWithoutAShell) {
    // Shell syntax in either text stays plain text.
    ASSERT_TRUE(run("os.execute('touch a; touch viaFile', '')"));
    // The whole text was looked up as one program name; a shell would have split it at the
    // semicolon.
    EXPECT_EQ(newestMessage(), "ERROR EXECUTING: file not found");
    newMarker();
    ASSERT_TRUE(run("os.execute('echo', 'x > redirected.txt; touch viaParameters')"));
    // Quotes group words in the parameter text: touch gets two arguments and makes two files, one
    // with a space in its name.
    ASSERT_TRUE(run("os.execute('touch', '\"two words.txt\" plain.txt')"));
    EXPECT_EQ(newestMessage(), "");
    ASSERT_TRUE(waitForFile("two words.txt"));
    ASSERT_TRUE(waitForFile("plain.txt"));
    // A file that should not appear cannot be waited for, so this leaves time for a wrongly
    // started shell to create it before the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists("redirected.txt"));
    EXPECT_FALSE(fs::exists("viaParameters"));
    EXPECT_FALSE(fs::exists("viaFile"));
}

TEST_F(OsTableTest, ExitEndsTheProcessWithCodeZero) {
    // The statement runs in a child process, so the exit does not end the test run. If os.exit
    // returned, the script error would make run return and the check would fail.
    EXPECT_EXIT(run("os.exit() error('not reached')"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
