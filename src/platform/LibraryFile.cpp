/*
 * Predicts which file the dynamic loader would pick for a library name and tests that file before
 * anything maps it. findLibrary gathers candidate paths in search order from the environment, the
 * loader's cache, the C library's own folder and fixed system folders, then hands them one at a
 * time to checkCandidate. That opens the path and lets checkLibraryImage judge the ELF headers
 * through a read callback. The first candidate that is not passed by settles the result, as a path
 * or as an error. The cache parser and the image check open no files themselves, working just on
 * the bytes or callback they are given.
 */
#include "platform/LibraryFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

#if defined(__x86_64__)
constexpr int hostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int hostMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int hostMachine = EM_386;
#elif defined(__arm__)
constexpr int hostMachine = EM_ARM;
#elif defined(__riscv)
constexpr int hostMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int hostMachine = EM_PPC64;
#else
constexpr int hostMachine = -1;  // not checked
#endif

// Taken from the pointer size of this build, so a 32-bit program on a 64-bit system counts 64-bit
// libraries as another machine's.
constexpr unsigned char hostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char hostData = ELFDATA2LSB;
#else
constexpr unsigned char hostData = ELFDATA2MSB;
#endif

LibraryFileCheck broken(std::string reason) { return {LibraryFileKind::Broken, std::move(reason)}; }

// The system folders the loader searches after its cache.
constexpr const char* systemFolders[] = {"/lib", "/usr/lib"};
// The cache is a few hundred KiB; anything past this is not one.
constexpr off_t largestCache = 64 << 20;

// Both magics are compared without their terminating zero. This one fills bytes 0 to 10, and the
// entry count is read from byte 12; the new one fills bytes 0 to 19, with its count at byte 20.
constexpr char cacheMagicOld[] = "ld.so-1.7.0";
constexpr char cacheMagicNew[] = "glibc-ld.so.cache1.1";
constexpr size_t cacheHeaderNew = 48;  // magic and version, counts, flags, extension offset
constexpr size_t cacheEntryNew = 24;   // flags, key, value, os version, hardware capabilities
constexpr size_t cacheHeaderOld = 16;  // magic, count
constexpr size_t cacheEntryOld = 12;   // flags, key, value

// Copied out rather than read through a cast pointer, so the address needs no alignment. The word
// is taken in the host's byte order.
uint32_t readWord(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The text at `offset` of `data`, ended by a zero byte within it; false when it is not.
bool textAt(const uint8_t* data, size_t size, uint32_t offset, std::string& out) {
    if (offset >= size) return false;
    // The search is bounded by the bytes left after the offset, so an unterminated string at the
    // end of the data is refused instead of read past.
    const void* end = std::memchr(data + offset, 0, size - offset);
    if (!end) return false;
    out.assign(reinterpret_cast<const char*>(data + offset), static_cast<const uint8_t*>(end) - (data + offset));
    return true;
}

// A loader search folder list ("a:b;c"), an empty entry meaning the working folder.
std::vector<std::string> splitFolders(const char* list) {
    std::vector<std::string> folders;
    if (!list) return folders;
    std::string folder;
    for (const char* at = list;; ++at) {
        // The terminating zero is handled as a separator too, otherwise the last folder would be
        // lost. For example, "a::b" gives "a", "." and "b".
        if (*at == ':' || *at == ';' || *at == '\0') {
            folders.push_back(folder.empty() ? "." : folder);
            folder.clear();
            if (*at == '\0') break;
        } else {
            folder += *at;
        }
    }
    return folders;
}

// Returns an empty vector when the cache cannot be opened, is not a regular file or is over the
// size limit; cachedLibraryPaths then finds no entries in it.
std::vector<uint8_t> readCache() {
    std::vector<uint8_t> bytes;
    const int fd = open("/etc/ld.so.cache", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat info = {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= largestCache) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        // Drops the zero-filled tail when reading stopped early, so the parser's bounds match the
        // bytes really read.
        bytes.resize(done);
    }
    close(fd);
    return bytes;
}

// The loaded C library's folder: the system folder of this machine's libraries, which the
// loader searches before the plain ones.
int findLibcFolder(dl_phdr_info* info, size_t, void* data) {
    const char* name = info->dlpi_name;
    const char* slash = name ? std::strrchr(name, '/') : nullptr;
    // The main program usually reports an empty name, so it has no slash and is skipped. Returning
    // 0 continues dl_iterate_phdr and 1 ends it; "/lib/x/libc.so.6" stores "/lib/x".
    if (!slash || std::strncmp(slash + 1, "libc.so", 7) != 0) return 0;
    static_cast<std::string*>(data)->assign(name, slash);
    return 1;
}

// Checked means the search ends here, whether the file was accepted or refused; Missing sends
// findLibrary to the next path.
enum class Candidate { Missing, Checked };

// Opens and checks one path the loader would try; Missing when the loader would pass it by.
Candidate checkCandidate(const std::string& path, LibraryLookup& result) {
    // Without blocking: opening a named pipe for reading would wait for a writer for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Candidate::Missing;
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return Candidate::Missing;
    }
    // A directory can be opened read-only as well, so the type has to be tested on the descriptor.
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        result.error = path + ": not a regular file";
        return Candidate::Checked;
    }
    // Loops because pread may return fewer bytes than asked. Reaching the file's end gives false,
    // as ReadAt demands. The lambda borrows the descriptor, so it must not be called after the
    // close below.
    const ReadAt read = [fd](uint64_t offset, void* out, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t got = pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    };
    const LibraryFileCheck check = checkLibraryImage(read, static_cast<uint64_t>(info.st_size));
    close(fd);
    switch (check.kind) {
    case LibraryFileKind::OtherMachine: return Candidate::Missing;
    case LibraryFileKind::Broken: result.error = path + ": " + check.reason; return Candidate::Checked;
    case LibraryFileKind::Loadable: result.path = path; return Candidate::Checked;
    }
    return Candidate::Missing;
}

}  // namespace

