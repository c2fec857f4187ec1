#include "script/Script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/Numbers.h"
#include "core/Profiler.h"
#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "script/ScriptReading.h"
#include "script/LuaHelpers.h"
#include "script/ScriptArgs.h"
#include "script/ScriptContainer.h"

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

std::vector<ScriptVariable*>* scriptRegistry = nullptr;

namespace {

std::vector<Script::RegistrySlot>* scriptRegistrySlots = nullptr;

// Glue keys: slot + generation * 2^24 (exact in a double for every generation kept).
constexpr double registrySlotSpan = 16777216.0;
constexpr uint32_t lastGeneration = (1u << 29) - 1;

}  // namespace

namespace {

const char* const unknownError = "script error, unknown err (NULL)";

Logger& scriptLog() { return Logs::channel(LogChannel::Script); }

// The chunk name of the engine's own script texts: their lines mean nothing to a user.
const char* const engineChunk = "line";

// "<source>:<line>" of the innermost frame of script code on L's stack from `level` up,
// into `place` (empty when there is none). Reads only: no allocation, so it is safe inside
// an error handler and from any engine call.
void findScriptPlace(lua_State* L, int level, char* place, size_t size) {
    place[0] = '\0';
    lua_Debug frame;
    for (; lua_getstack(L, level, &frame); ++level) {
        if (!lua_getinfo(L, "Sl", &frame)) break;
        if (frame.currentline <= 0 || std::strcmp(frame.source, engineChunk) == 0) continue;
        std::snprintf(place, size, "%s:%d", frame.short_src, frame.currentline);
        return;
    }
}

// Where the newest error of a protected call arose, noted by its message handler while
// the stack still holds the frames.
char errorPlace[LUA_IDSIZE + 16];

// The message handler of the engine's protected calls; the message stays as it is.
int notePlace(lua_State* L) {
    findScriptPlace(L, 0, errorPlace, sizeof errorPlace);
    return 1;
}

// The state whose running script the engine's messages name; none once it closes.
lua_State* placeState = nullptr;

// The coroutine library's functions that run another thread: a resume has that thread as
// its first argument, a wrapped coroutine's function as its upvalue.
lua_CFunction coroutineResume = nullptr;
lua_CFunction coroutineWrapper = nullptr;

// The thread that runs script code now: L, or the coroutine that a resume running on L has
// started, followed inward. Pushes at most two values and pops them: nothing it does can
// run a collection step.
lua_State* runningThread(lua_State* L) {
    for (int depth = 0; depth < LUAI_MAXCCALLS; ++depth) {
        lua_Debug frame;
        if (!lua_getstack(L, 0, &frame) || !lua_checkstack(L, 2) || !lua_getinfo(L, "f", &frame)) return L;
        const lua_CFunction function = lua_tocfunction(L, -1);
        lua_State* inner = nullptr;
        if (function != nullptr && function == coroutineResume && lua_getlocal(L, &frame, 1)) {
            inner = lua_tothread(L, -1);
            lua_pop(L, 1);
        } else if (function != nullptr && function == coroutineWrapper && lua_getupvalue(L, -1, 1)) {
            inner = lua_tothread(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (inner == nullptr || inner == L) return L;
        L = inner;
    }
    return L;
}

// The place of the script line running now: in the coroutine that runs, where an engine
// call made there was made, else in the state's own script.
std::string currentScriptPlace() {
    if (!placeState) return std::string();
    char place[LUA_IDSIZE + 16];
    lua_State* running = runningThread(placeState);
    findScriptPlace(running, 0, place, sizeof place);
    if (place[0] == '\0' && running != placeState) findScriptPlace(placeState, 0, place, sizeof place);
    return place;
}

// Notes the coroutine library's functions that run another thread (see runningThread).
void noteCoroutineFunctions(lua_State* L) {
    lua_getglobal(L, "coroutine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "resume");
    coroutineResume = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "wrap");
    if (lua_iscfunction(L, -1) && luaL_loadstring(L, "") == 0 && lua_pcall(L, 1, 1, 0) == 0)
        coroutineWrapper = lua_tocfunction(L, -1);
    lua_pop(L, 2);
}

// The handler and the request caller as registry references, made with the state, so
// that a protected call allocates nothing before it is protected.
int placeNoter = LUA_NOREF;
int requestCaller = LUA_NOREF;

struct ProtectedRequest {
    lua_CFunction function;
    void* data;
};

int callRequest(lua_State* L) {
    auto* request = static_cast<ProtectedRequest*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, request->data);
    lua_replace(L, 1);
    return request->function(L);
}

// lua_cpcall with the place of an error noted: `function` runs with `data` as a light
// userdata at index 1; on failure the error value is left on the stack.
int protectedCall(lua_State* L, lua_CFunction function, void* data) {
    errorPlace[0] = '\0';
    const int handler = lua_gettop(L) + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, placeNoter);
    lua_rawgeti(L, LUA_REGISTRYINDEX, requestCaller);
    ProtectedRequest request{function, data};
    lua_pushlightuserdata(L, &request);
    const int status = lua_pcall(L, 1, 0, handler);
    lua_remove(L, handler);
    return status;
}

// lua_pcall of the function below its `argumentCount` arguments, with the place of an
// error noted; the results or the error value are left as lua_pcall leaves them.
int protectedPcall(lua_State* L, int argumentCount, int resultCount) {
    errorPlace[0] = '\0';
    const int handler = lua_gettop(L) - argumentCount;
    lua_rawgeti(L, LUA_REGISTRYINDEX, placeNoter);
    lua_insert(L, handler);
    const int status = lua_pcall(L, argumentCount, resultCount, handler);
    lua_remove(L, handler);
    return status;
}

// Sends the error value on top of the stack to the script messages with its place.
void reportScriptError(lua_State* L);

// The error value on top of the stack as text; it stays on the stack. A number is written
// as Lua writes it, without converting the value in place: a conversion allocates, and
// the collection step that may follow can run a finalizer that raises.
std::string errorText(lua_State* L) {
    switch (lua_type(L, -1)) {
    case LUA_TSTRING: return std::string(lua_tostring(L, -1));
    case LUA_TNUMBER: {
        char text[32];
        std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, -1));
        return std::string(text);
    }
    default: return std::string(unknownError);
    }
}

// The slot a glue key names while the node it was made for is there, or noSlot.
constexpr size_t noSlot = SIZE_MAX;

inline size_t slotOfKey(lua_Number index) {
    const std::vector<Script::RegistrySlot>* slots = scriptRegistrySlots;
    if (!slots || !(index > -1.0)) return noSlot;
    const size_t size = slots->size();
    if (index < static_cast<lua_Number>(size)) {  // the first use of a slot
        const size_t slot = static_cast<size_t>(index);
        return (*slots)[slot].generation == 0 ? slot : noSlot;
    }
    if (!(index < registrySlotSpan * (lastGeneration + 1.0))) return noSlot;
    const double generation = std::floor(index / registrySlotSpan);
    const double slotNumber = index - generation * registrySlotSpan;
    if (!(slotNumber < static_cast<lua_Number>(size))) return noSlot;
    const size_t slot = static_cast<size_t>(slotNumber);
    return (*slots)[slot].generation == static_cast<uint32_t>(generation) ? slot : noSlot;
}

// The bound variable a glue key names: its slot, or null for a node that is gone.
inline const Script::RegistrySlot* boundSlotAt(lua_Number index) {
    const size_t slot = slotOfKey(index);
    return slot == noSlot ? nullptr : &(*scriptRegistrySlots)[slot];
}

inline ScriptVariable* registryNodeAt(lua_Number index) {
    const size_t slot = slotOfKey(index);
    return slot == noSlot || !scriptRegistry || slot >= scriptRegistry->size() ? nullptr : (*scriptRegistry)[slot];
}

void reportBadType(lua_Number index) {
    const ScriptVariable* node = registryNodeAt(index);
    if (node) ScriptMessages::instance().add("Error, tried to set variable '" + node->name + "' to a bad type.");
}

