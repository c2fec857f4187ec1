#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/Memory.h"
#include "scene/PolyMesh.h"

namespace {

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

bool aligned16(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

// Fills a block with a pattern of its own and tells whether it is still there.
void fill(void* block, std::size_t bytes, unsigned char seed) { std::memset(block, seed, bytes); }
bool holds(const void* block, std::size_t bytes, unsigned char seed) {
    const auto* b = static_cast<const unsigned char*>(block);
    return std::all_of(b, b + bytes, [seed](unsigned char c) { return c == seed; });
}

}  // namespace

TEST(LargeBlocks, EverySizeIsWholeAlignedAndApartFromTheOthers) {
    // Below the pool, its smallest and largest cut, mapped on their own, and more than a chunk.
    const std::size_t sizes[] = {0, 1, 256 * KiB - 1, 256 * KiB, 640 * KiB, 8 * MiB, 8 * MiB + 1, 40 * MiB};
    std::vector<std::pair<void*, std::size_t>> held;
    unsigned char seed = 1;
    for (std::size_t bytes : sizes) {
        void* block = platform::allocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_TRUE(aligned16(block)) << bytes;
        fill(block, bytes, seed++);
        held.emplace_back(block, bytes);
    }
    seed = 1;
    for (const auto& [block, bytes] : held) EXPECT_TRUE(holds(block, bytes, seed++)) << bytes;
    for (const auto& [block, bytes] : held) platform::freeLargeBlock(block);
    platform::freeLargeBlock(nullptr);
}

TEST(LargeBlocks, FreedChunksAreTakenAgain) {
    // More than two chunks' worth of mesh-sized blocks, freed and asked for again: they come
    // from the same chunks, not from new mappings.
    constexpr int count = 120;
    constexpr std::size_t bytes = 640 * KiB, chunk = 32 * MiB;
    std::vector<std::uintptr_t> first;
    for (int i = 0; i < count; ++i) first.push_back(reinterpret_cast<std::uintptr_t>(platform::allocateLargeBlock(bytes)));
    std::sort(first.begin(), first.end());
    std::uintptr_t stride = SIZE_MAX;
    for (std::size_t i = 1; i < first.size(); ++i) stride = std::min(stride, first[i] - first[i - 1]);
    ASSERT_GE(stride, bytes);
    // A chunk starts where no block lies one stride before.
    std::vector<std::uintptr_t> starts;
    for (std::uintptr_t a : first)
        if (!std::binary_search(first.begin(), first.end(), a - stride)) starts.push_back(a);
    EXPECT_GE(starts.size(), 3u);
    for (std::uintptr_t a : first) platform::freeLargeBlock(reinterpret_cast<void*>(a));

    std::vector<void*> again;
    for (int i = 0; i < count; ++i) {
        void* block = platform::allocateLargeBlock(bytes);
        fill(block, bytes, 7);
        again.push_back(block);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](std::uintptr_t s) { return s <= at && at < s + chunk; }))
            << "block " << i << " lies in no chunk of the first blocks";
    }
    for (void* block : again) platform::freeLargeBlock(block);
}

TEST(LargeBlocks, ThreadsCutBlocksThatDoNotOverlap) {
    constexpr int threads = 4, rounds = 40;
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &failures] {
            std::vector<void*> mine;
            for (int r = 0; r < rounds; ++r) {
                const std::size_t bytes = (300 + 37 * ((t + r) % 5)) * KiB;
                void* block = platform::allocateLargeBlock(bytes);
                fill(block, bytes, static_cast<unsigned char>(t + 1));
                mine.push_back(block);
                if (r % 3 == 2) {
                    // Free one of the older blocks while the others go on cutting.
                    if (!holds(mine.front(), 300 * KiB, static_cast<unsigned char>(t + 1))) ++failures[t];
                    platform::freeLargeBlock(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* block : mine) {
                if (!holds(block, 300 * KiB, static_cast<unsigned char>(t + 1))) ++failures[t];
                platform::freeLargeBlock(block);
            }
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures, std::vector<int>(threads, 0));
}

TEST(LargeBlocks, VertexListsKeepTheirVerticesAcrossThePoolsEdge) {
    // 2,048 vertices are 256 KiB: the list grows from malloc's memory into the pool's, is
    // copied and shrunk back below the edge.
    std::vector<Vertex> vertices;
    for (int i = 0; i < 5000; ++i) {
        Vertex v(Vector3(float(i), 0, 0), Vector3(0, 1, 0), Vector3(), Vector3(), Vector2(float(i), 1), i % 4, i);
        if (i % 1000 == 0) v.weights = std::vector<float>{float(i)};
        vertices.push_back(std::move(v));
    }
    std::vector<Vertex> copy = vertices;
    vertices.resize(100);
    vertices.shrink_to_fit();
    ASSERT_EQ(copy.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        const Vertex& v = copy[std::size_t(i)];
        ASSERT_EQ(v.pos.x, float(i));
        ASSERT_EQ(v.texCoords[7].x, float(i));
        ASSERT_EQ(v.weightKey, i);
        ASSERT_EQ(v.weights.size(), i % 1000 == 0 ? 1u : 0u);
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(vertices[std::size_t(i)].primitiveMarker, i % 4);
}

// Frames that each fault in fresh pages and give them back (mapped, filled and unmapped, as a
// heap that gives its top back and takes it again) or keep them (a frame that grows): the
// watch acts on the second frame in a row that gave back what it faulted in, counting from
// its making, or on one that gave back far more.
TEST(FrameHeapWatch, ActsOnTwoFramesInARowThatGiveBackWhatTheyTook) {
    std::vector<std::pair<void*, std::size_t>> kept;
    const auto frame = [&kept](int mib) {
        if (mib == 0) return;
        const std::size_t bytes = std::size_t(mib < 0 ? -mib : mib) * MiB;
        void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(pages, MAP_FAILED);
        std::memset(pages, 1, bytes);
        if (mib > 0) {
            munmap(pages, bytes);
        } else {
            kept.emplace_back(pages, bytes);
        }
    };
    struct Case {
        const char* what;
        std::vector<int> frames;  // MiB faulted in and given back by each; negative: kept
        int actsAt;               // the frame that acts, -1 none
    };
    const Case cases[] = {
        {"two heavy frames, the first one included", {8, 8, 8}, 1},
        {"light frames", {0, 0, 0, 0}, -1},
        {"one heavy frame at a time", {8, 0, 8, 0, 8}, -1},
        {"one frame that gives back over four times the limit", {0, 32, 0}, 1},
        {"a growing start, then frames that fault again", {-32, 0, 0, 8, 8}, 4},
        {"frames that grow and keep what they took", {-16, -16, -16}, -1},
        {"a first frame that grows, then frames that give back", {-32, 8, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FrameHeapWatch watch(4 * MiB);
        int acted = -1;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            frame(c.frames[f]);
            if (watch.frameEnded()) {
                EXPECT_EQ(acted, -1) << "acts once";
                acted = int(f);
            }
        }
        EXPECT_EQ(acted, c.actsAt);
        EXPECT_EQ(watch.raised(), c.actsAt >= 0);
        for (const auto& [pages, bytes] : kept) munmap(pages, bytes);
        kept.clear();
    }
}
