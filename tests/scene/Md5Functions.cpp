/*
 * Tests the Lua functions md5 and md5File through the shared script instance. Digests are compared
 * with known values and with the md5sum tool, and bad calls must leave a message and return no
 * value at all. The fixture registers the functions once and marks the message list before each
 * test, so that only newer messages count. The last test checks that an error raised in the middle
 * of a call leaves no file open.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "core/ScriptMessages.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "script/Md5Functions.h"
#include "script/Script.h"

#include "ScriptEval.h"
#include "ScriptMessageMark.h"

namespace {

class Md5FunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests create their files relative to the process's directory, so the system's
        // working directory is set to the same place.
        System::get().workingDirectory = platform::workingDirectory();
        // SetUp runs before each test, but the script instance lives as long as the process, so
        // one registration is enough.
        static std::once_flag registered;
        std::call_once(registered, registerMd5Functions);
        messageMark.mark();
    }

    // Runs `call` and gives its result as text, "<none>" when it returned nothing.
    static std::string result(const std::string& call) {
        EXPECT_TRUE(Script::instance().doString("__result = " + call)) << call;
        lua_State* L = Script::instance().luaState;
        lua_getglobal(L, "__result");
        std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        Script::instance().doString("__result = nil");
        return text;
    }

    std::string newestMessage() const { return messageMark.newest(); }

    // The tool prints the digest as the first 32 characters of its line, so nothing after them is
    // read. If it cannot start or prints nothing, the result is empty and the comparison fails.
    static std::string md5sum(const std::string& file) {
        std::string command = "md5sum '" + file + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "";
        char digest[33] = {};
        size_t got = fread(digest, 1, 32, pipe);
        pclose(pipe);
        return std::string(digest, got);
    }

    ScriptMessageMark messageMark;
};

TEST_F(Md5FunctionsTest, DigestsOfTexts) {
    struct Case { const char* call; const char* digest; };
    const Case cases[] = {
        {"md5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5('')", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5('message digest')", "f96b697d7cb7938d525a2f31aaf161d0"},
        // Every byte counts, zero bytes included: "a\0b" is not "a".
        {"md5('a\\0b')", "70350f6027bce3713f6b76473084309b"},
        {"md5('a')", "0cc175b9c0f1b6a831c399e269772661"},
        {"md5(string.rep('x', 1000))", "398533d48111e9f664b1f64cb10c4b63"},
    };
    for (const Case& c : cases) EXPECT_EQ(result(c.call), c.digest) << c.call;
    EXPECT_EQ(newestMessage(), "");
}

TEST_F(Md5FunctionsTest, FileDigestMatchesMd5sum) {
    // Zero bytes and a size that crosses every internal piece boundary.
    std::string bytes;
    // 200003 is 3125 * 64 + 3, so the last MD5 block is only partly filled.
    for (int i = 0; i < 200003; ++i) bytes += static_cast<char>((i * 7919) & 0xff);
    { std::ofstream("data.bin", std::ios::binary) << bytes; }
    { std::ofstream("empty.bin", std::ios::binary); }
    std::filesystem::create_directories("sub");
    { std::ofstream("sub/x.txt", std::ios::binary) << "x"; }

    // The streams above are temporaries that close at the end of their statements, so the contents
    // are written out before this read.
    EXPECT_EQ(result("md5File('data.bin')"), md5sum("data.bin"));
    EXPECT_EQ(result("md5File('empty.bin')"), "d41d8cd98f00b204e9800998ecf8427e");
    // After the C++ and Lua escapes one backslash is left in the name, and it has to work as a
    // folder separator.
    EXPECT_EQ(result("md5File('sub\\\\x.txt')"), md5sum("sub/x.txt"));
    // The file digest also has to match md5 of the same bytes read by Lua.
    EXPECT_EQ(result("md5File('data.bin')"), result("(function() local f = io.open('data.bin', 'rb') local s = f:read('*a') f:close() return md5(s) end)()"));
}

TEST_F(Md5FunctionsTest, BadCallsReportAndReturnNothing) {
    std::filesystem::create_directories("folder");
    // Leftovers of an earlier run are removed first, because creating the link or the pipe fails
    // when the name exists.
    std::filesystem::remove("zero");
    std::filesystem::create_symlink("/dev/zero", "zero");
    std::filesystem::remove("pipe");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    struct Case { const char* call; const char* message; };
    const Case cases[] = {
        {"md5(5)", "Error, incorrect arguments, bad type"},
        {"md5()", "Error, incorrect arguments"},
        {"md5('a', 'b')", "Error, incorrect arguments"},
        {"md5({})", "Error, incorrect arguments, bad type"},
        {"md5File(5)", "Error, incorrect arguments, bad type"},
        {"md5File()", "Error, incorrect arguments"},
        {"md5File('missing.bin')", "Error, file 'missing.bin' not found: no such file or directory"},
        {"md5File('folder')", "Error, file 'folder' not found: a folder, not a file"},
        // Only plain files: these two would never end (or never open).
        {"md5File('zero')", "Error, file 'zero' not found: a device, not a file"},
        {"md5File('pipe')", "Error, file 'pipe' not found: a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        // select('#', ...) counts the returned values, so returning nothing (0) is told apart from
        // returning nil (1).
        EXPECT_TRUE(Script::instance().doString(
            std::string("__count = select('#', ") + c.call + ")")) << c.call;
        EXPECT_EQ(newestMessage(), c.message) << c.call;
        EXPECT_EQ(result("tostring(__count)"), "0") << c.call;
        // Some neighbouring cases expect the same message. A new mark keeps the message of one
        // case from satisfying the next.
        messageMark.mark("next");
    }
}

// Counts the entries of the process's descriptor folder. Listing it opens a descriptor too, but
// that one is in both counts and cancels out in the comparison.
size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

// A finalizer that raises in the middle of md5File (at its result, where an allocation
// first runs the collector): whatever the call returns, no stream or buffer of the read
// is left behind.
TEST_F(Md5FunctionsTest, FinalizerRaisingDuringTheCallLeavesNoOpenFile) {
    { std::ofstream("data.bin", std::ios::binary) << std::string(100000, 'd'); }
    ASSERT_TRUE(Script::instance().doString(raisingGarbage));
    const size_t before = openDescriptors();
    // pcall absorbs the error, so all five rounds run. One leaked stream per round would raise the
    // descriptor count by five.
    ASSERT_TRUE(Script::instance().doString(R"(
      for i = 1, 5 do
        arm()
        pcall(function() garbage() return md5File('data.bin') end)
        armed = false
      end)"));
    relaxCollector();
    // Proves that the finalizer did raise in every round; otherwise the descriptor check would
    // pass without testing anything.
    EXPECT_EQ(result("tostring(raised)"), "5");
    EXPECT_EQ(openDescriptors(), before);
    // The function must still work normally after the interrupted calls.
    EXPECT_EQ(result("md5File('data.bin')"), md5sum("data.bin"));
}

}  // namespace
