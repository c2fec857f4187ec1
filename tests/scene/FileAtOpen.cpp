// A file held to what it was at its open: reads within its size, the faults that fail it
// (cut short, written, a read of a file moved over keeps the old one), and the causes of an
// open that fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "FileFaults.h"
#include "platform/FileAtOpen.h"

namespace {

void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readAll(platform::FileAtOpen& file, uint64_t offset, size_t count) {
    std::string out(count, '\0');
    const int64_t got = file.read(offset, out.data(), count);
    return got < 0 ? "<failed>" : out.substr(0, static_cast<size_t>(got));
}

}  // namespace

TEST(FileAtOpen, ReadsKeepToTheSizeAtTheOpen) {
    write("atopen-plain.bin", "0123456789");
    platform::FileAtOpen file;
    ASSERT_TRUE(file.open("atopen-plain.bin"));
    EXPECT_EQ(file.size(), 10u);
    EXPECT_EQ(readAll(file, 0, 4), "0123");
    EXPECT_EQ(readAll(file, 8, 100), "89");
    EXPECT_EQ(readAll(file, 10, 4), "");
    EXPECT_EQ(readAll(file, uint64_t(1) << 62, 4), "");
    EXPECT_FALSE(file.failed());
    // A new file moved over the name is another file: this one reads as it was.
    write("atopen-other.bin", "abcdefghijklmnop");
    ASSERT_EQ(std::rename("atopen-other.bin", "atopen-plain.bin"), 0);
    EXPECT_EQ(readAll(file, 0, 10), "0123456789");
    EXPECT_TRUE(file.unchanged());
}

TEST(FileAtOpen, AFileCutOrWrittenFailsEveryLaterRead) {
    const std::pair<const char*, void (*)(const char*)> faults[] = {
        {"the file was cut short", [](const char* name) { ASSERT_EQ(::truncate(name, 4), 0); }},
        {"the file changed while it was read",
         [](const char* name) {
             std::fstream out(name, std::ios::in | std::ios::out | std::ios::binary);
             out.seekp(2);
             out << "xx";
         }},
        {"the file changed while it was read", [](const char* name) { std::ofstream(name, std::ios::app) << "more"; }},
    };
    for (const auto& [cause, fault] : faults) {
        SCOPED_TRACE(cause);
        write("atopen-fault.bin", "0123456789");
        ageFile("atopen-fault.bin");
        platform::FileAtOpen file;
        ASSERT_TRUE(file.open("atopen-fault.bin"));
        EXPECT_EQ(readAll(file, 0, 2), "01");
        fault("atopen-fault.bin");
        EXPECT_EQ(readAll(file, 0, 2), "<failed>");
        EXPECT_TRUE(file.failed());
        EXPECT_EQ(file.cause(), cause);
        // Failed for good, whatever the file becomes.
        write("atopen-fault.bin", "0123456789");
        EXPECT_EQ(readAll(file, 0, 2), "<failed>");
        EXPECT_FALSE(file.unchanged());
        // Opened again, it is the file as it is now.
        ASSERT_TRUE(file.open("atopen-fault.bin"));
        EXPECT_EQ(readAll(file, 0, 2), "01");
    }
}

TEST(FileAtOpen, AnOpenThatFailsSaysTheSystemsCause) {
    write("atopen-locked.bin", "x");
    ASSERT_EQ(::chmod("atopen-locked.bin", 0), 0);
    write("atopen-plain.bin", "x");
    ASSERT_EQ(::mkdir("atopen-folder", 0755), 0);
    ASSERT_EQ(::mkfifo("atopen-pipe", 0644), 0);
    ASSERT_EQ(::symlink("atopen-loop", "atopen-loop"), 0);
    platform::FileAtOpen file;
    const std::pair<const char*, const char*> cases[] = {
        {"atopen-missing.bin", "no such file or directory"},
        {"atopen-missing/file.bin", "no such file or directory"},
        {"atopen-plain.bin/file.bin", "not a directory"},
        {"atopen-locked.bin", "permission denied"},
        {"atopen-folder", "a folder, not a file"},
        {"atopen-pipe", "a named pipe, not a file"},
        {"/dev/null", "a device, not a file"},
        {"atopen-loop", "a symbolic link loop, not a file"},
    };
    for (const auto& [name, cause] : cases) {
        WithoutFileCapabilities limited;
        EXPECT_FALSE(file.open(name)) << name;
        EXPECT_EQ(file.cause(), cause) << name;
        EXPECT_FALSE(file.isOpen()) << name;
    }
    EXPECT_FALSE(withoutDescriptors([&] { return file.open("atopen-plain.bin"); }));
    EXPECT_EQ(file.cause(), "too many open files");
}
