#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <lua.hpp>

#include "script/ScriptContainer.h"

namespace {

// The script loader's allocator, held to a budget: a precompiled chunk can claim strings
// and vectors of any length, which the loader refuses as a memory error instead.
constexpr size_t budget = 64 << 20;
size_t inUse = 0;

void* cappedAlloc(void*, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        std::free(block);
        inUse -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && newSize - oldSize > budget - inUse) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown) inUse = inUse - oldSize + newSize;
    return grown;
}

// Loads (never runs) a chunk the way the script runtime loads files.
void load(lua_State* L, std::string_view chunk, const char* name) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name) == 0 && !lua_isfunction(L, -1)) std::abort();
    lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    lua_State* L = lua_newstate(cappedAlloc, nullptr);
    if (!L) return 0;
    if (isScriptContainer(file)) {
        const std::optional<std::string_view> chunk = scriptContainerChunk(file);
        if (chunk) {
            if (chunk->data() != file.data() + 260 || chunk->size() != size - 260) std::abort();
            load(L, *chunk, "fuzz.qzs");
        } else if (size >= 260) {
            std::abort();
        }
    } else {
        if (scriptContainerChunk(file)) std::abort();
        load(L, file, "fuzz.lua");
    }
    lua_close(L);
    return 0;
}
