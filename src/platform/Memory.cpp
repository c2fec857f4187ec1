#include "platform/Memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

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

namespace {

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

MappedFile::MappedFile(const std::string& osPath) {
    fd = open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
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

}  // namespace platform