// Pushes the bound string at registry `index`, up to its first zero character. The text
// is copied out before anything that can run a garbage-collection step: a finalizer run by
// that step may assign the variable, or remove its node, and free the text being read.
int pushBoundString(lua_State* L, lua_Number index) {
    const ScriptVariable* node = registryNodeAt(index);
    if (!node || node->type != ScriptVariable::StringRef) return 0;
    size_t length = std::strlen(node->value.stringRef->c_str());
    char local[256];
    if (length <= sizeof local) {
        std::memcpy(local, node->value.stringRef->c_str(), length);
        lua_pushlstring(L, local, length);
        return 1;
    }
    // A longer text goes through a block of Lua memory, whose allocation is the step that
    // may run finalizers: the variable is read again after it, and a text that outgrew
    // the block asks for one at least twice as large.
    for (size_t capacity = length;; capacity = std::max(length, capacity * 2)) {
        void* block = lua_newuserdata(L, capacity);
        node = registryNodeAt(index);
        if (!node || node->type != ScriptVariable::StringRef) {
            lua_pop(L, 1);
            return 0;
        }
        length = std::strlen(node->value.stringRef->c_str());
        if (length <= capacity) {
            std::memcpy(block, node->value.stringRef->c_str(), length);
            lua_pushlstring(L, static_cast<const char*>(block), length);
            lua_remove(L, -2);
            return 1;
        }
        lua_pop(L, 1);
    }
}

// The current value of the bound variable in slot `bound`, named by the glue key `index`;
// nothing for a node that is gone (null) or not a variable. Out of line, so that the
// handlers' float path keeps a short frame.
[[gnu::noinline]] int pushAnyBoundValue(lua_State* L, const Script::RegistrySlot* bound, lua_Number index) {
    if (!bound) return 0;
    switch (bound->type) {
    case ScriptVariable::FloatRef: lua_pushnumber(L, *static_cast<const float*>(bound->address)); return 1;
    case ScriptVariable::DoubleRef: lua_pushnumber(L, *static_cast<const double*>(bound->address)); return 1;
    case ScriptVariable::IntRef: lua_pushnumber(L, *static_cast<const int*>(bound->address)); return 1;
    case ScriptVariable::UnsignedRef: lua_pushnumber(L, *static_cast<const unsigned int*>(bound->address)); return 1;
    case ScriptVariable::BoolRef: lua_pushboolean(L, *static_cast<const bool*>(bound->address) ? 1 : 0); return 1;
    case ScriptVariable::StringRef: return pushBoundString(L, index);
    default: return 0;
    }
}

inline int pushBoundValue(lua_State* L, const Script::RegistrySlot* bound, lua_Number index) {
    if (bound && bound->type == ScriptVariable::FloatRef) [[likely]] {
        lua_pushnumber(L, *static_cast<const float*>(bound->address));
        return 1;
    }
    return pushAnyBoundValue(L, bound, index);
}

// Stores the value at `valueIndex` in the bound variable in slot `bound` (null for a node
// that is gone), named by the glue key `index`, by the variable's type rules.
[[gnu::noinline]] void storeAnyBoundValue(lua_State* L, const Script::RegistrySlot* bound, lua_Number index,
                                          int valueIndex) {
    if (!bound) return;
    void* address = bound->address;
    const int valueType = lua_type(L, valueIndex);
    switch (bound->type) {
    case ScriptVariable::FloatRef:
    case ScriptVariable::DoubleRef:
    case ScriptVariable::IntRef:
    case ScriptVariable::UnsignedRef: {
        if (valueType != LUA_TNUMBER) {
            reportBadType(index);
            return;
        }
        const lua_Number number = lua_tonumber(L, valueIndex);
        if (bound->type == ScriptVariable::FloatRef)
            *static_cast<float*>(address) = static_cast<float>(number);
        else if (bound->type == ScriptVariable::DoubleRef)
            *static_cast<double*>(address) = number;
        else if (bound->type == ScriptVariable::IntRef)
            *static_cast<int*>(address) = clampedInt(number);
        else  // the low 32 bits of the 64-bit integer, so -1 gives 4294967295
            *static_cast<unsigned int*>(address) =
                static_cast<unsigned int>(static_cast<uint64_t>(clampedInteger<int64_t>(number)));
        return;
    }
    case ScriptVariable::StringRef:
        if (valueType == LUA_TSTRING)
            *static_cast<std::string*>(address) = lua_tostring(L, valueIndex);
        else if (valueType == LUA_TNIL || valueType == LUA_TNONE)
            static_cast<std::string*>(address)->clear();
        return;
    case ScriptVariable::BoolRef: *static_cast<bool*>(address) = lua_toboolean(L, valueIndex) != 0; return;
    default: return;
    }
}

inline void storeBoundValue(lua_State* L, const Script::RegistrySlot* bound, lua_Number index, int valueIndex) {
    if (bound && bound->type == ScriptVariable::FloatRef && lua_type(L, valueIndex) == LUA_TNUMBER) [[likely]] {
        *static_cast<float*>(bound->address) = static_cast<float>(lua_tonumber(L, valueIndex));
        return;
    }
    storeAnyBoundValue(L, bound, index, valueIndex);
}

// The bound names of a glue handler by the address of their text. Lua interns every
// string, so a key equal to a bound name is that very string and its text has the same
// address, stable while the string lives; the names table, an upvalue of the same
// handler, keeps every name alive. Open addressing in a block of Lua memory (one
// allocation, nothing to free by hand): a mask, then mask + 1 entries, at most half full.
// Each entry carries its glue key taken apart into slot and generation once, when the
// handler is made, so that an access compares two integers instead of dividing a double.
struct GlueName {
    const char* text;    // null: an empty entry
    lua_Number index;    // glue key
    uint32_t slot;       // noNameSlot: a key that names no slot
    uint32_t generation;
};

constexpr uint32_t noNameSlot = UINT32_MAX;

// The slot and generation of a glue key, as slotOfKey takes them apart while the registry
// holds at most registrySlotSpan slots.
GlueName splitGlueKey(const char* text, lua_Number index) {
    GlueName name{text, index, noNameSlot, 0};
    if (!(index > -1.0) || !(index < registrySlotSpan * (lastGeneration + 1.0))) return name;
    const double generation = std::floor(index / registrySlotSpan);
    name.slot = static_cast<uint32_t>(index - generation * registrySlotSpan);
    name.generation = static_cast<uint32_t>(generation);
    return name;
}

// The bound variable a glue name reaches, or null for a node that is gone.
inline const Script::RegistrySlot* boundSlotOf(const GlueName& name) {
    const std::vector<Script::RegistrySlot>* slots = scriptRegistrySlots;
    if (!slots) return nullptr;
    const size_t size = slots->size();
    // Beyond the span a slot number reaches into the generation's digits: the key decides.
    if (size > static_cast<size_t>(registrySlotSpan)) [[unlikely]]
        return boundSlotAt(name.index);
    if (name.slot >= size) return nullptr;
    const Script::RegistrySlot& slot = (*slots)[name.slot];
    return slot.generation == name.generation ? &slot : nullptr;
}

struct GlueNames {
    size_t mask;
    // The entry of "name", found once: every method call reads it to find its object.
    const GlueName* nameEntry;

    GlueName* entries() { return reinterpret_cast<GlueName*>(this + 1); }
    const GlueName* entries() const { return reinterpret_cast<const GlueName*>(this + 1); }

    static size_t start(const char* text, size_t mask) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    const GlueName* find(const char* text) const {
        const GlueName* table = entries();
        for (size_t i = start(text, mask);; i = (i + 1) & mask) {
            if (table[i].text == text) return &table[i];
            if (!table[i].text) return nullptr;
        }
    }

    void insert(const char* text, lua_Number index) {
        GlueName* table = entries();
        size_t i = start(text, mask);
        while (table[i].text) i = (i + 1) & mask;
        table[i] = splitGlueKey(text, index);
    }
};

static_assert(alignof(GlueNames) >= alignof(GlueName));

