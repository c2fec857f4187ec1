/*
 * Tests what is checked about a shared library before the loader gets it, in three steps that go
 * from memory to real files. Image builds a small ELF file that a case then spoils, and check()
 * hands its bytes to checkLibraryImage through a read callback. cacheOf() builds a loader cache in
 * the same way for cachedLibraryPaths. The last test runs findLibrary against files it writes
 * under the current folder and steers it with LD_LIBRARY_PATH, which is process-wide, so it clears
 * the variable before and after.
 */
#include "platform/LibraryFile.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::LibraryFileKind;

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);

// A shared object of this machine: the ELF header, a note and two loaded segments, the
// second ending at the last byte.
struct Image {
    // The program header count stays zero here, since bytes() fills it in from the segments.
    Ehdr header = {};
    // Positions matter: the expected reasons name a segment by its index, so the note is 0 and the
    // loaded ones are 1 and 2.
    std::vector<Phdr> segments;
    // The file length reported to the check. A case lowers it to cut the file, and bytes() then
    // drops what lies beyond it.
    uint64_t size = 8192;

    Image() {
        std::memcpy(header.e_ident, ELFMAG, SELFMAG);
        header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
        header.e_ident[EI_DATA] = ELFDATA2LSB;
        header.e_ident[EI_VERSION] = EV_CURRENT;
        header.e_type = ET_DYN;
        header.e_machine = hostMachine();
        header.e_version = EV_CURRENT;
        header.e_phoff = sizeof(Ehdr);
        header.e_ehsize = sizeof(Ehdr);
        header.e_phentsize = sizeof(Phdr);
        segments.push_back(segment(PT_NOTE, 0x200, 0x20));
        segments.push_back(segment(PT_LOAD, 0, 0x1000));
        // Ends at 0x1000 + 0x1000 = 8192, exactly the default size, so a file one byte shorter
        // already counts as cut.
        segments.push_back(segment(PT_LOAD, 0x1000, 0x1000));
    }
    static Phdr segment(uint32_t type, uint64_t offset, uint64_t size) {
        Phdr p = {};
        p.p_type = type;
        p.p_offset = offset;
        p.p_filesz = size;
        p.p_memsz = size;
        return p;
    }
    // Takes the machine from the running test program's own ELF header, so the unchanged image
    // suits whatever machine the tests were built for.
    static uint16_t hostMachine() {
        Ehdr own;
        std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&own), sizeof own);
        return own.e_machine;
    }
    std::vector<uint8_t> bytes() const {
        // Works on a copy so that the count matches the segments left after a case has changed
        // them, as when only the note remains.
        Ehdr h = header;
        h.e_phnum = static_cast<uint16_t>(segments.size());
        std::vector<uint8_t> out(std::min<uint64_t>(size, 8192));
        // Clips a write at the end of the file and skips one that starts beyond it, so a cut image
        // holds just the leading part of its headers. With a size of 0 nothing is written.
        auto put = [&](uint64_t at, const void* data, size_t n) {
            if (at < out.size()) std::memcpy(out.data() + at, data, std::min<uint64_t>(n, out.size() - at));
        };
        put(0, &h, sizeof h);
        // Without this test a wrapped offset would spoil the image. In a 64-bit build ~0 - 8 plus
        // one 56-byte program header comes to 47, inside the ELF header already written.
        if (h.e_phoff < out.size()) {
            for (size_t i = 0; i < segments.size(); ++i) put(h.e_phoff + i * sizeof(Phdr), &segments[i], sizeof(Phdr));
        }
        return out;
    }
};

platform::LibraryFileCheck check(const std::vector<uint8_t>& bytes, uint64_t fileSize) {
    const platform::ReadAt read = [&](uint64_t offset, void* out, size_t size) {
        // Compares by subtraction because offset + size could wrap around to a small number and
        // let the copy run outside the bytes. The first half of the test keeps the subtraction
        // from going below zero.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        std::memcpy(out, bytes.data() + offset, size);
        return true;
    };
    return platform::checkLibraryImage(read, fileSize);
}

}  // namespace

