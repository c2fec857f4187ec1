// The library functions through which a script can change a table's own "name" entry or its
// metatable, or get hold of a metatable, each wrapped so that it first tells the identity
// notes (distrustTable) and then runs the library's own function: a method then finds its
// object by the table's name entry, as it always may.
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
int guardedLocals(lua_State* L) {
    distrustAllTables();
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
                wrapLibraryFunction(L, library, "getlocal", guardedLocals);
                wrapLibraryFunction(L, library, "setlocal", guardedLocals);
            }
        }
        lua_pop(L, 1);
    }
}