LibraryFileCheck checkLibraryImage(const ReadAt& read, uint64_t fileSize) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    unsigned char ident[EI_NIDENT];
    if (fileSize < sizeof ident || !read(0, ident, sizeof ident)) return broken("file too short");
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return broken("not an ELF file");
    // Tested before the full header is read, because the header's size and layout depend on the
    // class.
    if (ident[EI_CLASS] != hostClass) return {LibraryFileKind::OtherMachine, "ELF class of another machine"};
    if (fileSize < sizeof(Ehdr)) return broken("file too short");
    Ehdr header;
    if (!read(0, &header, sizeof header)) return broken("file too short");
    // Must come before any multi-byte header field is used, since those would be misread in the
    // other byte order.
    if (ident[EI_DATA] != hostData) return broken("ELF data of the other byte order");
    if (hostMachine >= 0 && header.e_machine != hostMachine)
        return {LibraryFileKind::OtherMachine, "ELF file of another machine"};
    if (header.e_type != ET_DYN) return broken("not a shared object");
    if (header.e_phentsize != sizeof(Phdr)) return broken("program header of an unknown size");
    const uint64_t tableBytes = uint64_t(header.e_phnum) * sizeof(Phdr);
    // Written as a subtraction because offset plus size could wrap around for a corrupt header;
    // the first test keeps the subtraction from going below zero.
    if (header.e_phoff > fileSize || tableBytes > fileSize - header.e_phoff)
        return broken("program headers past the file's end (" + std::to_string(fileSize) + " bytes)");
    bool loads = false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        if (!read(header.e_phoff + uint64_t(i) * sizeof(Phdr), &segment, sizeof segment))
            return broken("program headers past the file's end (" + std::to_string(fileSize) + " bytes)");
        if (segment.p_type != PT_LOAD) continue;
        loads = true;
        // With a 1000-byte file, a segment at offset 900 holding 200 bytes fails, as just 100
        // remain. The size in the file is compared, not the size in memory, which may rightly be
        // larger for zero-filled data.
        if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset)
            return broken("segment " + std::to_string(i) + " ends past the file's end (" +
                          std::to_string(fileSize) + " bytes): cut short");
    }
    if (!loads) return broken("no loadable segment");
    return {LibraryFileKind::Loadable, {}};
}

std::vector<std::string> cachedLibraryPaths(const uint8_t* cache, size_t size, const std::string& soname) {
    std::vector<std::string> paths;
    size_t start = 0;
    // A cache in the old layout may carry the new one after its own entries.
    if (size >= cacheHeaderOld && std::memcmp(cache, cacheMagicOld, sizeof cacheMagicOld - 1) == 0) {
        const uint64_t oldEntries = readWord(cache + 12);
        // Rounds up to the next multiple of 8, where the new layout begins: 3 old entries end at
        // 16 + 36 = 52, so it starts at 56.
        start = static_cast<size_t>(((cacheHeaderOld + oldEntries * cacheEntryOld) + 7) & ~uint64_t(7));
        if (oldEntries > size || start > size) return paths;
    }
    const uint8_t* data = cache + start;
    const size_t length = size - start;
    if (length < cacheHeaderNew || std::memcmp(data, cacheMagicNew, sizeof cacheMagicNew - 1) != 0) return paths;
    const uint64_t entries = readWord(data + 20);
    // Bounds the count by the room after the header, so each entry read in the loop lies inside
    // the data: a length of 100 leaves 52 bytes, enough for 2 entries.
    if (entries > (length - cacheHeaderNew) / cacheEntryNew) return paths;
    std::string key, value;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* entry = data + cacheHeaderNew + i * cacheEntryNew;
        // String offsets count from the new layout's header.
        if (!textAt(data, length, readWord(entry + 4), key) || key != soname) continue;
        if (textAt(data, length, readWord(entry + 8), value) && !value.empty()) paths.push_back(value);
    }
    return paths;
}

LibraryLookup findLibrary(const std::string& soname) {
    LibraryLookup result;
    // The order of insertion is the order of search, so moving a block below changes which file
    // wins. Duplicates do no harm beyond a repeated check.
    std::vector<std::string> candidates;
    // The loader ignores the variable in a program run with raised rights.
    if (!getauxval(AT_SECURE)) {
        for (const std::string& folder : splitFolders(std::getenv("LD_LIBRARY_PATH")))
            candidates.push_back(folder + "/" + soname);
    }
    const std::vector<uint8_t> cache = readCache();
    for (std::string& path : cachedLibraryPaths(cache.data(), cache.size(), soname))
        candidates.push_back(std::move(path));
    std::string libcFolder;
    dl_iterate_phdr(findLibcFolder, &libcFolder);
    if (!libcFolder.empty()) candidates.push_back(libcFolder + "/" + soname);
    for (const char* folder : systemFolders) candidates.push_back(std::string(folder) + "/" + soname);
    for (const std::string& path : candidates) {
        // A broken file ends the search with its error even if a later folder holds a good copy,
        // because the loader would stop at it too.
        if (checkCandidate(path, result) == Candidate::Checked) return result;
    }
    // No candidate was usable, so path and error are both empty, which tells the caller "not
    // found" apart from "refused".
    return result;
}

}  // namespace platform
