#pragma once

#include <array>
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "platform/Sanitizers.h"

// The memory of the script state. Its many small blocks (tables, strings, closures) come
// from large regions, one free list for each 16-byte size class, so that the blocks of
// what a script walks every frame lie close together; the regions after a small first one
// ask for huge pages. Larger blocks come from the C heap. The regions are given back when the
// heap goes, after the state that used it. Under AddressSanitizer every block stays in the
// C heap by default, where the sanitizer sees each access to a freed one.
class ScriptHeap {
public:
    static constexpr std::size_t largestSmall = 256;
    static constexpr std::size_t firstRegionBytes = std::size_t(1) << 20;
    static constexpr std::size_t regionBytes = std::size_t(4) << 20;

    enum class Blocks { pooled, cHeap };
#if defined(QZ_ADDRESS_SANITIZER)
    static constexpr Blocks defaultBlocks = Blocks::cHeap;
#else
    static constexpr Blocks defaultBlocks = Blocks::pooled;
#endif

    explicit ScriptHeap(Blocks blocks = defaultBlocks) : pooled(blocks == Blocks::pooled) {}
    ~ScriptHeap();
    ScriptHeap(const ScriptHeap&) = delete;
    ScriptHeap& operator=(const ScriptHeap&) = delete;

    // The state's allocation function: `heap` is the ScriptHeap; a new block when `block`
    // is null, the block freed when `newSize` is 0, else the block moved to `newSize` with
    // its contents kept up to the smaller size. A block that shrinks is never lost.
    static void* allocate(void* heap, void* block, std::size_t oldSize, std::size_t newSize);

    std::size_t regionCount() const { return regions.size(); }

private:
    static constexpr std::size_t step = 16;
    static std::size_t classOf(std::size_t size) { return (size - 1) / step; }

    void* take(std::size_t size);
    void give(void* block, std::size_t size);
    void* resize(void* block, std::size_t oldSize, std::size_t newSize);
    bool addRegion();

    bool pooled;
    std::array<void*, largestSmall / step> freeLists{};
    char* next = nullptr;
    char* end = nullptr;
    std::vector<void*> regions;
    // Blocks of the C heap that shrank to a small size when no region could be had.
    std::unordered_set<void*> shrunkLarge;
};
