#pragma once

#include <cstddef>

#include <lua.hpp>

#include "script/Script.h"

class ScriptKey;

// What a table's binding glue gives for a key, for the readers of script tables
// (ScriptArgs): found without calling the glue, so without running script code.
struct GlueRead {
    enum Kind { NoMetatable, Glue, OtherMetatable };
    Kind kind = NoMetatable;
    bool listsItself = false;  // OtherMetatable: it has a __next, so a listing runs script code
    bool named = false;        // Glue: the glue binds the key
    const Script::RegistrySlot* slot = nullptr;  // Glue, named: the bound variable; null once it is gone
};

// For the table at absolute index `table` and a key's interned text (null: only the kind);
// the stack is left as it was.
GlueRead readGlue(lua_State* L, int table, const char* internedKey);

// How a table's metatable gives its "name" entry when the table holds none itself: not at
// all, through a binding's glue (`slot` set: the bound variable, null once it is gone), or
// through a listing of the script's own (__next). The stack is left as it was.
enum class NameBinding { None, Bound, ListsItself };
NameBinding readGlueName(lua_State* L, int table, const Script::RegistrySlot*& slot);

// For a glued table: `visit` for each text name its glue binds that the table does not hold
// itself, with the bound variable (null once it is gone), in the names table's order; the stack
// is left as it was between calls.
void forEachGlueName(lua_State* L, int table,
                     void (*visit)(void* context, const char* name, const Script::RegistrySlot* slot),
                     void* context);

// The identity of the value at `table` when it is the Lua table of a node that identifies an
// object (Script::identify) and still does; null otherwise.
const Script::Identity* readIdentity(lua_State* L, int table);

// Reports the error value on top of L to the script messages, as a failed run's, and pops it.
void reportScriptErrorOnTop(lua_State* L);