TEST(LibraryFile, ImagesTheLoaderWouldFaultInAreRefused) {
    struct Case {
        const char* what;
        void (*change)(Image&);
        LibraryFileKind kind;
        const char* reason;
    };
    // In the wrapping case of a 64-bit build, p_filesz is 2^64 - 4096, and adding the offset 4096
    // gives 0, which a plain sum would take for an end within the file. For the headers past the
    // end, the first of three still fits in the last bytes and the other two do not.
    const Case cases[] = {
        {"whole", [](Image&) {}, LibraryFileKind::Loadable, ""},
        {"cut in its last segment", [](Image& i) { i.size = 8191; }, LibraryFileKind::Broken,
         "segment 2 ends past the file's end (8191 bytes): cut short"},
        {"cut after its headers", [](Image& i) { i.size = 4096; }, LibraryFileKind::Broken,
         "segment 2 ends past the file's end (4096 bytes): cut short"},
        {"segment end wraps around", [](Image& i) { i.segments[2].p_filesz = ~uint64_t(0) - 0xFFF; },
         LibraryFileKind::Broken, "segment 2 ends past the file's end (8192 bytes): cut short"},
        {"segment starts past the end", [](Image& i) { i.segments[1].p_offset = 9000; i.segments[1].p_filesz = 0; },
         LibraryFileKind::Broken, "segment 1 ends past the file's end (8192 bytes): cut short"},
        {"a segment that is not loaded may lie past the end", [](Image& i) { i.segments[0].p_offset = 100000; },
         LibraryFileKind::Loadable, ""},
        {"program headers past the end", [](Image& i) { i.header.e_phoff = 8192 - sizeof(Phdr); },
         LibraryFileKind::Broken, "program headers past the file's end (8192 bytes)"},
        {"program header offset wraps around", [](Image& i) { i.header.e_phoff = ~uint64_t(0) - 8; },
         LibraryFileKind::Broken, "program headers past the file's end (8192 bytes)"},
        {"no loaded segment", [](Image& i) { i.segments.resize(1); }, LibraryFileKind::Broken,
         "no loadable segment"},
        {"unknown program header size", [](Image& i) { i.header.e_phentsize = 1; }, LibraryFileKind::Broken,
         "program header of an unknown size"},
        {"a program, not a shared object", [](Image& i) { i.header.e_type = ET_REL; }, LibraryFileKind::Broken,
         "not a shared object"},
        {"not ELF", [](Image& i) { i.header.e_ident[1] = 'X'; }, LibraryFileKind::Broken, "not an ELF file"},
        {"shorter than the ELF header", [](Image& i) { i.size = sizeof(Ehdr) - 1; }, LibraryFileKind::Broken,
         "file too short"},
        {"empty", [](Image& i) { i.size = 0; }, LibraryFileKind::Broken, "file too short"},
        {"other byte order", [](Image& i) { i.header.e_ident[EI_DATA] = ELFDATA2MSB; }, LibraryFileKind::Broken,
         "ELF data of the other byte order"},
        {"other class", [](Image& i) { i.header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64; },
         LibraryFileKind::OtherMachine, "ELF class of another machine"},
        {"other machine", [](Image& i) { i.header.e_machine = i.header.e_machine == EM_S390 ? EM_SPARC : EM_S390; },
         LibraryFileKind::OtherMachine, "ELF file of another machine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each case, so that one change never carries over into the next.
        Image image;
        c.change(image);
        const platform::LibraryFileCheck result = check(image.bytes(), image.size);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.reason, c.reason);
    }
}

namespace {

// The loader's cache in its new layout: a header, the entries, then their texts.
std::vector<uint8_t> cacheOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The layout is a 48-byte header, then 24 bytes an entry, so with three entries the texts
    // start at 120. Fields not set below stay zero.
    std::vector<uint8_t> out(48 + 24 * entries.size());
    std::memcpy(out.data(), "glibc-ld.so.cache1.1", 20);
    const uint32_t count = static_cast<uint32_t>(entries.size());
    std::memcpy(out.data() + 20, &count, 4);
    // Appends a zero-terminated text and returns its offset from the start of the cache, which is
    // what the entries store.
    auto text = [&](const std::string& s) {
        const uint32_t at = static_cast<uint32_t>(out.size());
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        // Both texts are appended before the entry is written, because growing the vector may move
        // its storage and out.data() has to be taken afterwards.
        const uint32_t key = text(entries[i].first), value = text(entries[i].second);
        std::memcpy(out.data() + 48 + 24 * i + 4, &key, 4);
        std::memcpy(out.data() + 48 + 24 * i + 8, &value, 4);
    }
    return out;
}

}  // namespace

