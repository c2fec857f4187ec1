#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "SmallDisk.h"
#include "platform/FileReplacement.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// The scratch files left in a folder.
std::vector<std::string> scratchFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".qzplayer-")) found.push_back(entry.path().filename());
    return found;
}

// Holds a process limit lower for a scope, and SIGXFSZ ignored (the write then fails with
// EFBIG instead of ending the process).
class LowerLimit {
public:
    LowerLimit(int resource, rlim_t value) : resource(resource) {
        getrlimit(resource, &before);
        rlimit lowered = before;
        lowered.rlim_cur = value;
        setrlimit(resource, &lowered);
        previousHandler = signal(SIGXFSZ, SIG_IGN);
    }
    ~LowerLimit() {
        setrlimit(resource, &before);
        signal(SIGXFSZ, previousHandler);
    }

private:
    int resource;
    rlimit before{};
    sighandler_t previousHandler;
};

const std::string bigText(300 * 1024, 'n');

TEST(FileReplacement, ANewFileReplacesTheOldWholeAndKeepsItsMode) {
    fs::create_directories("replace");
    writeText("replace/kept.txt", "old");
    chmod("replace/kept.txt", 0640);
    {
        platform::FileReplacement file("replace/kept.txt");
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_EQ(fs::path(file.scratch()).parent_path(), "replace");
        // Written in pieces of every size, the large one past the buffer.
        EXPECT_TRUE(file.write("new ", 4));
        EXPECT_TRUE(file.write(bigText));
        EXPECT_TRUE(file.write(std::string_view("end")));
        EXPECT_EQ(fileText("replace/kept.txt"), "old") << "nothing is replaced before the commit";
        EXPECT_TRUE(file.commit());
        EXPECT_FALSE(file.commit()) << "once only";
    }
    EXPECT_EQ(fileText("replace/kept.txt"), "new " + bigText + "end");
    struct stat info {};
    ASSERT_EQ(stat("replace/kept.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(platform::replaceFileContents("replace/made.txt", "made"), "");
    EXPECT_EQ(fileText("replace/made.txt"), "made");
    EXPECT_EQ(scratchFilesIn("replace"), std::vector<std::string>{});
    fs::remove_all("replace");
}

// Whatever fails, the old file stays byte for byte, no scratch file is left and the cause
// comes back in the system's words.
TEST(FileReplacement, AFailureLeavesTheOldFileAndSaysItsCause) {
    fs::create_directories("failing/a-folder.txt");
    writeText("failing/old.txt", "the old contents");
    struct Case {
        const char* name;
        std::string target;
        std::string cause;
        std::function<void()> during;  // between the start and the commit
    };
    const Case cases[] = {
        {"missing folder", "failing/missing/old.txt", "no such file or directory", {}},
        {"a folder", "failing/a-folder.txt", "a folder, not a file", {}},
        {"turned into a folder", "failing/turned.txt", "a folder, not a file",
         [] { fs::create_directories("failing/turned.txt"); }},
        {"empty name", "", "no such file or directory", {}},
    };
    for (const Case& c : cases) {
        platform::FileReplacement file(c.target);
        file.write(bigText);
        if (c.during) c.during();
        EXPECT_FALSE(file.commit()) << c.name;
        EXPECT_EQ(file.error(), c.cause) << c.name;
    }
    {
        // Too many open files: no descriptor is left for the scratch file.
        const int spare = dup(0);
        ASSERT_GE(spare, 0);
        close(spare);
        const LowerLimit limit(RLIMIT_NOFILE, rlim_t(spare));
        platform::FileReplacement file("failing/old.txt");
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.error(), "too many open files");
    }
    {
        // A file read-only to the user is not replaced, as a write into it would be refused,
        // though the folder would let a new file be moved over it.
        writeText("failing/read-only.txt", "the old contents");
        chmod("failing/read-only.txt", 0444);
        WithoutFileCapabilities limited;
        platform::FileReplacement file("failing/read-only.txt");
        EXPECT_FALSE(file.ok());
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), "permission denied");
        EXPECT_EQ(fileText("failing/read-only.txt"), "the old contents");
    }
    {
        // A write limit: the new contents pass it.
        const LowerLimit limit(RLIMIT_FSIZE, 64 * 1024);
        platform::FileReplacement file("failing/old.txt");
        EXPECT_FALSE(file.write(bigText));
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), "file too large");
    }
    EXPECT_EQ(fileText("failing/old.txt"), "the old contents");
    EXPECT_EQ(scratchFilesIn("failing"), std::vector<std::string>{});
    fs::remove_all("failing");
}

// A full disk, then a read-only one: the failure comes at a write, at the flush to the disk
// or at the start; each time the old file is as it was.
TEST(FileReplacement, AFullOrReadOnlyDiskKeepsTheOldFile) {
    const SmallDisk disk(256 * 1024);
    if (!disk.ready()) GTEST_SKIP() << disk.reason();
    const std::string old = disk.folder() + "/old.bin";
    writeText(old, std::string(20000, 'o'));
    disk.fill();
    for (const std::size_t size : {std::size_t(10), std::size_t(5000), std::size_t(100000), std::size_t(3000000)}) {
        platform::FileReplacement file(old);
        ASSERT_TRUE(file.ok()) << "a new empty file needs no room";
        file.write(std::string(size, 'n'));
        EXPECT_FALSE(file.commit()) << size;
        EXPECT_EQ(file.error(), "no space left on device") << size;
    }
    EXPECT_EQ(fileText(old), std::string(20000, 'o'));
    EXPECT_EQ(scratchFilesIn(disk.folder()), std::vector<std::string>{});
    // Room again: the same save goes through.
    disk.unfill();
    EXPECT_EQ(platform::replaceFileContents(old, "new"), "");
    EXPECT_EQ(fileText(old), "new");

    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_EQ(platform::replaceFileContents(old, "newer"), "read-only file system");
    EXPECT_EQ(fileText(old), "new");
    EXPECT_EQ(scratchFilesIn(disk.folder()), std::vector<std::string>{});
}

}  // namespace
