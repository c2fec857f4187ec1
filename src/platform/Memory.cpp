#include "platform/Memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Sanitizers.h"

#ifdef QZ_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

void adviseLargeBlock(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (!block || bytes < 2 * huge) return;
    // Only the whole huge pages inside the block.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void releaseFreeHeap() { malloc_trim(0); }

void prepareHeapForFrames() {
#ifdef __GLIBC__
    // The C library raises its mapping threshold to the size of a freed mapped block and its
    // trim threshold to twice that (from 128 KiB each), and goes on adjusting them as larger
    // blocks are freed; setting either with mallopt would stop that. Until it happens, a frame
    // whose freed blocks pass 128 KiB at the top of the heap (the software rasterizer's bins,
    // 64 KiB blocks, a few MiB for a frame of text, freed once it is drawn) gives them back and
    // faults them in again the next frame, which made such frames up to three times slower
    // for a while after the start. Freeing one 2 MiB mapped block now moves the thresholds
    // to 2 and 4 MiB. (Raising them further at this point keeps the first frame's own large
    // blocks in the heap, where their holes outlast them.)
    void* volatile block = std::malloc(std::size_t(2) << 20);
    std::free(block);
#endif
}

namespace {

long minorFaults() {
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : -1;
}

}  // namespace

FrameHeapWatch::FrameHeapWatch(std::size_t limitBytes)
    : limit(limitBytes), statm(open("/proc/self/statm", O_RDONLY | O_CLOEXEC)) {
    lastFaults = minorFaults();
    lastResident = residentPages();
}

FrameHeapWatch::~FrameHeapWatch() {
    if (statm >= 0) close(statm);
}

// The resident set in pages, -1 when unknown.
long FrameHeapWatch::residentPages() const {
    if (statm < 0) return -1;
    char text[128];
    const ssize_t n = pread(statm, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    long size = 0, resident = 0;
    return std::sscanf(text, "%ld %ld", &size, &resident) == 2 ? resident : -1;
}

bool FrameHeapWatch::frameEnded() {
    if (done) return false;
    const long faults = minorFaults();
    const long resident = residentPages();
    const long page = sysconf(_SC_PAGESIZE);
    long pages = lastFaults >= 0 && faults > lastFaults ? faults - lastFaults : 0;
    // What the frame kept is growth, not memory given back.
    if (resident >= 0 && lastResident >= 0 && resident > lastResident) pages = std::max(0L, pages - (resident - lastResident));
    const std::size_t bytes = page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
    lastFaults = faults;
    lastResident = resident;
    if (bytes <= limit) {
        heavyFrames = 0;
        return false;
    }
    largest = std::max(largest, bytes);
    // A frame that gave back several times the limit at once acts alone: its memory is most
    // likely the rasterizer's bins for a large scene, which the next frame takes again.
    if (++heavyFrames < 2 && bytes <= 4 * limit) return false;
    done = true;
#ifdef __GLIBC__
    // Set, not raised by a freed block as prepareHeapForFrames does: a block that size may be
    // cut from a hole in the heap, which raises nothing. The mapping threshold near the
    // library's own limit (32 MiB), the trim threshold at twice what such a frame gives back,
    // so that a frame's free top is not given back (100 MiB for a million triangles when the
    // rasterizer draws on the main thread alone).
    mallopt(M_MMAP_THRESHOLD, 30 << 20);
    const std::size_t keep = std::min(std::max(std::size_t(60) << 20, 2 * largest), std::size_t(1) << 30);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep));
#endif
    return true;
}

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
constexpr std::size_t chunkBytes = std::size_t(32) << 20;
constexpr std::size_t smallestPooled = std::size_t(256) << 10;
constexpr std::size_t largestPooled = chunkBytes / 4;
constexpr std::size_t blockAlignment = 64;
constexpr int chunkSlots = 64;
constexpr int keptEmptyChunks = 8;
#ifdef QZ_ADDRESS_SANITIZER
// Between two blocks, to catch an overrun; a freed block stays readable until its chunk empties.
constexpr std::size_t redZone = blockAlignment;
void poison(void* block, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(block, bytes); }
void unpoison(void* block, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(block, bytes); }
// The leak checker looks for pointers in the blocks too (a vertex's weights live on the heap).
void watch(void* mapping, std::size_t bytes) { __lsan_register_root_region(mapping, bytes); }
void unwatch(void* mapping, std::size_t bytes) { __lsan_unregister_root_region(mapping, bytes); }
#else
constexpr std::size_t redZone = 0;
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
void watch(void*, std::size_t) {}
void unwatch(void*, std::size_t) {}
#endif

