#pragma once

#include <string>

#include <lua.hpp>

// Results of native script functions, pushed last (after any binding-tree change,
// which empties the stack). The function returns how many values it pushed.
void newTable(lua_State* L);
void pushFloat(lua_State* L, float value);
void pushInt(lua_State* L, int value);
void pushDouble(lua_State* L, double value);
void pushString(lua_State* L, std::string text);  // up to the first zero character
void pushBoolean(lua_State* L, bool value);
// Pushes the key and a new empty table, for setTableEntry.
void pushKeyAndTable(lua_State* L, std::string key);
// table[key] = value for the table, key and value on top; pops key and value.
void setTableEntry(lua_State* L);
// With a table on top: table[key] = value.
void setNumberField(lua_State* L, std::string key, float value);
void setFunctionField(lua_State* L, std::string key, lua_CFunction function);
void setIndexString(lua_State* L, int index, std::string text);