// The glue's __index and __newindex handlers are native closures with three upvalues:
//   1. the names table: every bound name of the table's glue and of the glue it chains,
//      each mapped to its registry index + 1 (so that a missing name reads as 0), the
//      newest glue's index where several bind one name;
//   2. the end of the chain: the first older handler that is not glue (nil, a function
//      or a table);
//   3. the GlueNames of the names table's names that are strings.
// A bound name goes straight to its registry entry, as cGetFunc and cSetFunc would; any
// other key goes straight to the end of the chain. The chain's answer is the same, as the
// older glue is never asked a name that a newer one binds, but the cost and the C-call
// depth of an access do not grow with the number of bound names.

// Every access to a bound table starts in the handlers below: each Lua API call counts. A
// string key is looked up by the address of its text (findGlueName), any other in the
// names table (glueSlot).

// The entry of the string key at argument 2 in the handler's GlueNames, or null for a name
// the glue does not bind. False when the key is not a string (or there is no GlueNames):
// the names table answers.
inline bool findGlueName(lua_State* L, const GlueName*& name) {
    if (lua_type(L, 2) != LUA_TSTRING) return false;
    const auto* names = static_cast<const GlueNames*>(lua_touserdata(L, lua_upvalueindex(3)));
    if (!names) [[unlikely]]
        return false;
    name = names->find(lua_tolstring(L, 2, nullptr));
    return true;
}

// The glue key bound to the key at argument 2 in the names table, or -1 for a key the glue
// does not bind.
[[gnu::noinline]] lua_Number glueSlot(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    const lua_Number slot = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return slot != 0 ? slot - 1 : -1;
}

// A key the glue does not bind: the end of the chain answers.
int glueIndexElsewhere(lua_State* L) {
    lua_settop(L, 2);
    const int endType = lua_type(L, lua_upvalueindex(2));
    if (endType == LUA_TNIL) return 0;
    lua_pushvalue(L, lua_upvalueindex(2));
    if (endType == LUA_TFUNCTION) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

int glueIndex(lua_State* L) {
    const GlueName* name;
    if (findGlueName(L, name)) [[likely]] {
        if (!name) return glueIndexElsewhere(L);
        return pushBoundValue(L, boundSlotOf(*name), name->index);
    }
    const lua_Number slot = glueSlot(L);
    if (slot == -1) return glueIndexElsewhere(L);
    return pushBoundValue(L, boundSlotAt(slot), slot);
}

// A key the glue does not bind: the end of the chain takes the store.
[[gnu::noinline]] int glueNewIndexElsewhere(lua_State* L) {
    lua_settop(L, 3);
    const int endType = lua_type(L, lua_upvalueindex(2));
    if (endType == LUA_TNIL) {
        luaL_checktype(L, 1, LUA_TTABLE);  // a script may call the handler with anything
        lua_rawset(L, 1);
        return 0;
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    if (endType == LUA_TFUNCTION) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
        return 0;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_settable(L, -3);
    return 0;
}

int glueNewIndex(lua_State* L) {
    const GlueName* name;
    if (findGlueName(L, name)) [[likely]] {
        if (!name) return glueNewIndexElsewhere(L);
        storeBoundValue(L, boundSlotOf(*name), name->index, 3);
        return 0;
    }
    const lua_Number slot = glueSlot(L);
    if (slot == -1) return glueNewIndexElsewhere(L);
    storeBoundValue(L, boundSlotAt(slot), slot, 3);
    return 0;
}

// Pushes the GlueNames of the string keys of the names table at `namesIndex`.
void pushGlueNames(lua_State* L, int namesIndex) {
    size_t count = 0;
    for (lua_pushnil(L); lua_next(L, namesIndex); lua_pop(L, 1))
        if (lua_type(L, -2) == LUA_TSTRING && lua_tonumber(L, -1) != 0) ++count;
    size_t capacity = 4;
    while (capacity < 2 * count) capacity *= 2;
    void* block = lua_newuserdata(L, sizeof(GlueNames) + capacity * sizeof(GlueName));
    auto* names = static_cast<GlueNames*>(block);
    names->mask = capacity - 1;
    names->nameEntry = nullptr;
    std::fill_n(names->entries(), capacity, GlueName{nullptr, 0, noNameSlot, 0});
    const char* nameText = nullptr;
    for (lua_pushnil(L); lua_next(L, namesIndex); lua_pop(L, 1)) {
        const lua_Number slot = lua_tonumber(L, -1);
        if (lua_type(L, -2) != LUA_TSTRING || slot == 0) continue;
        size_t length = 0;
        const char* text = lua_tolstring(L, -2, &length);
        names->insert(text, slot - 1);
        if (length == 4 && std::memcmp(text, "name", 4) == 0) nameText = text;
    }
    if (nameText) names->nameEntry = names->find(nameText);
}

// makeIndex(glue, old) and makeNewIndex(glue, old), handed to each glue text: the handler
// for a table whose new glue maps names to registry indexes and whose previous metatable
// had the handler `old`. When `old` is itself glue of this kind, its names table and its
// end of the chain are taken over, so no access ever reaches it.
int makeGlueHandler(lua_State* L, lua_CFunction handler) {
    lua_settop(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_newtable(L);  // 3: the names table
    if (lua_tocfunction(L, 2) == handler && lua_getupvalue(L, 2, 1)) {
        if (lua_istable(L, 4)) {
            for (lua_pushnil(L); lua_next(L, 4);) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, 3);
            }
            lua_getupvalue(L, 2, 2);
            lua_replace(L, 2);
        }
        lua_settop(L, 3);
    }
    for (lua_pushnil(L); lua_next(L, 1);) {
        if (lua_type(L, -1) == LUA_TNUMBER) {
            const lua_Number index = lua_tonumber(L, -1);
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnumber(L, index + 1);
            lua_rawset(L, 3);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 2);
    pushGlueNames(L, 3);
    lua_pushcclosure(L, handler, 3);
    return 1;
}

int makeGlueIndex(lua_State* L) { return makeGlueHandler(L, glueIndex); }

int makeGlueNewIndex(lua_State* L) { return makeGlueHandler(L, glueNewIndex); }

// Start and stop at once: the profiler records when scripts were entered and left.
void markSection(const char* name) {
    profiler.start(name);
    profiler.stop(name, true);
}

// Calls the loaded chunk (or function) below its arguments in protected mode when
// `status` says the load worked. A failure goes to the script messages, leaves the stack
// as it was below the call, and skips "syncfrom".
bool finishRun(lua_State* L, int status, int argumentCount) {
    if (status == 0) status = protectedPcall(L, argumentCount, 0);
    if (status != 0) {
        reportScriptError(L);
        lua_pop(L, 1);
        return false;
    }
    markSection("syncfrom");
    return true;
}

// A chunk to load and run: a text (named `name`) or, with `fileName` set, a file.
struct RunRequest {
    const char* data = nullptr;
    size_t size = 0;
    const char* name = nullptr;
    const char* fileName = nullptr;
    bool loaded = false;
};

// Runs under protectedCall, so that neither the load nor the run can raise past the C++
// frames of the caller (a load allocates, and the collection step that may follow can run
// a finalizer that raises).
int loadAndRun(lua_State* L) {
    auto* request = static_cast<RunRequest*>(lua_touserdata(L, 1));
    const int status = request->fileName ? luaL_loadfile(L, request->fileName)
                                         : luaL_loadbuffer(L, request->data, request->size, request->name);
    if (status != 0) lua_error(L);
    request->loaded = true;
    lua_call(L, 0, 0);
    return 0;
}

// Loads and runs the request; on failure the error value is left on the stack.
bool runProtected(lua_State* L, RunRequest& request) {
    markSection("syncto");
    return protectedCall(L, loadAndRun, &request) == 0;
}

void reportScriptError(lua_State* L) { ScriptMessages::instance().addScriptError(errorText(L), errorPlace); }

// Reports the failure of a text run to the script messages, as finishRun does.
bool reportRunFailure(lua_State* L) {
    reportScriptError(L);
    lua_pop(L, 1);
    return false;
}

// The handler makers as registry references, made with the state: fetching them allocates
// nothing, so no finalizer can raise while runGlue holds its caller's text.
int glueIndexMaker = LUA_NOREF;
int glueNewIndexMaker = LUA_NOREF;

// Runs a glue text like Script::runString, with the handler makers as its arguments. The
// load runs protected.
bool runGlue(lua_State* L, const std::string& text) {
    markSection("syncto");
    int status = luaL_loadbuffer(L, text.data(), text.size(), "line");
    if (status == 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, glueIndexMaker);
        lua_rawgeti(L, LUA_REGISTRYINDEX, glueNewIndexMaker);
    }
    return finishRun(L, status, 2);
}

int doNothing(lua_State*) { return 0; }

// The global next(t, k): what the __next of t's metatable returns when it has one, else
// the standard step. Upvalue 1 is the text "__next".
int nextHonouringMetatable(lua_State* L) {
    lua_settop(L, 2);
    if (lua_getmetatable(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_rawget(L, 3);
        if (!lua_isnil(L, 4)) {
            lua_replace(L, 3);  // t, k, __next
            lua_insert(L, 1);   // __next, t, k
            lua_call(L, 2, LUA_MULTRET);
            return lua_gettop(L);
        }
        lua_settop(L, 2);
    }
    luaL_checktype(L, 1, LUA_TTABLE);
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

// The global pairs(t): the global next and t, so that a generic for follows __next.
int pairsHonouringMetatable(lua_State* L) {
    lua_settop(L, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "next");
    lua_insert(L, 1);
    return 2;
}

// Pushes the Lua table of `table` (with its ancestors below it). False, with whatever was
// pushed left on the stack, when a node on the way is unbound, not a table or an element,
// or its Lua value is not a table.
bool pushTableChain(lua_State* L, const ScriptVariable* table) {
    if (table->parent && !pushTableChain(L, table->parent)) return false;
    if (table->type == ScriptVariable::Table)
        lua_pushlstring(L, table->name.data(), table->name.size());
    else if (table->type == ScriptVariable::Element)
        lua_pushnumber(L, table->numericKey);
    else
        return false;
    if (table->unbound) return false;
    if (table->parent) {
        if (!lua_istable(L, -2)) return false;
        lua_gettable(L, -2);
    } else {
        lua_gettable(L, LUA_GLOBALSINDEX);
    }
    return true;
}

struct StoreRequest {
    ScriptVariable* node;
    bool stored;
};

// Runs under protectedCall: the stores below go through the parent table's glue, which may
// run script code that raises an error.
int storeNode(lua_State* L) {
    auto* request = static_cast<StoreRequest*>(lua_touserdata(L, 1));
    ScriptVariable* node = request->node;
    request->stored = false;
    if (node->type == ScriptVariable::Element && !node->parent) return 0;
    if (node->parent) {
        if (!pushTableChain(L, node->parent) || !lua_istable(L, -1)) return 0;
    }
    if (node->type == ScriptVariable::Element)
        lua_pushnumber(L, node->numericKey);
    else
        lua_pushlstring(L, node->name.data(), node->name.size());
    switch (node->type) {
    case ScriptVariable::Table:
    case ScriptVariable::Element: lua_newtable(L); break;
    case ScriptVariable::Integer: lua_pushnumber(L, node->value.integer); break;
    case ScriptVariable::Unsigned: lua_pushnumber(L, node->value.uinteger); break;
    case ScriptVariable::Boolean: lua_pushboolean(L, node->value.boolean ? 1 : 0); break;
    case ScriptVariable::String:
        lua_pushlstring(L, node->stringValue.data(), node->stringValue.size());
        break;
    case ScriptVariable::Function: lua_pushcfunction(L, node->value.function); break;
    default: return 0;
    }
    lua_settable(L, node->parent ? -3 : LUA_GLOBALSINDEX);
    if (node->type == ScriptVariable::Table || node->type == ScriptVariable::Element) node->unbound = false;
    request->stored = true;
    return 0;
}

// The Lua expression that names a table node, every key written as an escaped literal.
std::string tablePath(const ScriptVariable* table) {
    std::string key = table->type == ScriptVariable::Element ? std::to_string(table->numericKey)
                                                             : luaQuoted(table->name);
    if (!table->parent) return "getfenv(0)[" + key + "]";
    return tablePath(table->parent) + "[" + key + "]";
}

bool isGlued(ScriptVariable::Type type) {
    return type != ScriptVariable::Table && type != ScriptVariable::Element && type != ScriptVariable::Function;
}

// Empties the slots of a node and its subtree. A slot's generation moves on at once, so
// glue that still names the node finds nothing, and the slot can be used again.
void releaseRegistry(Script& script, ScriptVariable* node) {
    std::vector<ScriptVariable*>& registry = script.registry;
    const int32_t slot = node->registryIndex;
    if (slot >= 0 && static_cast<size_t>(slot) < registry.size() && registry[slot] == node) {
        registry[slot] = nullptr;
        Script::RegistrySlot& entry = script.registrySlots[slot];
        entry.address = nullptr;
        entry.type = ScriptVariable::None;
        if (entry.generation < lastGeneration) {
            ++entry.generation;
            script.freeRegistrySlots.push_back(static_cast<size_t>(slot));
        }
    }
    for (auto& child : node->children) releaseRegistry(script, child.get());
}

// Takes a node out of its list and empties its slots. With `kept` (engine work under way)
// the node moves there instead of being freed: the work may still hold it.
bool removeFromList(Script& script, ScriptVariable::List& list, ScriptVariable* node, ScriptVariable::List* kept) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() != node) continue;
        releaseRegistry(script, node);
        if (kept) kept->push_back(std::move(list[i]));
        removeNodeAt(list, i);
        return true;
    }
    return false;
}