struct Chunk {
    unsigned char* base = nullptr;  // null for a free slot
    std::size_t used = 0;           // bytes cut so far, from the start
    std::size_t live = 0;           // blocks cut and not freed
};

struct BlockPool {
    std::mutex mutex;
    Chunk chunks[chunkSlots];
    int current = -1;  // the chunk blocks are cut from
    std::vector<std::pair<unsigned char*, std::size_t>> ownMappings;  // blocks mapped on their own
};

BlockPool& pool() {
    static BlockPool* const made = new BlockPool;  // never destroyed: blocks may outlive statics
    return *made;
}

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// `bytes` (whole huge pages) at a multiple of `alignment`, advised for huge pages; null
// when they cannot be mapped.
unsigned char* mapAligned(std::size_t bytes, std::size_t alignment) {
    if (bytes > SIZE_MAX - alignment) return nullptr;
    const std::size_t length = bytes + alignment;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + length;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<unsigned char*>(aligned);
}

// A chunk to cut from: an empty one kept before, else a new one; -1 when none can be had.
int takeChunk(BlockPool& p) {
    int freeSlot = -1;
    for (int i = 0; i < chunkSlots; ++i) {
        if (i == p.current) continue;
        if (p.chunks[i].base && p.chunks[i].live == 0) return i;
        if (!p.chunks[i].base && freeSlot < 0) freeSlot = i;
    }
    if (freeSlot < 0) return -1;
    unsigned char* base = mapAligned(chunkBytes, hugePage);
    if (!base) return -1;
    poison(base, chunkBytes);
    watch(base, chunkBytes);
    p.chunks[freeSlot] = Chunk{base, 0, 0};
    return freeSlot;
}

void* mapOwnBlock(BlockPool& p, std::size_t bytes) {
    const std::size_t length = roundUp(bytes, hugePage);
    unsigned char* block = mapAligned(length, hugePage);
    if (!block) return nullptr;
    try {
        p.ownMappings.emplace_back(block, length);
    } catch (...) {
        munmap(block, length);
        return nullptr;
    }
    watch(block, length);
    return block;
}

// The mappings whose reads a bus error may stop: a file shrinks under its mapping, and the
// pages past its new end fault. The handler reads this table, so it is fixed and lock-free.
struct GuardedMapping {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> cut{false};
};
constexpr int guardedSlots = 32;
GuardedMapping guarded[guardedSlots];
struct sigaction previousBusAction {};
std::uintptr_t pageMask = 0;

// A fault inside a guarded mapping: the pages from the faulting one to the mapping's end,
// all past the file's end now, become zero pages, and the faulting read runs again.
bool coverCutPages(std::uintptr_t address) {
    for (GuardedMapping& mapping : guarded) {
        const std::uintptr_t start = mapping.start.load();
        const std::size_t length = mapping.length.load();
        if (start == 0 || address < start || address - start >= length) continue;
        mapping.cut.store(true);
        const std::uintptr_t page = address & pageMask;
        void* zeros = mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return zeros != MAP_FAILED;
    }
    return false;
}

