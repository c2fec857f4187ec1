// The library functions through which a script can change a table's own "name" entry or its
// metatable, or get hold of a metatable, each wrapped so that it first tells the identity
// notes (distrustTable) and then runs the library's own function: a method then finds its
// object by the table's name entry, as it always may. debug.setlocal also leaves the levels of
// C functions alone.
#include <cstring>

#include "script/ScriptInternal.h"

namespace {

int guardedRawset(lua_State* L) {
    size_t length = 0;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* key = lua_tolstring(L, 2, &length);
        if (length == 4 && std::memcmp(key, "name", 4) == 0) distrustTable(L, 1);
    }
    return callWrappedFunction(L);
}

// getmetatable, debug.getmetatable and package.seeall (which sets the __index of the
// metatable a table has).
int guardedFirstArgument(lua_State* L) {
    distrustTable(L, 1);
    return callWrappedFunction(L);
}

// A running glue or a method reading a table's glue holds the metatable among its locals.
int guardedGetlocal(lua_State* L) {
    distrustAllTables();
    return callWrappedFunction(L);
}

// debug.setlocal([thread,] level, local, value). The "locals" of a C function's level are the
// slots its C code works on (the engine's own frames among them), and a level that stands for
// a lost tail call reaches the C base of the stack: such a level has no local to set, and the
// answer is the library's for a local that does not exist (nil, nothing set), after its
// checks of the other arguments.
int guardedSetlocal(lua_State* L) {
    distrustAllTables();
    const int arg = lua_type(L, 1) == LUA_TTHREAD ? 1 : 0;
    lua_State* thread = arg ? lua_tothread(L, 1) : L;
    lua_Debug frame;
    if (lua_isnumber(L, arg + 1) && lua_getstack(thread, static_cast<int>(lua_tointeger(L, arg + 1)), &frame) &&
        lua_getinfo(thread, "S", &frame) && (std::strcmp(frame.what, "C") == 0 || std::strcmp(frame.what, "tail") == 0)) {
        luaL_checkany(L, arg + 3);
        luaL_checkint(L, arg + 2);
        lua_pushnil(L);
        return 1;
    }
    return callWrappedFunction(L);
}

// debug.setmetatable, which also notes a metatable given to a userdata
// (Script::userdataMetatables): its finalizer's errors are reported at the state's end.
int guardedDebugSetmetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE && lua_type(L, 1) == LUA_TUSERDATA) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, Script::instance().userdataMetatables);
        lua_pushvalue(L, 2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    distrustTable(L, 1);
    return callWrappedFunction(L);
}

}  // namespace

int guardedSetmetatable(lua_State* L) {
    distrustTable(L, 1);
    return callWrappedFunction(L);
}

int callWrappedFunction(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

void wrapLibraryFunction(lua_State* L, int table, const char* name, lua_CFunction wrapper) {
    const int top = lua_gettop(L);
    lua_getfield(L, table, name);
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return;
    }
    // The library function runs in the wrapper's frame, where upvalues of its own would not
    // be found (none of the standard ones has any): one that cannot be wrapped so leaves no
    // note trusted.
    if (!lua_iscfunction(L, -1) || lua_getupvalue(L, -1, 1)) {
        lua_settop(L, top);
        distrustAllTables();
        return;
    }
    lua_getfenv(L, -1);
    lua_insert(L, -2);
    lua_pushcclosure(L, wrapper, 1);
    lua_insert(L, -2);
    lua_setfenv(L, -2);
    lua_setfield(L, table, name);
}

void installTableGuards(lua_State* L) {
    wrapLibraryFunction(L, LUA_GLOBALSINDEX, "rawset", guardedRawset);
    wrapLibraryFunction(L, LUA_GLOBALSINDEX, "setmetatable", guardedSetmetatable);
    wrapLibraryFunction(L, LUA_GLOBALSINDEX, "getmetatable", guardedFirstArgument);
    for (const char* table : {"package", "debug"}) {
        lua_getglobal(L, table);
        if (lua_istable(L, -1)) {
            const int library = lua_gettop(L);
            if (table[0] == 'p') {
                wrapLibraryFunction(L, library, "seeall", guardedFirstArgument);
            } else {
                wrapLibraryFunction(L, library, "getmetatable", guardedFirstArgument);
                wrapLibraryFunction(L, library, "setmetatable", guardedDebugSetmetatable);
                wrapLibraryFunction(L, library, "getlocal", guardedGetlocal);
                wrapLibraryFunction(L, library, "setlocal", guardedSetlocal);
            }
        }
        lua_pop(L, 1);
    }
}