// Whether the node and every table above it are still in the tree: a removed node has left
// the registry. Nothing is stored or glued through a removed table, whose path may name a
// newer table of the same name.
bool inTree(const Script& script, const ScriptVariable* node) {
    for (const ScriptVariable* n = node; n; n = n->parent) {
        const int32_t slot = n->registryIndex;
        if (slot < 0 || static_cast<size_t>(slot) >= script.registry.size() || script.registry[slot] != n)
            return false;
    }
    return true;
}

struct CallRequest {
    const std::string* functionName;
    const std::string* argument;
};

// Runs under protectedCall: looks the function up among the globals and calls it with the
// argument.
int callGlobalWithText(lua_State* L) {
    auto* request = static_cast<CallRequest*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->functionName->data(), request->functionName->size());
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushlstring(L, request->argument->data(), request->argument->size());
    lua_call(L, 1, 0);
    return 0;
}

struct FieldCallRequest {
    const std::string* table;
    const std::string* key;
    const std::string* function;
};

// Runs under protectedCall: calls _G[table][key][function]() when that entry is not nil;
// indexing a missing table is a script error, as in the text "if t.k.f~=nil then t.k.f() end".
int callNestedField(lua_State* L) {
    auto* request = static_cast<FieldCallRequest*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->table->data(), request->table->size());
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushlstring(L, request->key->data(), request->key->size());
    lua_gettable(L, -2);
    lua_pushlstring(L, request->function->data(), request->function->size());
    lua_gettable(L, -2);
    if (lua_isnil(L, -1)) return 0;
    lua_call(L, 0, 0);
    return 0;
}

}  // namespace

namespace {

const ScriptKey indexKey("__index");
const ScriptKey nextKey("__next");

// With the metatable of a table on top: its __index when that is a glue handler (left on top,
// true); otherwise nothing more on the stack, and false.
bool pushGlueHandler(lua_State* L) {
    if (!indexKey.push(L)) return false;
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) == glueIndex) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

void reportScriptErrorOnTop(lua_State* L) { reportRunFailure(L); }

