#include "script/ScriptResults.h"

void newTable(lua_State* L) { lua_newtable(L); }

void pushFloat(lua_State* L, float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }

void pushInt(lua_State* L, int value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }

void pushDouble(lua_State* L, double value) { lua_pushnumber(L, value); }

void pushString(lua_State* L, std::string text) { lua_pushstring(L, text.c_str()); }

void pushBoolean(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }

void pushKeyAndTable(lua_State* L, std::string key) {
    lua_pushstring(L, key.c_str());
    lua_newtable(L);
}

void setTableEntry(lua_State* L) { lua_rawset(L, -3); }

void setNumberField(lua_State* L, std::string key, float value) {
    lua_pushstring(L, key.c_str());
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_rawset(L, -3);
}

void setFunctionField(lua_State* L, std::string key, lua_CFunction function) {
    lua_pushstring(L, key.c_str());
    lua_pushcfunction(L, function);
    lua_rawset(L, -3);
}

void setIndexString(lua_State* L, int index, std::string text) {
    lua_pushstring(L, text.c_str());
    lua_rawseti(L, -2, index);
}
