/*
 * Checks how a command line is split, how programs are started and collected, and how a kernel
 * release string is read. A launch goes from splitCommandLine, which makes the argument list, to
 * platform::openWithSystem, which starts the child; System::shellOpen returns an empty string on
 * success or the error as text. Tests that need the child's results wait for its end before
 * looking at files. The scripts and results use relative names, so the tests need a current
 * directory they can write to and run programs from.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "core/CommandLine.h"
#include "core/System.h"
#include "platform/OsInfo.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// The temporary stream closes at the end of its statement, which matters because Linux refuses to
// execute a file still open for writing. An existing script of the same name is overwritten.
void writeScript(const std::string& name, const std::string& body) {
    std::ofstream(name) << body;
    fs::permissions(name, fs::perms::owner_all, fs::perm_options::replace);
}

// Starts a program exactly as shellOpen does and waits for it to end.
void runToEnd(const std::string& file, const std::string& parameters, const std::string& directory = "") {
    platform::LaunchResult result = platform::openWithSystem(file, splitCommandLine(parameters), directory);
    // A failed ASSERT leaves this helper, not the test that called it, so the test goes on to its
    // own checks.
    ASSERT_EQ(result.error, platform::launchOk) << file;
    ASSERT_TRUE(platform::waitForChild(result.pid, 10000)) << file;
}

}  // namespace

TEST(CommandLine, SplitsAtBlanksOutsideQuotes) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"prog", {"prog"}},
        {"prog level.qzl -w 800", {"prog", "level.qzl", "-w", "800"}},
        {"  prog \t a\r\nb  ", {"prog", "a", "b"}},
        {"prog \"my level.qzl\" x", {"prog", "my level.qzl", "x"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"\"\"\"\"", {""}},
        {"; touch x", {";", "touch", "x"}},
        {"", {}},
        {"   ", {}},
    };
    // Quotes switch blank splitting off and on without ending an argument, so a"b c"d becomes the
    // one argument ab cd. An empty pair still makes an argument, and two adjacent pairs make a
    // single empty one.
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
    // The explicit length 7 carries the zero byte and the text after it into the string; splitting
    // must stop at that byte, so c and d do not appear.
    EXPECT_EQ(splitCommandLine(std::string("a b\0c d", 7)), (Args{"a", "b"}));
}

TEST(ShellOpen, MissingFileIsNotFound) {
    EXPECT_EQ(System::get().shellOpen("no-such-program-here", "", ""), "file not found");
    EXPECT_EQ(System::get().shellOpen("missing/doc.txt", "", ""), "file not found");
    EXPECT_EQ(System::get().shellOpen("", "", ""), "file not found");
    fs::create_directories("bin");
    writeScript("bin/ok.sh", "#!/bin/sh\nexit 0\n");
    // The script exists here; the missing working directory alone gives the same answer as a
    // missing file.
    EXPECT_EQ(System::get().shellOpen("bin/ok.sh", "", "no-such-dir"), "file not found");
}

TEST(ShellOpen, ParametersNeverReachAShell) {
    const char* attacks[] = {"; touch x1", "&& touch x2", "| touch x3", "$(touch x4)", "`touch x5`",
                             "\"; touch x6\"", "> x7"};
    // echo just prints its arguments. Had a shell read any of these lines, touch or the
    // redirection would have left one of the files looked for below.
    for (const char* parameters : attacks) runToEnd("echo", parameters);
    for (const char* name : {"x1", "x2", "x3", "x4", "x5", "x6", "x7"}) EXPECT_FALSE(fs::exists(name)) << name;
}

TEST(ShellOpen, ArgumentsAndDirectoryReachTheProgram) {
    fs::create_directories("out");
    runToEnd("touch", "\"a b\" c", "out");
    EXPECT_TRUE(fs::exists("out/a b"));
    EXPECT_TRUE(fs::exists("out/c"));
    // This name would appear if the line were split at blanks without regard to quotes.
    EXPECT_FALSE(fs::exists("out/\"a"));

    // A program named with '\' and relative to our directory still starts after the
    // child moves to its own directory.
    fs::create_directories("Tools");
    writeScript("Tools/mark.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> marks; done\n");
    // The name also differs in case from Tools/mark.sh, so the lookup must match it regardless of
    // case. The marks file lands in out because the child runs there.
    runToEnd("tools\\MARK.sh", "one \"two three\"", "out");
    std::ifstream marks("out/marks");
    std::string first, second;
    std::getline(marks, first);
    std::getline(marks, second);
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "two three");

    fs::create_directories("bin");
    writeScript("bin/ok.sh", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(System::get().shellOpen("bin/ok.sh", "a b", ""), "");
}

// Children that nobody waits for are reaped as they end, and the record of them goes with
// them: it holds the running children only, not one entry per launch.
TEST(ShellOpen, EndedChildrenAreReapedAndForgotten) {
    writeScript("quick.sh", "#!/bin/sh\nexit 0\n");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(System::get().shellOpen("quick.sh", "", ""), "");
    // Polls every 10 ms for at most 6000 rounds, about a minute, and stops as soon as no child is
    // left.
    for (int waited = 0; platform::runningChildren() > 0 && waited < 6000; ++waited) usleep(10000);
    EXPECT_EQ(platform::runningChildren(), 0u);
    // No child of this process is left, not even an ended one waiting to be collected.
    int status = 0;
    // With WNOHANG a running child would give 0 and an ended, uncollected one its process id; -1
    // with ECHILD means there is neither.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ShellOpen, ChildDoesNotInheritIgnoredSignals) {
    // An ignored signal stays ignored across exec, unlike one with a handler, so the launch has to
    // set it back to the default in the child.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    writeScript("sig.sh", "#!/bin/sh\ngrep SigIgn /proc/$$/status > sigign\n");
    runToEnd("sig.sh", "");
    std::signal(SIGPIPE, previous);
    std::ifstream in("sigign");
    std::string label, mask;
    in >> label >> mask;
    ASSERT_EQ(label, "SigIgn:");
    unsigned long long ignored = std::stoull(mask, nullptr, 16);
    // The mask is hexadecimal with bit n - 1 for signal n; SIGPIPE is 13 on Linux, so the bit
    // tested is 0x1000.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

TEST(ShellOpen, OtherFailuresAreReported) {
    // Executable but not a program the system can start.
    std::ofstream("junk.bin") << "\x01\x02 not a program";
    fs::permissions("junk.bin", fs::perms::owner_all, fs::perm_options::replace);
    std::string junk = System::get().shellOpen("junk.bin", "", "");
    EXPECT_EQ(junk.rfind("unknown error ", 0), 0u) << junk;

    std::ofstream("secret.txt") << "x";
    fs::permissions("secret.txt", fs::perms::none, fs::perm_options::replace);
    if (std::ifstream("secret.txt")) GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(System::get().shellOpen("secret.txt", "", ""), "access denied");
}

TEST(OsInfo, KernelReleaseNumbers) {
    struct Case {
        const char* release;
        int major, minor;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1}, {"5.10", 5, 10},   {"4", 4, 0},     {"", 0, 0},
        {"x6.1", 0, 0},           {"6.x", 6, 0},     {"99999999999999.3", 999999999, 3},
    };
    // Without a leading digit both numbers are 0, and a missing minor is 0. An oversized major
    // stops at 999999999, yet its remaining digits are still passed over, so the minor 3 is found.
    for (const Case& c : cases) {
        platform::OsVersion v = platform::parseOsRelease(c.release);
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
    }
    EXPECT_EQ(platform::parseOsRelease(nullptr).major, 0);
    EXPECT_GT(platform::osVersion().major, 0);
}