GlueRead readGlue(lua_State* L, int table, const char* internedKey) {
    GlueRead read;
    if (!lua_getmetatable(L, table)) return read;
    if (!pushGlueHandler(L)) {
        read.kind = GlueRead::OtherMetatable;
        if (nextKey.push(L)) {
            lua_rawget(L, -2);
            read.listsItself = lua_isfunction(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return read;
    }
    read.kind = GlueRead::Glue;
    int pushed = 2;
    if (internedKey && lua_getupvalue(L, -1, 3)) {
        ++pushed;
        if (const auto* names = static_cast<const GlueNames*>(lua_touserdata(L, -1))) {
            if (const GlueName* name = names->find(internedKey)) {
                read.named = true;
                read.slot = boundSlotOf(*name);
            }
        }
    }
    lua_pop(L, pushed);
    return read;
}

NameBinding readGlueName(lua_State* L, int table, const Script::RegistrySlot*& slot) {
    if (!lua_getmetatable(L, table)) return NameBinding::None;
    if (!indexKey.push(L)) {
        lua_pop(L, 1);
        return NameBinding::None;
    }
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) != glueIndex) [[unlikely]] {
        bool listsItself = false;
        if (nextKey.push(L)) {
            lua_rawget(L, -3);
            listsItself = lua_isfunction(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return listsItself ? NameBinding::ListsItself : NameBinding::None;
    }
    NameBinding binding = NameBinding::None;
    if (lua_getupvalue(L, -1, 3)) {
        const auto* names = static_cast<const GlueNames*>(lua_touserdata(L, -1));
        if (names && names->nameEntry) {
            binding = NameBinding::Bound;
            slot = boundSlotOf(*names->nameEntry);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return binding;
}

void forEachGlueName(lua_State* L, int table,
                     void (*visit)(void* context, const char* name, const Script::RegistrySlot* slot),
                     void* context) {
    const int top = lua_gettop(L);
    if (!lua_getmetatable(L, table) || !pushGlueHandler(L) || !lua_getupvalue(L, -1, 1) || !lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    const int names = lua_gettop(L);
    for (lua_pushnil(L); lua_next(L, names); lua_pop(L, 1)) {
        const lua_Number key = lua_tonumber(L, -1);
        if (lua_type(L, -2) != LUA_TSTRING || key == 0) continue;
        const int entry = lua_gettop(L);
        // A name the table holds itself is listed with its own entries.
        lua_pushvalue(L, -2);
        lua_rawget(L, table);
        const bool shadowed = !lua_isnil(L, -1);
        lua_settop(L, entry);
        if (!shadowed) visit(context, lua_tolstring(L, -2, nullptr), boundSlotAt(key - 1));
        lua_settop(L, entry);
    }
    lua_settop(L, top);
}

// What the protected reader of tables fills.
struct Script::ReadRequest {
    Script* script;
    ScriptVariable::List* list;
};

Script& Script::instance() {
    static Script script;
    return script;
}

namespace {

// An error outside any protected call: said on the standard error, as the stock state does,
// before the runtime ends the program.
int panicMessage(lua_State* L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

// The tables that hold the metatables a script can give a finalizer to (registry
// references): the one in which newproxy notes each metatable it makes (its upvalue; weak),
// and one of the metatables debug.setmetatable gives userdata (weak). The library
// metatables (files, sockets) are the registry's named entries.
int proxyMetatables = LUA_NOREF;
int userdataMetatables = LUA_NOREF;

// debug.setmetatable as the debug library has it (its messages name the caller's call), but
// a metatable given to a userdata is noted in userdataMetatables.
int setMetatableNoted(lua_State* L) {
    const int type = lua_type(L, 2);
    luaL_argcheck(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
    lua_settop(L, 2);
    if (type == LUA_TTABLE && lua_type(L, 1) == LUA_TUSERDATA) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, userdataMetatables);
        lua_pushvalue(L, 2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pushboolean(L, lua_setmetatable(L, 1));
    return 1;
}

// Notes the tables above; before any script runs.
void noteFinalizerTables(lua_State* L) {
    lua_getglobal(L, "newproxy");
    if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1) != nullptr) {
        if (lua_istable(L, -1))
            proxyMetatables = luaL_ref(L, LUA_REGISTRYINDEX);
        else
            lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    userdataMetatables = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, setMetatableNoted);
        lua_setfield(L, -2, "setmetatable");
    }
    lua_pop(L, 1);
}

// Stands for a metatable's finalizer (its upvalue) once the state closes: lua_close calls
// finalizers with no handler of their own and drops what they raise.
int reportingFinalizer(lua_State* L) {
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (protectedPcall(L, 1, 0) != 0) reportRunFailure(L);
    return 0;
}

// Wraps the finalizer that the metatable at `metatable` (an absolute index) names, if any,
// in reportingFinalizer.
void wrapFinalizer(lua_State* L, int metatable) {
    lua_pushliteral(L, "__gc");
    lua_rawget(L, metatable);
    if (lua_isnil(L, -1) || lua_tocfunction(L, -1) == reportingFinalizer) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, reportingFinalizer, 1);
    lua_pushliteral(L, "__gc");
    lua_insert(L, -2);
    lua_rawset(L, metatable);
}

// Wraps every finalizer a userdata can have when the state closes, that of what is
// unreachable but not yet collected included: lua_close then runs them all. The collector
// stays stopped, so that no finalizer runs and no weak entry goes while the lists are read.
int wrapFinalizersProtected(lua_State* L) {
    lua_gc(L, LUA_GCSTOP, 0);
    for (const int list : {proxyMetatables, userdataMetatables}) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, list);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                lua_pop(L, 1);
                if (lua_istable(L, -1)) wrapFinalizer(L, lua_gettop(L));
            }
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) wrapFinalizer(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    return 0;
}

}  // namespace

Script::Script() {
    // Built first, so that it outlives the Lua state: finalizers print while it closes.
    ScriptMessages::instance();
    scriptRegistry = &registry;
    scriptRegistrySlots = &registrySlots;
    init();
}

Script::~Script() {
    // The finalizers that run while the state closes still reach the bound variables and
    // the message list; a call back into the runtime finds no state and does nothing.
    lua_State* L = luaState;
    luaState = nullptr;
    placeState = nullptr;
    if (L) {
        if (protectedCall(L, wrapFinalizersProtected, nullptr) != 0) reportRunFailure(L);
        lua_close(L);
    }
    registry.clear();
    globals.clear();
    removedWhileBusy.clear();
    waiting.clear();
    if (scriptRegistry == &registry) scriptRegistry = nullptr;
    if (scriptRegistrySlots == &registrySlots) scriptRegistrySlots = nullptr;
}

bool Script::init() {
    if (luaState) return true;
    scriptLog().write("Script::init");
    luaState = lua_newstate(ScriptHeap::allocate, &heap);
    lua_atpanic(luaState, panicMessage);
    luaL_openlibs(luaState);
    // Before the first protected call.
    lua_pushcfunction(luaState, notePlace);
    placeNoter = luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushcfunction(luaState, callRequest);
    requestCaller = luaL_ref(luaState, LUA_REGISTRYINDEX);
    placeState = luaState;
    noteCoroutineFunctions(luaState);
    noteFinalizerTables(luaState);
    ScriptMessages::instance().setPlaceFinder(currentScriptPlace);
    preloadSocket(luaState);
    registerFunction("print", scriptPrint);
    registerFunction("track", doNothing);
    registerFunction("trackEval", doNothing);
    registerFunction("dofile", scriptDofile);
    lua_pushcfunction(luaState, cSetFunc);
    lua_setglobal(luaState, "cSetFunc");
    lua_pushcfunction(luaState, cGetFunc);
    lua_setglobal(luaState, "cGetFunc");
    // Made once, so that fetching them allocates nothing (see readProtected).
    lua_pushcfunction(luaState, readTableProtected);
    tableReader = luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushboolean(luaState, 0);
    resultSlot = luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushcfunction(luaState, makeGlueIndex);
    glueIndexMaker = luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushcfunction(luaState, makeGlueNewIndex);
    glueNewIndexMaker = luaL_ref(luaState, LUA_REGISTRYINDEX);
    for (const std::string& text : luaHelperTexts()) runString(text);
    // next and pairs are native: every step of every listing passes through next. The
    // helpers above keep the standard next as rawnext first.
    lua_pushliteral(luaState, "__next");
    lua_pushcclosure(luaState, nextHonouringMetatable, 1);
    lua_setglobal(luaState, "next");
    registerFunction("pairs", pairsHonouringMetatable);
    scriptLog().write("Script::init done");
    return true;
}

bool Script::preloadSocket(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_socket_core);
    lua_setfield(L, -2, "socket.core");
    lua_pushcfunction(L, luaopen_mime_core);
    lua_setfield(L, -2, "mime.core");
    lua_pop(L, 2);
    // Relative templates resolve against the working directory; the installed
    // modules' own folder is kept on the path after them.
    runString("package.path = package.path .. ';./socket/?.lua;?.lua;./socket/?.lua'");
    runString("package.path = package.path .. ';../tools/socket/?.lua;../../tools/socket/?.lua;?.lua;./socket/?.lua'");
    runString("package.path = package.path .. ';/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua'");
    runString("socket=require('socket')");
    runString("http=require('socket.http')");
    runString("ftp=require('socket.ftp')");
    return true;
}

