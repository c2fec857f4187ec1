#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

// Results of native script functions, pushed last (after any binding-tree change,
// which empties the stack). The function returns how many values it pushed.
//
// Any push that allocates can run a collection step whose finalizer raises a Lua error,
// which leaves the native function without running C++ destructors. The plain pushes
// below (tables, fields) may raise: call them only when the frame holds no object with
// a destructor (compute the result in an inner scope, then push). Pushes of texts run in
// protected mode instead, as a text usually comes from an object of the frame.
void newTable(lua_State* L);
void pushFloat(lua_State* L, float value);
void pushInt(lua_State* L, int value);
void pushDouble(lua_State* L, double value);
void pushBoolean(lua_State* L, bool value);
// table[key] = value for the table, key and value on top; pops key and value.
void setTableEntry(lua_State* L);
// With a table on top: table[key] = value.
void setNumberField(lua_State* L, const char* key, float value);
void setFunctionField(lua_State* L, const char* key, lua_CFunction function);

struct NumberField {
    const char* key;
    float value;
};
// A new table of those fields ({x = ..., y = ...}).
void pushNumberTable(lua_State* L, std::initializer_list<NumberField> fields);

// The protected pushes: each works on its own copy of the text (a finalizer may free or
// change the original), and when a finalizer raises, reports the error to the script
// messages, pushes nothing and returns false.
// The text up to its first zero character.
bool pushString(lua_State* L, std::string_view text);
// A new table of the texts (each up to its first zero character) at firstIndex,
// firstIndex + 1, ...; the list is the caller's own (no finalizer can reach it).
bool pushStringList(lua_State* L, const std::vector<std::string>& texts, int firstIndex);
