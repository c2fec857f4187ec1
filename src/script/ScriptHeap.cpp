/*
 * Serves the script state's allocations, either straight from the C heap or pooled. In the pooled
 * case a request of up to 256 bytes takes a block from its size class's free list, or else cuts
 * one from the current region. Freed small blocks go back to those lists, so a region's memory
 * returns to the C heap only in the destructor.
 */
#include "script/ScriptHeap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Memory.h"

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

}  // namespace

ScriptHeap::~ScriptHeap() {
    for (void* region : regions) std::free(region);
    for (void* block : shrunkLarge) std::free(block);
}

void* ScriptHeap::allocate(void* heap, void* block, std::size_t oldSize, std::size_t newSize) {
    auto& self = *static_cast<ScriptHeap*>(heap);
    if (!self.pooled) {
        if (newSize != 0) return std::realloc(block, newSize);
        std::free(block);
        return nullptr;
    }
    if (newSize == 0) {
        if (block) self.give(block, oldSize);
        return nullptr;
    }
    if (!block) return self.take(newSize);
    return self.resize(block, oldSize, newSize);
}

bool ScriptHeap::addRegion() {
    // The first region serves a small state alone: it stays in ordinary pages.
    const bool first = regions.empty();
    const std::size_t bytes = first ? firstRegionBytes : regionBytes;
    void* region = first ? std::malloc(bytes) : std::aligned_alloc(hugePage, bytes);
    if (!region) return false;
    if (!first) platform::adviseLargeBlock(region, bytes);
    regions.push_back(region);
    next = static_cast<char*>(region);
    end = next + bytes;
    return true;
}

void* ScriptHeap::take(std::size_t size) {
    if (size > largestSmall) return std::malloc(size);
    void*& head = freeLists[classOf(size)];
    if (head) {
        void* block = head;
        std::memcpy(&head, block, sizeof head);
        return block;
    }
    const std::size_t bytes = (classOf(size) + 1) * step;
    // Before the first region both pointers are null, so the room is 0 and the loop below is
    // skipped. Later, a 64-byte request with 48 bytes left puts those 48 on the list of class 2.
    if (static_cast<std::size_t>(end - next) < bytes) {
        // The rest of the region goes to the free lists of the sizes it still holds.
        while (static_cast<std::size_t>(end - next) >= step) {
            const std::size_t rest = std::min(static_cast<std::size_t>(end - next) / step * step, largestSmall);
            give(next, rest);
            next += rest;
        }
        if (!addRegion()) return nullptr;
    }
    void* block = next;
    next += bytes;
    return block;
}

void ScriptHeap::give(void* block, std::size_t size) {
    // The size alone would send a shrunk C heap block to a free list, so the set is asked first.
    if (size > largestSmall || (!shrunkLarge.empty() && shrunkLarge.erase(block) != 0)) {
        std::free(block);
        return;
    }
    void*& head = freeLists[classOf(size)];
    // A free block holds the link to the next one in its own first bytes, which the 16-byte step
    // leaves room for.
    std::memcpy(block, &head, sizeof head);
    head = block;
}

void* ScriptHeap::resize(void* block, std::size_t oldSize, std::size_t newSize) {
    const bool shrunk = !shrunkLarge.empty() && shrunkLarge.count(block) != 0;
    const bool oldSmall = oldSize <= largestSmall && !shrunk;
    // Growing from 20 to 30 bytes stays in class 1, whose blocks have 32.
    if (oldSmall && newSize <= largestSmall && classOf(oldSize) == classOf(newSize)) return block;
    if (!oldSmall && newSize > largestSmall) {
        void* moved = std::realloc(block, newSize);
        // A failed realloc leaves the old block valid, so a shrink can keep it.
        if (!moved) return newSize <= oldSize ? block : nullptr;
        if (shrunk) shrunkLarge.erase(block);
        return moved;
    }
    void* fresh = take(newSize);
    if (!fresh) {
        // A small block kept here later joins the list of its new, smaller class, which its space
        // more than covers.
        if (newSize > oldSize) return nullptr;
        // A shrink may not fail: the block stays where it is, larger than it needs to be.
        if (!oldSmall) shrunkLarge.insert(block);
        return block;
    }
    std::memcpy(fresh, block, std::min(oldSize, newSize));
    give(block, oldSize);
    return fresh;
}
