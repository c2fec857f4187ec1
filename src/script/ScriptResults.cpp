/*
 * Leaves results for Lua on the stack in two ways. The plain pushes call the Lua API directly on
 * the caller's stack. The text pushes give Script::pushProtected a builder and a pointer into
 * their own frame; the value the builder leaves on top reaches the caller through a registry slot.
 */
#include "script/ScriptResults.h"

#include <cstring>

#include "script/EngineCalls.h"
#include "script/Script.h"

void newTable(lua_State* L) { lua_newtable(L); }

void pushFloat(lua_State* L, float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }

void pushInt(lua_State* L, int value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }

void pushDouble(lua_State* L, double value) { lua_pushnumber(L, value); }

void pushBoolean(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }

// With key and value pushed, the table is at -3; the raw set bypasses any __newindex.
void setTableEntry(lua_State* L) { lua_rawset(L, -3); }

void setNumberField(lua_State* L, const char* key, float value) {
    lua_pushstring(L, key);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_rawset(L, -3);
}

void setFunctionField(lua_State* L, const char* key, lua_CFunction function) {
    lua_pushstring(L, key);
    pushEngineFunction(L, function);
    lua_rawset(L, -3);
}

void pushNumberTable(lua_State* L, std::initializer_list<NumberField> fields) {
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const NumberField& field : fields) setNumberField(L, field.key, field.value);
}

namespace {

// The bytes a, b, 0, c are pushed as "ab".
void pushUpToZero(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), std::strlen(text.c_str())); }

// The builders run under Script::pushProtected with the caller's data as argument 1.
int buildString(lua_State* L) {
    pushUpToZero(L, *static_cast<const std::string*>(lua_touserdata(L, 1)));
    return 1;
}

struct StringList {
    const std::vector<std::string>* texts;
    int firstIndex;
};

int buildStringList(lua_State* L) {
    const auto* list = static_cast<const StringList*>(lua_touserdata(L, 1));
    lua_createtable(L, 0, 0);
    int index = list->firstIndex;
    for (const std::string& text : *list->texts) {
        pushUpToZero(L, text);
        // With firstIndex 1, three texts get the keys 1, 2 and 3.
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

}  // namespace

bool pushString(lua_State* L, std::string_view text) {
    // A string_view may lack the terminating zero that strlen needs; the copy has one.
    std::string copy(text);
    return Script::instance().pushProtected(L, buildString, &copy);
}

bool pushStringList(lua_State* L, const std::vector<std::string>& texts, int firstIndex) {
    // May live in this frame, since the builder has finished when pushProtected returns.
    StringList list{&texts, firstIndex};
    return Script::instance().pushProtected(L, buildStringList, &list);
}