TEST(LibraryFile, CacheListsThePathsOfOneName) {
    const std::vector<uint8_t> cache =
        cacheOf({{"libm.so.6", "/lib/a/libm.so.6"}, {"libx.so.1", "/lib/a/libx.so.1"}, {"libx.so.1", "/lib/b/libx.so.1"}});
    EXPECT_EQ(platform::cachedLibraryPaths(cache.data(), cache.size(), "libx.so.1"),
              (std::vector<std::string>{"/lib/a/libx.so.1", "/lib/b/libx.so.1"}));
    // The name must match whole: "libx.so" is only the beginning of a listed name.
    EXPECT_TRUE(platform::cachedLibraryPaths(cache.data(), cache.size(), "libx.so").empty());

    // Cut anywhere, or with counts and offsets past its end, a cache yields only what lies whole
    // within it.
    for (size_t size = 0; size < cache.size(); ++size) {
        for (const std::string& path : platform::cachedLibraryPaths(cache.data(), size, "libx.so.1"))
            EXPECT_TRUE(path == "/lib/a/libx.so.1") << size;
    }
    std::vector<uint8_t> bad = cache;
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(bad.data() + 20, &huge, 4);
    EXPECT_TRUE(platform::cachedLibraryPaths(bad.data(), bad.size(), "libx.so.1").empty());
    bad = cache;
    // Spoils the path offset of entry 1 alone, at 48 + 24 + 8 = 80. That entry is dropped and the
    // one after it is still listed.
    std::memcpy(bad.data() + 48 + 24 + 8, &huge, 4);
    EXPECT_EQ(platform::cachedLibraryPaths(bad.data(), bad.size(), "libx.so.1"),
              (std::vector<std::string>{"/lib/b/libx.so.1"}));
}

// The real C library is found and passes; copies of it first on the library path that are
// cut short or a named pipe are refused, without blocking.
TEST(LibraryFile, FindsTheFileTheLoaderWouldTake) {
    unsetenv("LD_LIBRARY_PATH");
    const platform::LibraryLookup real = platform::findLibrary("libc.so.6");
    ASSERT_FALSE(real.path.empty()) << real.error;
    EXPECT_EQ(real.error, "");

    const fs::path folder = fs::absolute("libraries");
    fs::create_directories(folder / "cut");
    fs::create_directories(folder / "pipe");
    fs::create_directories(folder / "whole");
    {
        std::ifstream in(real.path, std::ios::binary);
        // The first 4096 bytes keep the ELF header but not the later segments, so the copy is
        // refused for a segment and not for its header.
        std::vector<char> head(4096);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(folder / "cut" / "libc.so.6", std::ios::binary).write(head.data(), in.gcount());
    }
    // Opening a pipe for reading normally waits for a writer, and this one has none. mkfifo fails
    // if the name exists, so the folder must not hold a pipe from an earlier run.
    ASSERT_EQ(mkfifo((folder / "pipe" / "libc.so.6").c_str(), 0600), 0);
    fs::copy_file(real.path, folder / "whole" / "libc.so.6");

    // Folders of the library path, in order; "none" does not exist.
    struct Case {
        std::vector<std::string> folders;
        std::string found;
        std::string error;
    };
    // A missing folder is passed over, but a bad file ends the search: with "none", "pipe" and
    // "whole" the pipe's error is returned and the good copy after it is not tried. With no copy
    // on the path, the lookup falls back to the system's own file.
    const Case cases[] = {
        {{"cut"}, "", (folder / "cut" / "libc.so.6").string() + ": segment"},
        {{"pipe"}, "", (folder / "pipe" / "libc.so.6").string() + ": not a regular file"},
        {{"whole"}, (folder / "whole" / "libc.so.6").string(), ""},
        {{"none", "whole"}, (folder / "whole" / "libc.so.6").string(), ""},
        {{"none", "pipe", "whole"}, "", (folder / "pipe" / "libc.so.6").string() + ": not a regular file"},
        {{"none"}, real.path, ""},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& name : c.folders) list.append(list.empty() ? "" : ":").append((folder / name).string());
        SCOPED_TRACE(list);
        setenv("LD_LIBRARY_PATH", list.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        const platform::LibraryLookup found = platform::findLibrary("libc.so.6");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(found.path, c.found);
        // Only the beginning is compared, since the rest of a segment message depends on the C
        // library of the machine.
        EXPECT_EQ(found.error.substr(0, c.error.size()), c.error);
        // An empty expected error matches any text in the prefix comparison above, so success
        // needs this check of its own.
        if (c.error.empty()) { EXPECT_EQ(found.error, ""); }
    }
    unsetenv("LD_LIBRARY_PATH");
}