bool Script::doString(std::string text) { return runString(std::move(text)); }

bool Script::runString(std::string text) {
    lua_State* L = luaState;
    if (!L) {  // closed at exit; late callers from other exit code get nothing
        markSection("syncto");
        return false;
    }
    RunRequest request;
    request.data = text.c_str();
    request.size = std::strlen(text.c_str());
    request.name = "line";
    if (!runProtected(L, request)) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

// Both call with their own copies of the names: a name may belong to an object that a
// finalizer run by the first push frees.
bool Script::callFunction(const std::string& functionName, const std::string& argument) {
    markSection("syncto");
    lua_State* L = luaState;
    if (!L) return false;
    const std::string function = functionName;
    const std::string text = argument;
    CallRequest request{&function, &text};
    if (protectedCall(L, callGlobalWithText, &request) != 0) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

bool Script::callFieldFunction(const std::string& table, const std::string& key, const std::string& function) {
    markSection("syncto");
    lua_State* L = luaState;
    if (!L) return false;
    const std::string tableName = table, keyName = key, functionName = function;
    FieldCallRequest request{&tableName, &keyName, &functionName};
    if (protectedCall(L, callNestedField, &request) != 0) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

bool Script::loadFile(Path path) {
    if (!luaState) return false;
    // An already-absolute file name stays absolute, whatever kind the caller gave it.
    if (path.kind == 0 && !path.text.empty() && path.text[0] == '/') path.setAbsolute(path.text);
    const std::string relative = path.relative();
    if (!System::get().fileExists(path)) {
        reportError("error, script '" + relative + "' doesn't exist!");
        scriptLog().writeString("error, script file '" + relative + "' not found");
        return false;
    }
    scriptLog().writeString("loading '" + relative + "'");
    const std::string osName = platform::resolveForReading(path.absolute());
    std::ifstream in(osName, std::ios::binary);
    char magic[4] = {0, 0, 0, 0};
    in.read(magic, 4);
    lua_State* L = luaState;
    if (isScriptContainer(std::string_view(magic, static_cast<size_t>(in.gcount())))) {
        std::string contents(magic, 4);
        contents.append(std::istreambuf_iterator<char>(in), {});
        const std::optional<std::string_view> chunk = scriptContainerChunk(contents);
        if (!chunk) {
            ScriptMessages::instance().add("READ ERROR");
            reportError("script error:READ ERROR");
            return false;
        }
        RunRequest request;
        request.data = chunk->data();
        request.size = chunk->size();
        request.name = relative.c_str();
        if (!runProtected(L, request)) {
            if (!request.loaded) ScriptMessages::instance().add("READ ERROR");
            reportError("script error:" + errorText(L));
            lua_pop(L, 1);
            return false;
        }
        return true;
    }
    in.close();
    RunRequest request;
    request.fileName = osName.c_str();
    if (!runProtected(L, request)) {
        const std::string text = errorText(L);
        lua_pop(L, 1);
        reportError("script error:" + text);
        ScriptMessages::instance().addScriptError(text, errorPlace);
        return false;
    }
    return true;
}

// Containers are not recognised here: the file goes to the Lua file loader as it is.
bool Script::reloadScript() {
    if (!luaState) return false;
    const std::string text = engineSettings ? engineSettings->scriptPath : std::string();
    Path path(text);
    if (!text.empty() && text[0] == '/') path.setAbsolute(text);
    if (!System::get().fileExists(path)) {
        ScriptMessages::instance().add("error, script file '" + text + "' not found");
        return false;
    }
    ScriptMessages::instance().note("reloading script '" + text + "'");
    const std::string osName = platform::resolveForReading(text);
    RunRequest request;
    request.fileName = osName.c_str();
    if (!runProtected(luaState, request)) return reportRunFailure(luaState);
    return true;
}

ScriptVariable* Script::addTable(std::string name) {
    for (auto& node : globals)
        if (node->name == name) return node.get();
    auto node = std::make_unique<ScriptVariable>();
    node->type = ScriptVariable::Table;
    node->name = std::move(name);
    ScriptVariable* added = node.get();
    globals.push_back(std::move(node));
    bind(added);
    return added;
}

ScriptVariable* Script::addFloat(std::string name, float* address) {
    auto node = std::make_unique<ScriptVariable>();
    node->type = ScriptVariable::FloatRef;
    node->name = std::move(name);
    node->value.floatRef = address;
    ScriptVariable* added = node.get();
    globals.push_back(std::move(node));
    bind(added);
    return added;
}

Script::Busy::Busy() { ++Script::instance().busyDepth; }

Script::Busy::~Busy() { --Script::instance().busyDepth; }

bool Script::deferWhileBusy(std::function<void()> work) {
    if (busyDepth == 0) return false;
    waiting.push_back(std::move(work));
    return true;
}

void Script::runWaiting() {
    if (busyDepth > 0 || runningWaiting) return;
    runningWaiting = true;
    // By index: the work may ask for more, which then runs too.
    for (size_t i = 0; i < waiting.size(); ++i) {
        std::function<void()> work = std::move(waiting[i]);
        work();
    }
    waiting.clear();
    removedWhileBusy.clear();
    runningWaiting = false;
}

bool Script::bind(ScriptVariable* node) {
    Busy busy;
    if (!freeRegistrySlots.empty()) {
        const size_t slot = freeRegistrySlots.back();
        freeRegistrySlots.pop_back();
        registry[slot] = node;
        node->registryIndex = static_cast<int32_t>(slot);
    } else {
        registry.push_back(node);
        registrySlots.emplace_back();
        node->registryIndex = static_cast<int32_t>(registry.size() - 1);
    }
    refreshSlot(*node);
    lua_State* L = luaState;
    if (!L) return false;
    if (node->parent && !inTree(*this, node->parent)) return false;
    bool made = true;
    switch (node->type) {
    case ScriptVariable::Table:
    case ScriptVariable::Element:
    case ScriptVariable::Integer:
    case ScriptVariable::Unsigned:
    case ScriptVariable::Boolean:
    case ScriptVariable::String:
    case ScriptVariable::Function: {
        StoreRequest request{node, false};
        if (protectedCall(L, storeNode, &request) != 0) {
            reportScriptError(L);
            request.stored = false;
        }
        made = request.stored;
        break;
    }
    case ScriptVariable::DoubleRef:
    case ScriptVariable::FloatRef:
    case ScriptVariable::BoolRef:
    case ScriptVariable::IntRef:
    case ScriptVariable::UnsignedRef:
    case ScriptVariable::StringRef:
        if (glueDeferral > 0) {
            if (!node->parent)
                deferredGlobalGlue = true;
            else if (std::find(deferredGlue.begin(), deferredGlue.end(), node->parent) == deferredGlue.end())
                deferredGlue.push_back(node->parent);
            break;
        }
        made = node->parent ? makeGlue(node->parent, tablePath(node->parent)) : makeGlue(nullptr, std::string());
        break;
    default: break;
    }
    lua_settop(L, 0);
    return made;
}

Script::GlueBatch::GlueBatch() { ++Script::instance().glueDeferral; }

Script::GlueBatch::~GlueBatch() {
    Script& script = Script::instance();
    if (--script.glueDeferral > 0) return;
    Busy busy;
    // One table at a time from the list itself: a table that a finalizer removes while an
    // earlier one is glued is forgotten there (forgetDeferredGlue) and gets none, and a
    // batch that a finalizer ends meanwhile goes on where this one is.
    while (script.gluedSoFar < script.deferredGlue.size()) {
        ScriptVariable* table = script.deferredGlue[script.gluedSoFar++];
        if (table) script.makeGlue(table, tablePath(table));
    }
    script.deferredGlue.clear();
    script.gluedSoFar = 0;
    if (script.deferredGlobalGlue) script.makeGlue(nullptr, std::string());
    script.deferredGlobalGlue = false;
    if (script.luaState) lua_settop(script.luaState, 0);
}

// A table removed while its glue waits gets none. Its entry is cleared, not erased: the
// batch's end may be walking the list.
void Script::forgetDeferredGlue(const ScriptVariable* node) {
    for (ScriptVariable*& table : deferredGlue)
        for (const ScriptVariable* n = table; n; n = n->parent)
            if (n == node) {
                table = nullptr;
                break;
            }
}

// Each glue chains the table's previous metatable. Its __index and __newindex are native
// closures (every script access to a bound name passes through them, so they must cost
// little more than a C call); __next lists the own entries first, then the bound names.
// Constants are glue names and own entries at once: they are listed once, with the own
// entries, and never cut the own listing short.
namespace {

// The part of every glue that does not depend on the table: run with the table, its glue
// names and the two closure makers.
constexpr std::string_view glueBody = R"lua(
local old = getmetatable(t)
local oldIndex, oldNewIndex
if old ~= nil then oldIndex = old.__index oldNewIndex = old.__newindex end
local rawnext, rawget = rawnext or next, rawget
local mt = {}
mt.__index = makeIndex(glue, oldIndex)
mt.__newindex = makeNewIndex(glue, oldNewIndex)
mt.__next = function(t, i)
  local x
  if i ~= nil and glue[i] ~= nil and rawget(t, i) == nil then
    x = rawnext(glue, i)
  else
    local k, v = rawnext(t, i)
    if k ~= nil then return k, v end
    x = rawnext(glue)
  end
  while x ~= nil and rawget(t, x) ~= nil do x = rawnext(glue, x) end
  return x, t[x]
end
setmetatable(t, mt)
)lua";

// Where the compiled glue function is kept in the registry.
char glueFunctionKey;

struct GlueRequest {
    const ScriptVariable* table;
    const std::vector<std::pair<const std::string*, double>>* names;
    bool reached = false;
};

// Runs under protectedCall: glues a table reached through its parents with the glue function
// compiled once per state. A table the chain does not reach is left for the text form,
// whose error names the path.
int glueReachedTable(lua_State* L) {
    auto* request = static_cast<GlueRequest*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (!pushTableChain(L, request->table) || !lua_istable(L, -1)) return 0;
    const int t = lua_gettop(L);
    lua_pushlightuserdata(L, &glueFunctionKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        const std::string text = "local t, glue, makeIndex, makeNewIndex = ...\n" + std::string(glueBody);
        if (luaL_loadbuffer(L, text.data(), text.size(), "line") != 0) lua_error(L);
        lua_pushlightuserdata(L, &glueFunctionKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // The globals it uses are those of the moment, as a glue compiled now would see them.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfenv(L, -2);
    lua_pushvalue(L, t);
    lua_createtable(L, 0, static_cast<int>(request->names->size()));
    for (const auto& [name, key] : *request->names) {
        lua_pushlstring(L, name->data(), name->size());
        lua_pushnumber(L, key);
        lua_rawset(L, -3);
    }
    lua_pushcfunction(L, makeGlueIndex);
    lua_pushcfunction(L, makeGlueNewIndex);
    request->reached = true;
    lua_call(L, 4, 0);
    return 0;
}

}  // namespace

bool Script::makeGlue(ScriptVariable* table, std::string path) {
    if (!luaState || (table && !inTree(*this, table))) return false;
    Busy busy;
    const ScriptVariable::List& children = table ? table->children : globals;
    if (table) {
        // A table's glue differs from another's only in its names: the shared part is
        // compiled once rather than for each of the thousands of tables a level brings.
        std::vector<std::pair<const std::string*, double>> names;
        names.reserve(children.size());
        for (const auto& child : children)
            if (isGlued(child->type))
                names.emplace_back(&child->name, static_cast<double>(static_cast<int64_t>(glueKey(child.get()))));
        GlueRequest request{table, &names};
        markSection("syncto");
        const int status = protectedCall(luaState, glueReachedTable, &request);
        if (request.reached) {
            if (status != 0) {
                reportScriptError(luaState);
                lua_pop(luaState, 1);
                return false;
            }
            markSection("syncfrom");
            return true;
        }
        if (status != 0) lua_pop(luaState, 1);
    }
    std::string text;
    text.reserve(1024 + children.size() * 32);
    text += "do\nlocal t = ";
    text += table ? path : std::string("getfenv(0)");
    text += "\nlocal makeIndex, makeNewIndex = ...\nlocal glue = {}\n";
    for (const auto& child : children) {
        if (!isGlued(child->type)) continue;
        text += "glue[" + luaQuoted(child->name) + "] = " + std::to_string(static_cast<int64_t>(glueKey(child.get()))) + "\n";
    }
    text += glueBody;
    text += "end\n";
    return runGlue(luaState, text);
}

void Script::refreshSlot(const ScriptVariable& node) {
    const int32_t slot = node.registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= registry.size() || registry[slot] != &node) return;
    registrySlots[slot].address = node.value.address;
    registrySlots[slot].type = node.type;
}

double Script::glueKey(const ScriptVariable* node) const {
    const int32_t slot = node->registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= registrySlots.size()) return slot;
    return slot + registrySlots[slot].generation * registrySlotSpan;
}

bool Script::removeVariable(ScriptVariable* node) {
    if (!node) return false;
    if (!deferredGlue.empty()) forgetDeferredGlue(node);
    return removeFromList(*this, node->parent ? node->parent->children : globals, node,
                          busy() ? &removedWhileBusy : nullptr);
}

bool Script::removeGlobal(ScriptVariable* node) {
    if (!node) return false;
    if (!deferredGlue.empty()) forgetDeferredGlue(node);
    return removeFromList(*this, globals, node, busy() ? &removedWhileBusy : nullptr);
}

ScriptVariable* Script::renameTable(ScriptVariable* node, std::string newName) {
    if (newName == node->name) {
        ScriptMessages::instance().add("ERROR: attemping to rename a variable to its original name");
        return node;
    }
    Busy busy;
    const std::string to = luaQuoted(newName);
    const std::string from = luaQuoted(node->name);
    if (!runString("local g = getfenv(0) g[" + to + "] = {} g[" + to + "] = g[" + from + "] g[" + from + "] = {}"))
        return nullptr;
    node->name = std::move(newName);
    return node;
}

// The reader runs under protectedPcall. A read allocates (strings of numbers, the __next
// calls), and the collection step that may follow can run a finalizer that raises; the list
// it fills belongs to the caller, so such an error unwinds no C++ object. Nothing in its own
// frame has a destructor.
int Script::readTableProtected(lua_State* L) {
    auto* request = static_cast<ReadRequest*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    request->script->readEntries(*request->list, L);
    return 0;
}

bool Script::readProtected(lua_State* L, int reader, int valueCount, ReadRequest& request) {
    const size_t depth = tablesBeingRead.size();
    // The reader is fetched, not made: nothing can run a collection before the call.
    lua_rawgeti(L, LUA_REGISTRYINDEX, reader);
    lua_insert(L, -1 - valueCount);
    lua_pushlightuserdata(L, &request);
    const bool read = protectedPcall(L, valueCount + 1, 0) == 0;
    tablesBeingRead.resize(depth);
    if (!read) reportRunFailure(L);
    return read;
}

void Script::readTable(ScriptVariable::List& list, lua_State* L) {
    Busy busy;
    ReadRequest request{this, &list};
    lua_pushvalue(L, -1);
    readProtected(L, tableReader, 1, request);
}

void Script::readValue(ScriptVariable& node, lua_State* L) {
    switch (lua_type(L, -1)) {
    case LUA_TNUMBER:
        node.type = ScriptVariable::Number;
        node.value.number = lua_tonumber(L, -1);
        break;
    case LUA_TSTRING:
        node.type = ScriptVariable::String;
        node.stringValue = lua_tostring(L, -1);
        break;
    case LUA_TBOOLEAN:
        node.type = ScriptVariable::Boolean;
        node.value.boolean = lua_toboolean(L, -1) != 0;
        break;
    case LUA_TTABLE:
        node.type = ScriptVariable::Table;
        readEntries(node.children, L);
        break;
    default: node.type = ScriptVariable::None; break;
    }
}

void Script::readEntries(ScriptVariable::List& list, lua_State* L) {
    // A table that is already being read (one that holds itself, or _G through
    // package.loaded) stays empty here instead of recursing without end.
    const void* table = lua_topointer(L, -1);
    for (const void* reading : tablesBeingRead)
        if (reading == table) return;
    if (!lua_checkstack(L, 8)) return;
    tablesBeingRead.push_back(table);
    lua_pushnil(L);
    while (scriptNext(L)) {
        ScriptVariable* child = appendNewNode(list);
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            if (keyType == LUA_TSTRING)
                child->name = lua_tostring(L, -2);
            else
                child->numericKey = clampedInt(lua_tonumber(L, -2));
            if (lua_type(L, -1) == LUA_TFUNCTION)
                child->type = ScriptVariable::Function;
            else
                readValue(*child, L);
        }
        lua_pop(L, 1);
    }
    tablesBeingRead.pop_back();
}

namespace {

struct BuildRequest {
    lua_CFunction build;
    void* data;
    int slot;
};

// Runs under protectedCall, which keeps no results: the built value goes to a registry slot.
int buildIntoSlot(lua_State* L) {
    auto* request = static_cast<BuildRequest*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushlightuserdata(L, request->data);
    request->build(L);
    lua_rawseti(L, LUA_REGISTRYINDEX, request->slot);
    return 0;
}

}  // namespace

bool Script::pushProtected(lua_State* L, lua_CFunction build, void* data) {
    Busy busy;  // the build reads engine objects
    BuildRequest request{build, data, resultSlot};
    if (protectedCall(L, buildIntoSlot, &request) != 0) return reportRunFailure(L);
    // Neither reading nor clearing a registry slot allocates.
    lua_rawgeti(L, LUA_REGISTRYINDEX, resultSlot);
    lua_pushnil(L);
    lua_rawseti(L, LUA_REGISTRYINDEX, resultSlot);
    return true;
}

namespace {

// The requests of the protected engine-side calls below; each runs under protectedCall.
struct GlobalReference {
    std::string_view name;
    int reference;
};

int referenceGlobalProtected(lua_State* L) {
    auto* request = static_cast<GlobalReference*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->name.data(), request->name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    request->reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

struct KeyRemoval {
    int tableRef;
    const char* tableName;  // used when not null
    std::string_view key;
};

int clearKeyProtected(lua_State* L) {
    const auto* request = static_cast<const KeyRemoval*>(lua_touserdata(L, 1));
    if (request->tableName)
        lua_getglobal(L, request->tableName);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, request->tableRef);
    if (!lua_istable(L, -1)) return 0;
    lua_pushlstring(L, request->key.data(), request->key.size());
    lua_pushnil(L);
    lua_rawset(L, -3);
    return 0;
}

int clearGlobalHoldingProtected(lua_State* L) {
    const auto* request = static_cast<const KeyRemoval*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->key.data(), request->key.size());
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, request->tableRef);
    if (!lua_rawequal(L, -1, -2)) return 0;
    lua_pop(L, 2);
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

int collectProtected(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

}  // namespace

// Each keeps its own copy of the name: the text it was given may belong to an object that a
// finalizer run by the push frees.
int Script::referenceGlobal(std::string_view name) {
    Busy busy;
    const std::string copy(name);
    GlobalReference request{copy, LUA_NOREF};
    if (luaState && protectedCall(luaState, referenceGlobalProtected, &request) != 0) reportRunFailure(luaState);
    return request.reference;
}

void Script::clearKey(int tableRef, std::string_view key) {
    if (!luaState || tableRef == LUA_NOREF) return;
    Busy busy;
    const std::string copy(key);
    KeyRemoval request{tableRef, nullptr, copy};
    if (protectedCall(luaState, clearKeyProtected, &request) != 0) reportRunFailure(luaState);
}

void Script::clearKey(const char* tableName, std::string_view key) {
    if (!luaState) return;
    Busy busy;
    const std::string copy(key);
    KeyRemoval request{LUA_NOREF, tableName, copy};
    if (protectedCall(luaState, clearKeyProtected, &request) != 0) reportRunFailure(luaState);
}

void Script::clearGlobalHolding(std::string_view name, int tableRef) {
    if (!luaState || tableRef == LUA_NOREF) return;
    Busy busy;
    const std::string copy(name);
    KeyRemoval request{tableRef, nullptr, copy};
    if (protectedCall(luaState, clearGlobalHoldingProtected, &request) != 0) reportRunFailure(luaState);
}

void Script::collectGarbage() {
    Busy busy;
    if (luaState && protectedCall(luaState, collectProtected, nullptr) != 0) reportRunFailure(luaState);
}

void Script::registerFunction(std::string name, lua_CFunction function) {
    if (!luaState) return;
    lua_pushcfunction(luaState, function);
    lua_setfield(luaState, LUA_GLOBALSINDEX, name.c_str());
}

bool scriptNext(lua_State* L) {
    const int keyIndex = lua_gettop(L);
    if (lua_getmetatable(L, keyIndex - 1)) {
        lua_pushliteral(L, "__next");
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, keyIndex - 1);
            lua_pushvalue(L, keyIndex);
            if (protectedPcall(L, 2, 2) != 0) {
                reportScriptError(L);
                lua_settop(L, keyIndex - 1);
                return false;
            }
            // table, old key, metatable, new key, value -> table, new key, value
            lua_remove(L, keyIndex + 1);
            lua_remove(L, keyIndex);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 2);
                return false;
            }
            return true;
        }
        lua_pop(L, 2);
    }
    // lua_next raises an error for a key the table does not hold (one a __next made up
    // before it went away); that error would unwind through the caller's C++ frames.
    if (!lua_isnil(L, keyIndex)) {
        lua_pushvalue(L, keyIndex);
        lua_rawget(L, keyIndex - 1);
        const bool held = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!held) {
            lua_pop(L, 1);
            return false;
        }
    }
    return lua_next(L, keyIndex - 1) != 0;
}

int cGetFunc(lua_State* L) {
    const lua_Number index = luaL_checknumber(L, 1);
    return pushBoundValue(L, boundSlotAt(index), index);
}

int cSetFunc(lua_State* L) {
    const lua_Number index = luaL_checknumber(L, 1);
    storeBoundValue(L, boundSlotAt(index), index, 2);
    return 0;
}

namespace {

void printText(const char* text) { ScriptMessages::instance().note(text); }

void runDofile(const char* text) { Script::instance().loadFile(Path(text)); }

}  // namespace

// Both raise the standard argument error before any object with a destructor exists.
int scriptPrint(lua_State* L) {
    printText(luaL_checkstring(L, 1));
    return 0;
}

int scriptDofile(lua_State* L) {
    runDofile(luaL_checkstring(L, 1));
    return 0;
}