void onBusError(int signal, siginfo_t* info, void* context) {
    // Only a fault has an address; a SIGBUS sent by a program has none.
    if (info && info->si_code > 0 && coverCutPages(reinterpret_cast<std::uintptr_t>(info->si_addr))) return;
    // Any other bus error goes where it went before this handler.
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        if (previousBusAction.sa_sigaction) {
            previousBusAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
}

void guardBusErrors() {
    static const bool installed = [] {
        pageMask = ~(std::uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // SA_NODEFER: the handler returns into the read it repeats, or raises the default.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }();
    (void)installed;
}

int takeGuardSlot(const void* bytes, std::size_t length) {
    for (int i = 0; i < guardedSlots; ++i) {
        bool free = false;
        if (!guarded[i].taken.compare_exchange_strong(free, true)) continue;
        guarded[i].cut.store(false);
        guarded[i].length.store(length);
        guarded[i].start.store(reinterpret_cast<std::uintptr_t>(bytes));
        return i;
    }
    return -1;
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
    if (bytes < smallestPooled) return std::malloc(bytes == 0 ? 1 : bytes);
    if (bytes > SIZE_MAX - hugePage) return nullptr;
    BlockPool& p = pool();
    std::lock_guard lock(p.mutex);
    if (bytes > largestPooled) return mapOwnBlock(p, bytes);
    const std::size_t size = roundUp(bytes, blockAlignment) + redZone;
    if (p.current < 0 || p.chunks[p.current].used + size > chunkBytes) {
        const int next = takeChunk(p);
        // Without a chunk the block is mapped on its own.
        if (next < 0) return mapOwnBlock(p, bytes);
        p.current = next;
    }
    Chunk& chunk = p.chunks[p.current];
    unsigned char* block = chunk.base + chunk.used;
    chunk.used += size;
    ++chunk.live;
    unpoison(block, bytes);
    return block;
}

void freeLargeBlock(void* block) {
    if (!block) return;
    BlockPool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        const auto at = static_cast<unsigned char*>(block);
        for (int i = 0; i < chunkSlots; ++i) {
            Chunk& chunk = p.chunks[i];
            if (!chunk.base || at < chunk.base || at >= chunk.base + chunkBytes) continue;
            if (--chunk.live > 0) return;
            poison(chunk.base, chunk.used);
            chunk.used = 0;
            if (i == p.current) return;
            int empty = 0;
            for (const Chunk& other : p.chunks) empty += other.base && other.live == 0 ? 1 : 0;
            if (empty > keptEmptyChunks) {
                unwatch(chunk.base, chunkBytes);
                munmap(chunk.base, chunkBytes);
                chunk = Chunk();
            } else {
#ifdef MADV_FREE
                // Kept in place for the next blocks, unless the OS needs the memory first.
                madvise(chunk.base, chunkBytes, MADV_FREE);
#endif
            }
            return;
        }
        for (auto own = p.ownMappings.begin(); own != p.ownMappings.end(); ++own) {
            if (own->first != at) continue;
            unwatch(own->first, own->second);
            munmap(own->first, own->second);
            p.ownMappings.erase(own);
            return;
        }
    }
    std::free(block);
}

MappedFile::MappedFile(const std::string& osPath) {
    // Only a regular file is opened, and without waiting: a named pipe would block the open.
    struct stat named {};
    if (stat(osPath.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    fd = open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    guardBusErrors();
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            slot = takeGuardSlot(mapped, size);
            // Without a slot its reads could not be guarded: the file is read as a stream.
            if (slot < 0) {
                munmap(mapped, size);
            } else {
                bytes = static_cast<const unsigned char*>(mapped);
                length = size;
            }
        }
    }
    // Kept open while mapped, to find a cut that ends inside a page, which does not fault.
    if (!bytes) {
        close(fd);
        fd = -1;
    }
}

MappedFile::~MappedFile() {
    if (!bytes) return;
    close(fd);
    guarded[slot].start.store(0);
    guarded[slot].length.store(0);
    munmap(const_cast<unsigned char*>(bytes), length);
    guarded[slot].taken.store(false);
}

bool MappedFile::cut() const {
    if (!bytes) return false;
    if (guarded[slot].cut.load()) return true;
    struct stat info {};
    return fstat(fd, &info) != 0 || info.st_size < 0 || std::size_t(info.st_size) < length;
}

bool MappedFile::readAt(std::uint64_t offset, void* out, std::size_t count) const {
    if (!bytes || offset > length || count > length - offset) return false;
    auto* at = static_cast<unsigned char*>(out);
    while (count > 0) {
        const ssize_t n = pread(fd, at, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
