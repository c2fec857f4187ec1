#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Asks the OS to back a large block that is about to be filled with huge pages, so the
// first touch of each page costs one fault per 2 MiB rather than per 4 KiB. A hint only:
// nothing changes where the OS does not take it.
void adviseLargeBlock(void* block, std::size_t bytes);

// Memory for a large array that is filled right after it is taken (a mesh's vertices, a
// picture's pixels). Blocks from 256 KiB on are cut from 32 MiB chunks backed by huge pages,
// or mapped on their own above 8 MiB, so their first touch faults once per 2 MiB rather
// than per 4 KiB; a chunk whose blocks have all been freed is kept, a few at most, for the
// next ones, its pages left in place unless the OS wants them back. Smaller blocks come from
// malloc. Null when there is no memory; at least 16-byte aligned. Thread-safe.
void* allocateLargeBlock(std::size_t bytes);
// A block of allocateLargeBlock, or null.
void freeLargeBlock(void* block);

// Returns the C heap's free pages to the OS (after the start-up, whose passing buffers
// leave them behind).
void releaseFreeHeap();
// Readies the C heap for the frames: what a frame frees, up to a few MiB, stays in the heap
// for the next frame instead of going back to the OS and being faulted in again.
void prepareHeapForFrames();

// Watches the frames for memory taken from the OS and given back every frame: a scene whose
// frames free more than prepareHeapForFrames keeps (the rasterizer's bins for a mesh of a
// million triangles, tens of MiB) faults all of it in again each frame, which made such
// frames five times slower. A frame is heavy when the pages it faulted in pass what it added
// to the resident set by more than `limitBytes`: memory given back and taken again, not the
// growth of a first frame or a load, which stays. Two heavy frames in a row, counted from
// the watch's making (the first frame of a scene among them), or one that gave back more
// than four times the limit, set the C heap's mapping threshold to 30 MiB and its trim
// threshold to twice what the heaviest of them gave back (60 MiB to 1 GiB); scenes that do
// not (idle ones among them) keep the small thresholds and the memory they spare.
class FrameHeapWatch {
public:
    explicit FrameHeapWatch(std::size_t limitBytes = std::size_t(4) << 20);
    ~FrameHeapWatch();
    FrameHeapWatch(const FrameHeapWatch&) = delete;
    FrameHeapWatch& operator=(const FrameHeapWatch&) = delete;
    // After each frame. True on the frame that raised the thresholds.
    bool frameEnded();
    bool raised() const { return done; }

private:
    long residentPages() const;

    std::size_t limit;
    int statm = -1;  // /proc/self/statm, kept open: one read a frame
    long lastFaults = -1;
    long lastResident = -1;
    int heavyFrames = 0;
    std::size_t largest = 0;  // bytes given back by the heaviest frame
    bool done = false;
};

// A whole file mapped read-only, for a reader that walks it once: it decodes the OS's
// cached pages in place instead of copying them into a buffer first. Not ok() for what
// cannot be mapped (a missing or empty file); a name that is not a regular file (a pipe, a
// device) is not even opened.
// A file cut short while it is mapped (by any program) does not fault its readers: the
// pages past its new end read as zeros, on every thread, and cut() turns true before any of
// them is read, for the reader to refuse what it decoded; cut() also finds the file shorter
// than it was mapped when the cut ends inside a page, whose rest reads as zeros unfaulted.
class MappedFile {
public:
    explicit MappedFile(const std::string& osPath);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return bytes != nullptr; }
    const unsigned char* data() const { return bytes; }
    std::size_t size() const { return length; }
    bool cut() const;
    // Copies `count` bytes from `offset` of the file into `out` with a read of the file, not
    // through the mapping: a long run read once costs no page-table entries for its pages.
    // False when the file no longer holds them all (or cannot be read).
    bool readAt(std::uint64_t offset, void* out, std::size_t count) const;

private:
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    int slot = -1;  // of the table of guarded mappings
    int fd = -1;
};

}  // namespace platform
