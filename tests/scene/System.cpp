#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/Logger.h"
#include "core/ReportError.h"
#include "core/System.h"
#include "core/TextUtils.h"
#include "platform/MessageBox.h"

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
    EXPECT_TRUE(reportError("x"));
    EXPECT_TRUE(reportError("two\nlines"));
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
    EXPECT_TRUE(reportErrorWithoutBox("script init error"));
    EXPECT_TRUE(reportError(std::string(100000, 'x'), std::string(100000, 'y')));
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
    // fileExists reads the absolute form, folderExists the relative one: the empty path
    // is the working directory for the first and nothing for the second.
    EXPECT_TRUE(System::get().fileExists(Path("")));
    EXPECT_FALSE(System::get().folderExists(Path("")));
    Path absolute;
    absolute.setAbsolute(fs::current_path().string() + "/data/level.qzl");
    EXPECT_TRUE(System::get().fileExists(absolute));
    EXPECT_TRUE(System::get().folderExists(absolute));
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
