#include "script/ScriptInternal.h"

#include "core/Numbers.h"

// What the protected reader of tables fills.
struct Script::ReadRequest {
    Script* script;
    ScriptVariable::List* list;
};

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

// The reader runs under protectedCall. A read allocates (strings of numbers, the __next
// calls), and the collection step that may follow can run a finalizer that raises; the list
// it fills belongs to the caller, so such an error unwinds no C++ object. Nothing in its own
// frame has a destructor.
int Script::readTableProtected(lua_State* L) {
    auto* request = static_cast<ReadRequest*>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    request->script->readEntries(*request->list, L);
    return 0;
}

bool Script::readProtected(lua_State* L, int valueCount, ReadRequest& request) {
    const size_t depth = tablesBeingRead.size();
    const bool read = protectedCall(L, readTableProtected, &request, valueCount) == 0;
    tablesBeingRead.resize(depth);
    if (!read) reportRunFailure(L);
    return read;
}

void Script::readTable(ScriptVariable::List& list, lua_State* L) {
    Busy busy;
    ReadRequest request{this, &list};
    lua_pushvalue(L, -1);
    readProtected(L, 1, request);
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
