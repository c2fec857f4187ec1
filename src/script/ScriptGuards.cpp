// The library functions through which a script can change a table's own "name" entry or its
// metatable, or get hold of a metatable, as the standard libraries have them (the same
// checks, so the same messages), each first telling the identity notes (distrustTable): a
// method then finds its object by the table's name entry, as it always may.
#include <cstring>

#include "script/ScriptInternal.h"

namespace {

int guardedRawset(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    size_t length = 0;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* key = lua_tolstring(L, 2, &length);
        if (length == 4 && std::memcmp(key, "name", 4) == 0) distrustTable(L, 1);
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int guardedGetmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    distrustTable(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1;
}

int guardedDebugGetmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    distrustTable(L, 1);
    if (!lua_getmetatable(L, 1)) lua_pushnil(L);
    return 1;
}

// package.seeall sets the __index of the metatable a table has.
int guardedSeeall(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    distrustTable(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, 1);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    return 0;
}

// The thread and the frame that the debug functions taking a level name, as the debug
// library reads them: `arg` is 1 when a thread comes first, else 0.
lua_State* levelArguments(lua_State* L, int& arg, lua_Debug& frame) {
    arg = lua_isthread(L, 1) ? 1 : 0;
    lua_State* L1 = arg ? lua_tothread(L, 1) : L;
    if (!lua_getstack(L1, luaL_checkint(L, arg + 1), &frame)) luaL_argerror(L, arg + 1, "level out of range");
    return L1;
}

// A running glue or a method reading a table's glue holds the metatable among its locals.
int guardedGetlocal(lua_State* L) {
    distrustAllTables();
    int arg;
    lua_Debug frame;
    lua_State* L1 = levelArguments(L, arg, frame);
    const char* name = lua_getlocal(L1, &frame, luaL_checkint(L, arg + 2));
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    lua_xmove(L1, L, 1);
    lua_pushstring(L, name);
    lua_pushvalue(L, -2);
    return 2;
}

int guardedSetlocal(lua_State* L) {
    distrustAllTables();
    int arg;
    lua_Debug frame;
    lua_State* L1 = levelArguments(L, arg, frame);
    luaL_checkany(L, arg + 3);
    lua_settop(L, arg + 3);
    lua_xmove(L, L1, 1);
    lua_pushstring(L, lua_setlocal(L1, &frame, luaL_checkint(L, arg + 2)));
    return 1;
}

void replace(lua_State* L, const char* table, const char* name, lua_CFunction function) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

}  // namespace

int guardedSetmetatable(lua_State* L) {
    const int type = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
    distrustTable(L, 1);
    if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

void installTableGuards(lua_State* L) {
    lua_pushcfunction(L, guardedRawset);
    lua_setglobal(L, "rawset");
    lua_pushcfunction(L, guardedSetmetatable);
    lua_setglobal(L, "setmetatable");
    lua_pushcfunction(L, guardedGetmetatable);
    lua_setglobal(L, "getmetatable");
    replace(L, "package", "seeall", guardedSeeall);
    replace(L, "debug", "getmetatable", guardedDebugGetmetatable);
    replace(L, "debug", "getlocal", guardedGetlocal);
    replace(L, "debug", "setlocal", guardedSetlocal);
}
