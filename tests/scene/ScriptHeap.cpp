#include "script/ScriptHeap.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Held {
    unsigned char* block = nullptr;
    size_t size = 0;
    unsigned char mark = 0;
};

void fill(const Held& h) { std::memset(h.block, h.mark, h.size); }

bool intact(const Held& h, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (h.block[i] != h.mark) return false;
    return true;
}

void* call(ScriptHeap& heap, void* block, size_t oldSize, size_t newSize) {
    return ScriptHeap::allocate(&heap, block, oldSize, newSize);
}

}  // namespace

// Many blocks alive at once, of every small size and some large ones, grown, shrunk and
// freed at random: no two overlap and each keeps its bytes, and freed blocks are used again.
TEST(ScriptHeap, BlocksKeepTheirBytesThroughResizesAndReuse) {
    ScriptHeap heap(ScriptHeap::Blocks::pooled);
    uint32_t s = 12345;
    const auto next = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    };
    // Mostly small sizes, across the boundary to the C heap now and then.
    const auto size = [&] {
        const uint32_t kind = next(10);
        if (kind < 7) return size_t(1 + next(uint32_t(ScriptHeap::largestSmall)));
        if (kind < 9) return size_t(ScriptHeap::largestSmall - 8 + next(16));
        return size_t(ScriptHeap::largestSmall + 1 + next(5000));
    };
    std::vector<Held> held;
    for (int round = 0; round < 200000; ++round) {
        const uint32_t action = held.empty() ? 0 : next(10);
        if (action < 5) {
            Held h;
            h.size = size();
            h.mark = static_cast<unsigned char>(round);
            h.block = static_cast<unsigned char*>(call(heap, nullptr, 0, h.size));
            ASSERT_NE(h.block, nullptr);
            fill(h);
            held.push_back(h);
        } else if (action < 8) {
            Held& h = held[next(uint32_t(held.size()))];
            const size_t newSize = size();
            auto* moved = static_cast<unsigned char*>(call(heap, h.block, h.size, newSize));
            ASSERT_NE(moved, nullptr);
            h.block = moved;
            ASSERT_TRUE(intact(h, std::min(h.size, newSize))) << h.size << " to " << newSize;
            h.size = newSize;
            fill(h);
        } else {
            const size_t i = next(uint32_t(held.size()));
            ASSERT_TRUE(intact(held[i], held[i].size)) << "round " << round;
            EXPECT_EQ(call(heap, held[i].block, held[i].size, 0), nullptr);
            held[i] = held.back();
            held.pop_back();
        }
    }
    for (const Held& h : held) {
        ASSERT_TRUE(intact(h, h.size));
        call(heap, h.block, h.size, 0);
    }
    // About 40,000 blocks alive at the most, averaging about 130 bytes: a few regions,
    // not one per churn.
    EXPECT_LE(heap.regionCount(), 4u);

    // A freed block is the next one handed out of its size.
    void* a = call(heap, nullptr, 0, 40);
    call(heap, a, 40, 0);
    EXPECT_EQ(call(heap, nullptr, 0, 48), a);
}

// A whole state on the heap, pooled and in the C heap: libraries, tables, strings, closures
// and collections, then closed (the sanitizer build sees any stray access or leak).
TEST(ScriptHeap, CarriesAWholeState) {
    for (ScriptHeap::Blocks blocks : {ScriptHeap::Blocks::pooled, ScriptHeap::Blocks::cHeap}) {
        ScriptHeap heap(blocks);
        lua_State* L = lua_newstate(ScriptHeap::allocate, &heap);
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        const char* text = R"lua(
            local t = {}
            for i = 1, 20000 do
              t[i] = {x = i, name = "n" .. i, f = function() return i end}
              if i % 3 == 0 then t[i - 1] = nil end
            end
            local s = {}
            for i = 1, 2000 do s[#s + 1] = string.rep("ab", i % 300) end
            collectgarbage()
            local total = 0
            for i = 1, 20000 do if t[i] then total = total + t[i].f() end end
            result = total .. ":" .. #table.concat(s)
        )lua";
        ASSERT_EQ(luaL_dostring(L, text), 0) << lua_tostring(L, -1);
        lua_getglobal(L, "result");
        EXPECT_STREQ(lua_tostring(L, -1), "133353333:578400");
        lua_close(L);
        EXPECT_EQ(heap.regionCount() >= 2, blocks == ScriptHeap::Blocks::pooled);
    }
}
