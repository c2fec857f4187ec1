#include "script/ScriptInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "script/ScriptArgs.h"
#include "script/ScriptReading.h"

namespace {

// The slot a glue key names while the node it was made for is there, or noSlot.
constexpr size_t noSlot = SIZE_MAX;

inline size_t slotOfKey(const std::vector<Script::RegistrySlot>& slots, lua_Number index) {
    if (!(index > -1.0)) return noSlot;
    const size_t size = slots.size();
    if (index < static_cast<lua_Number>(size)) {  // the first use of a slot
        const size_t slot = static_cast<size_t>(index);
        return slots[slot].generation == 0 ? slot : noSlot;
    }
    if (!(index < registrySlotSpan * (lastGeneration + 1.0))) return noSlot;
    const double generation = std::floor(index / registrySlotSpan);
    const double slotNumber = index - generation * registrySlotSpan;
    if (!(slotNumber < static_cast<lua_Number>(size))) return noSlot;
    const size_t slot = static_cast<size_t>(slotNumber);
    return slots[slot].generation == static_cast<uint32_t>(generation) ? slot : noSlot;
}

// The bound variable a glue key names: its slot, or null for a node that is gone.
inline const Script::RegistrySlot* boundSlotAt(lua_Number index) {
    const std::vector<Script::RegistrySlot>& slots = Script::instance().registrySlots;
    const size_t slot = slotOfKey(slots, index);
    return slot == noSlot ? nullptr : &slots[slot];
}

inline ScriptVariable* registryNodeAt(lua_Number index) {
    const Script& script = Script::instance();
    const size_t slot = slotOfKey(script.registrySlots, index);
    return slot == noSlot || slot >= script.registry.size() ? nullptr : script.registry[slot];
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

// A write to a table's bound "name" leaves the map of its kind naming the object by its old
// name: the table stops identifying the object and its methods look for the new name.
void forgetRenamedIdentity(lua_Number index) {
    const ScriptVariable* node = registryNodeAt(index);
    if (!node || node->name != "name" || !node->parent) return;
    std::vector<Script::Identity>& identities = Script::instance().identities;
    const int32_t slot = node->parent->registryIndex;
    if (slot >= 0 && static_cast<size_t>(slot) < identities.size()) identities[static_cast<size_t>(slot)].object = nullptr;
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
        forgetRenamedIdentity(index);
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
    const std::vector<Script::RegistrySlot>& slots = Script::instance().registrySlots;
    const size_t size = slots.size();
    // Beyond the span a slot number reaches into the generation's digits: the key decides.
    if (size > static_cast<size_t>(registrySlotSpan)) [[unlikely]]
        return boundSlotAt(name.index);
    if (name.slot >= size) return nullptr;
    const Script::RegistrySlot& slot = slots[name.slot];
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

}  // namespace

int makeGlueIndex(lua_State* L) { return makeGlueHandler(L, glueIndex); }

int makeGlueNewIndex(lua_State* L) { return makeGlueHandler(L, glueNewIndex); }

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

const ScriptKey setmetatableKey("setmetatable");

// Whether the name entry of the table at `table` (a listing's first "name") is the one its
// node was built with: no own entry, and the metatable's __index the glue's handler binding
// "name" to the node's own bound "name", chaining no older handler that could run script
// code. The glue set that metatable with the global setmetatable; unless that is the
// engine's own, a script function was handed the metatable and may change it later. Reads
// only: nothing here allocates.
bool nameEntryAsBuilt(lua_State* L, int table, const ScriptVariable& node) {
    const ScriptVariable* bound = nullptr;
    for (const auto& child : node.children)
        if (child->name == "name") bound = child.get();
    if (!bound || bound->type != ScriptVariable::StringRef) return false;
    const Script& script = Script::instance();
    const int32_t slot = bound->registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= script.registrySlots.size() ||
        static_cast<size_t>(slot) >= script.registry.size() || script.registry[slot] != bound)
        return false;
    const int top = lua_gettop(L);
    bool asBuilt = false;
    if (scriptKeys::name.push(L)) {
        lua_rawget(L, table);
        const bool ownEntry = !lua_isnil(L, -1);
        if (!ownEntry && setmetatableKey.push(L)) {
            lua_rawget(L, LUA_GLOBALSINDEX);
            const bool engineSetter = lua_tocfunction(L, -1) == guardedSetmetatable;
            if (engineSetter && lua_getmetatable(L, table) && indexKey.push(L)) {
                lua_rawget(L, -2);
                if (lua_tocfunction(L, -1) == glueIndex && lua_getupvalue(L, -1, 2)) {
                    const bool chainsNothing = lua_isnil(L, -1);
                    lua_pop(L, 1);
                    if (chainsNothing && lua_getupvalue(L, -1, 3)) {
                        const auto* names = static_cast<const GlueNames*>(lua_touserdata(L, -1));
                        asBuilt = names && names->nameEntry &&
                                  boundSlotOf(*names->nameEntry) == &script.registrySlots[slot];
                    }
                }
            }
        }
    }
    lua_settop(L, top);
    return asBuilt;
}

}  // namespace

void noteTableAddress(lua_State* L, int table, const ScriptVariable& node) {
    Script& script = Script::instance();
    const int32_t slot = node.registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= script.identities.size()) return;
    Script::Identity& identity = script.identities[static_cast<size_t>(slot)];
    if (!identity.object) return;
    const void* address = lua_topointer(L, table);
    if (identity.table != address) {
        forgetTableAddress(L, identity);
        lua_pushvalue(L, table);
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        // The identity is read again: the reference's allocation may have run a finalizer.
        Script::Identity& noted = script.identities[static_cast<size_t>(slot)];
        noted.table = address;
        noted.ref = ref;
        script.tableAddresses.insert(address, static_cast<uint32_t>(slot));
    }
    // After the allocation above: the finalizers it ran may have changed the table.
    Script::Identity& noted = script.identities[static_cast<size_t>(slot)];
    noted.trusted = noted.object && script.identitiesTrustworthy && nameEntryAsBuilt(L, table, node);
}

void forgetTableAddress(lua_State* L, Script::Identity& identity) {
    if (!identity.table) return;
    Script::instance().tableAddresses.erase(identity.table);
    if (L && identity.ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, identity.ref);
    identity.table = nullptr;
    identity.ref = LUA_NOREF;
    identity.trusted = false;
}

const Script::Identity* readIdentity(lua_State* L, int table) {
    const Script& script = Script::instance();
    const void* address = lua_topointer(L, table);
    const uint32_t slot = script.tableAddresses.find(address);
    if (slot == TableAddresses::none || slot >= script.identities.size()) return nullptr;
    const Script::Identity& identity = script.identities[slot];
    return identity.object && identity.trusted && identity.table == address ? &identity : nullptr;
}

void distrustTable(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return;
    Script& script = Script::instance();
    const uint32_t slot = script.tableAddresses.find(lua_topointer(L, index));
    if (slot != TableAddresses::none && slot < script.identities.size()) script.identities[slot].trusted = false;
}

void distrustAllTables() {
    Script& script = Script::instance();
    script.identitiesTrustworthy = false;
    for (Script::Identity& identity : script.identities) identity.trusted = false;
}
