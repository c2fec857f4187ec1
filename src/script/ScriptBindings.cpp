#include "script/ScriptInternal.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/ScriptMessages.h"
#include "script/EngineCalls.h"
#include "script/LuaHelpers.h"

namespace {

// Runs a glue text like Script::doString, with the handler makers as its arguments. The
// load runs protected; fetching the makers allocates nothing, so no finalizer can raise
// while the caller's text is held.
bool runGlue(const Script& script, const std::string& text) {
    lua_State* L = script.luaState;
    markSection("syncto");
    int status = luaL_loadbuffer(L, text.data(), text.size(), "line");
    if (status == 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, script.glueIndexMaker);
        lua_rawgeti(L, LUA_REGISTRYINDEX, script.glueNewIndexMaker);
    }
    return finishRun(L, status, 2);
}

// Pushes the Lua table of `table` (with its ancestors below it). False, with whatever was
// pushed left on the stack, when a node on the way is unbound, not a table or an element,
// or its Lua value is not a table.
bool pushTableChain(lua_State* L, const ScriptVariable* table) {
    if (table->parent && !pushTableChain(L, table->parent)) return false;
    if (table->type == ScriptVariable::Table)
        lua_pushlstring(L, table->name.data(), table->name.size());
    else if (table->type == ScriptVariable::Element)
        lua_pushnumber(L, table->numericKey);
    else
        return false;
    if (table->unbound) return false;
    if (table->parent) {
        if (!lua_istable(L, -2)) return false;
        lua_gettable(L, -2);
    } else {
        lua_gettable(L, LUA_GLOBALSINDEX);
    }
    return true;
}

struct StoreRequest {
    ScriptVariable* node;
    bool stored;
};

// Runs under protectedCall: the stores below go through the parent table's glue, which may
// run script code that raises an error.
int storeNode(lua_State* L) {
    auto* request = static_cast<StoreRequest*>(lua_touserdata(L, 1));
    ScriptVariable* node = request->node;
    request->stored = false;
    if (node->type == ScriptVariable::Element && !node->parent) return 0;
    if (node->parent) {
        if (!pushTableChain(L, node->parent) || !lua_istable(L, -1)) return 0;
        // A table with no bound variables gets no glue: its first entry notes it.
        noteTableAddress(L, lua_gettop(L), *node->parent);
    }
    if (node->type == ScriptVariable::Element)
        lua_pushnumber(L, node->numericKey);
    else
        lua_pushlstring(L, node->name.data(), node->name.size());
    switch (node->type) {
    case ScriptVariable::Table:
    case ScriptVariable::Element: lua_newtable(L); break;
    case ScriptVariable::Integer: lua_pushnumber(L, node->value.integer); break;
    case ScriptVariable::Unsigned: lua_pushnumber(L, node->value.uinteger); break;
    case ScriptVariable::Boolean: lua_pushboolean(L, node->value.boolean ? 1 : 0); break;
    case ScriptVariable::String:
        lua_pushlstring(L, node->stringValue.data(), node->stringValue.size());
        break;
    case ScriptVariable::Function:
        pushEngineFunction(L, node->value.function, 0, node->functionKind);
        break;
    default: return 0;
    }
    lua_settable(L, node->parent ? -3 : LUA_GLOBALSINDEX);
    if (node->type == ScriptVariable::Table || node->type == ScriptVariable::Element) node->unbound = false;
    request->stored = true;
    return 0;
}

// The Lua expression that names a table node, every key written as an escaped literal.
std::string tablePath(const ScriptVariable* table) {
    std::string key = table->type == ScriptVariable::Element ? std::to_string(table->numericKey)
                                                             : luaQuoted(table->name);
    if (!table->parent) return "getfenv(0)[" + key + "]";
    return tablePath(table->parent) + "[" + key + "]";
}

bool isGlued(ScriptVariable::Type type) {
    return type != ScriptVariable::Table && type != ScriptVariable::Element && type != ScriptVariable::Function;
}

// Empties the slots of a node and its subtree. A slot's generation moves on at once, so
// glue that still names the node finds nothing, and the slot can be used again.
void releaseRegistry(Script& script, ScriptVariable* node) {
    std::vector<ScriptVariable*>& registry = script.registry;
    const int32_t slot = node->registryIndex;
    if (slot >= 0 && static_cast<size_t>(slot) < registry.size() && registry[slot] == node) {
        registry[slot] = nullptr;
        Script::RegistrySlot& entry = script.registrySlots[slot];
        entry.address = nullptr;
        entry.type = ScriptVariable::None;
        if (static_cast<size_t>(slot) < script.identities.size()) {
            forgetTableAddress(script.luaState, script.identities[slot]);
            script.identities[slot] = Script::Identity{};
        }
        if (entry.generation < lastGeneration) {
            ++entry.generation;
            script.freeRegistrySlots.push_back(static_cast<size_t>(slot));
        }
    }
    for (auto& child : node->children) releaseRegistry(script, child.get());
}

// Takes a node out of its list and empties its slots. With `kept` (engine work under way)
// the node moves there instead of being freed: the work may still hold it.
bool removeFromList(Script& script, ScriptVariable::List& list, ScriptVariable* node, ScriptVariable::List* kept) {
    ScriptVariable::List::Owned taken = list.take(node);
    if (!taken) return false;
    releaseRegistry(script, node);
    if (kept) {
        kept->push_back(std::move(taken));
        Script::workWaits = true;
    }
    return true;
}

// Whether the node and every table above it are still in the tree: a removed node has left
// the registry. Nothing is stored or glued through a removed table, whose path may name a
// newer table of the same name.
bool inTree(const Script& script, const ScriptVariable* node) {
    for (const ScriptVariable* n = node; n; n = n->parent) {
        const int32_t slot = n->registryIndex;
        if (slot < 0 || static_cast<size_t>(slot) >= script.registry.size() || script.registry[slot] != n)
            return false;
    }
    return true;
}

}  // namespace

ScriptVariable* Script::addTable(std::string name) {
    for (auto& node : globals)
        if (node->name == name) return node.get();
    auto node = std::make_unique<ScriptVariable>();
    node->type = ScriptVariable::Table;
    node->name = std::move(name);
    ScriptVariable* added = node.get();
    globals.push_back(std::move(node));
    bind(added);
    return added;
}

ScriptVariable* Script::addFloat(std::string name, float* address) {
    auto node = std::make_unique<ScriptVariable>();
    node->type = ScriptVariable::FloatRef;
    node->name = std::move(name);
    node->value.floatRef = address;
    ScriptVariable* added = node.get();
    globals.push_back(std::move(node));
    bind(added);
    return added;
}

bool Script::bind(ScriptVariable* node) {
    Busy busy;
    if (!freeRegistrySlots.empty()) {
        const size_t slot = freeRegistrySlots.back();
        freeRegistrySlots.pop_back();
        registry[slot] = node;
        node->registryIndex = static_cast<int32_t>(slot);
    } else {
        registry.push_back(node);
        registrySlots.emplace_back();
        node->registryIndex = static_cast<int32_t>(registry.size() - 1);
    }
    refreshSlot(*node);
    lua_State* L = luaState;
    if (!L) return false;
    if (node->parent && !inTree(*this, node->parent)) return false;
    bool made = true;
    switch (node->type) {
    case ScriptVariable::Table:
    case ScriptVariable::Element:
    case ScriptVariable::Integer:
    case ScriptVariable::Unsigned:
    case ScriptVariable::Boolean:
    case ScriptVariable::String:
    case ScriptVariable::Function: {
        StoreRequest request{node, false};
        if (protectedCall(L, storeNode, &request) != 0) {
            reportScriptError(L);
            request.stored = false;
        }
        made = request.stored;
        break;
    }
    case ScriptVariable::DoubleRef:
    case ScriptVariable::FloatRef:
    case ScriptVariable::BoolRef:
    case ScriptVariable::IntRef:
    case ScriptVariable::UnsignedRef:
    case ScriptVariable::StringRef:
        if (glueDeferral > 0) {
            if (!node->parent)
                deferredGlobalGlue = true;
            else if (deferredGlueAt.try_emplace(node->parent, deferredGlue.size()).second)
                deferredGlue.push_back(node->parent);
            break;
        }
        made = node->parent ? makeGlue(node->parent, tablePath(node->parent)) : makeGlue(nullptr, std::string());
        break;
    default: break;
    }
    lua_settop(L, 0);
    return made;
}

Script::GlueBatch::GlueBatch() { ++Script::instance().glueDeferral; }

Script::GlueBatch::~GlueBatch() {
    Script& script = Script::instance();
    if (--script.glueDeferral > 0) return;
    Busy busy;
    // One table at a time from the list itself: a table that a finalizer removes while an
    // earlier one is glued is forgotten there (forgetDeferredGlue) and gets none, and a
    // batch that a finalizer ends meanwhile goes on where this one is.
    while (script.gluedSoFar < script.deferredGlue.size()) {
        ScriptVariable* table = script.deferredGlue[script.gluedSoFar++];
        if (table) script.makeGlue(table, tablePath(table));
    }
    script.deferredGlue.clear();
    script.deferredGlueAt.clear();
    script.gluedSoFar = 0;
    if (script.deferredGlobalGlue) script.makeGlue(nullptr, std::string());
    script.deferredGlobalGlue = false;
    if (script.luaState) lua_settop(script.luaState, 0);
}

// A table removed while its glue waits gets none, nor any table below it. Its entry is
// cleared, not erased: the batch's end may be walking the list. The walk goes down the removed
// subtree, as the release of its slots does, not through every table waiting.
void Script::forgetDeferredGlue(const ScriptVariable* node) {
    if (const auto listed = deferredGlueAt.find(node); listed != deferredGlueAt.end()) {
        deferredGlue[listed->second] = nullptr;
        deferredGlueAt.erase(listed);
    }
    for (const auto& child : node->children) forgetDeferredGlue(child.get());
}

// Each glue chains the table's previous metatable. Its __index and __newindex are native
// closures (every script access to a bound name passes through them, so they must cost
// little more than a C call); __next lists the own entries first, then the bound names.
// Constants are glue names and own entries at once: they are listed once, with the own
// entries, and never cut the own listing short.
namespace {

// The part of every glue that does not depend on the table: run with the table, its glue
// names and the two closure makers.
constexpr std::string_view glueBody = R"lua(
local old = getmetatable(t)
local oldIndex, oldNewIndex
if old ~= nil then oldIndex = old.__index oldNewIndex = old.__newindex end
local rawnext, rawget = rawnext or next, rawget
local mt = {}
mt.__index = makeIndex(glue, oldIndex)
mt.__newindex = makeNewIndex(glue, oldNewIndex)
mt.__next = function(t, i)
  local x
  if i ~= nil and glue[i] ~= nil and rawget(t, i) == nil then
    x = rawnext(glue, i)
  else
    local k, v = rawnext(t, i)
    if k ~= nil then return k, v end
    x = rawnext(glue)
  end
  while x ~= nil and rawget(t, x) ~= nil do x = rawnext(glue, x) end
  return x, t[x]
end
setmetatable(t, mt)
)lua";

// Where the compiled glue function is kept in the registry.
char glueFunctionKey;

struct GlueRequest {
    const ScriptVariable* table;
    const std::vector<std::pair<const std::string*, double>>* names;
    bool reached = false;
};

// Runs under protectedCall: glues a table reached through its parents with the glue function
// compiled once per state. A table the chain does not reach is left for the text form,
// whose error names the path.
int glueReachedTable(lua_State* L) {
    auto* request = static_cast<GlueRequest*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (!pushTableChain(L, request->table) || !lua_istable(L, -1)) return 0;
    const int t = lua_gettop(L);
    lua_pushlightuserdata(L, &glueFunctionKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        const std::string text = "local t, glue, makeIndex, makeNewIndex = ...\n" + std::string(glueBody);
        if (luaL_loadbuffer(L, text.data(), text.size(), "line") != 0) lua_error(L);
        lua_pushlightuserdata(L, &glueFunctionKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // The globals it uses are those of the moment, as a glue compiled now would see them.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfenv(L, -2);
    lua_pushvalue(L, t);
    lua_createtable(L, 0, static_cast<int>(request->names->size()));
    for (const auto& [name, key] : *request->names) {
        lua_pushlstring(L, name->data(), name->size());
        lua_pushnumber(L, key);
        lua_rawset(L, -3);
    }
    lua_pushcfunction(L, makeGlueIndex);
    lua_pushcfunction(L, makeGlueNewIndex);
    request->reached = true;
    lua_call(L, 4, 0);
    noteTableAddress(L, t, *request->table);
    return 0;
}

}  // namespace

bool Script::makeGlue(ScriptVariable* table, std::string path) {
    if (!luaState || (table && !inTree(*this, table))) return false;
    Busy busy;
    const ScriptVariable::List& children = table ? table->children : globals;
    if (table) {
        // A table's glue differs from another's only in its names: the shared part is
        // compiled once rather than for each of the thousands of tables a level brings.
        std::vector<std::pair<const std::string*, double>> names;
        names.reserve(children.size());
        for (const auto& child : children)
            if (isGlued(child->type))
                names.emplace_back(&child->name, static_cast<double>(static_cast<int64_t>(glueKey(child.get()))));
        GlueRequest request{table, &names};
        markSection("syncto");
        const int status = protectedCall(luaState, glueReachedTable, &request);
        if (request.reached) {
            if (status != 0) {
                reportScriptError(luaState);
                lua_pop(luaState, 1);
                return false;
            }
            markSection("syncfrom");
            return true;
        }
        if (status != 0) lua_pop(luaState, 1);
    }
    std::string text;
    text.reserve(1024 + children.size() * 32);
    text += "do\nlocal t = ";
    text += table ? path : std::string("getfenv(0)");
    text += "\nlocal makeIndex, makeNewIndex = ...\nlocal glue = {}\n";
    for (const auto& child : children) {
        if (!isGlued(child->type)) continue;
        text += "glue[" + luaQuoted(child->name) + "] = " + std::to_string(static_cast<int64_t>(glueKey(child.get()))) + "\n";
    }
    text += glueBody;
    text += "end\n";
    return runGlue(*this, text);
}

void Script::refreshSlot(const ScriptVariable& node) {
    const int32_t slot = node.registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= registry.size() || registry[slot] != &node) return;
    registrySlots[slot].address = node.value.address;
    registrySlots[slot].type = node.type;
}

double Script::glueKey(const ScriptVariable* node) const {
    const int32_t slot = node->registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= registrySlots.size()) return slot;
    return slot + registrySlots[slot].generation * registrySlotSpan;
}

void Script::identify(const ScriptVariable* table, const void* kind, void* object, const void* owner) {
    if (!table || table->name.empty()) return;
    const int32_t slot = table->registryIndex;
    if (slot < 0 || static_cast<size_t>(slot) >= registry.size() || registry[slot] != table) return;
    if (identities.size() <= static_cast<size_t>(slot)) identities.resize(static_cast<size_t>(slot) + 1);
    Identity& identity = identities[slot];
    identity.object = object;
    identity.kind = kind;
    identity.owner = owner;
}

bool Script::removeVariable(ScriptVariable* node) {
    if (!node) return false;
    if (!deferredGlueAt.empty()) forgetDeferredGlue(node);
    return removeFromList(*this, node->parent ? node->parent->children : globals, node,
                          busy() ? &removedWhileBusy : nullptr);
}

bool Script::removeGlobal(ScriptVariable* node) {
    if (!node) return false;
    if (!deferredGlueAt.empty()) forgetDeferredGlue(node);
    return removeFromList(*this, globals, node, busy() ? &removedWhileBusy : nullptr);
}

namespace {

struct GlobalRename {
    std::string_view from;
    std::string_view to;
};

// Runs under protectedCall: _G[to] = _G[from], then _G[from] = {}.
int renameGlobalProtected(lua_State* L) {
    const auto* request = static_cast<const GlobalRename*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->to.data(), request->to.size());
    lua_pushlstring(L, request->from.data(), request->from.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_rawset(L, LUA_GLOBALSINDEX);
    lua_pushlstring(L, request->from.data(), request->from.size());
    lua_newtable(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

}  // namespace

ScriptVariable* Script::renameTable(ScriptVariable* node, std::string newName) {
    if (newName == node->name) {
        ScriptMessages::instance().add("ERROR: attemping to rename a variable to its original name");
        return node;
    }
    Busy busy;
    // Through the Lua API, raw: a script that replaced getfenv, or gave the globals a
    // metatable, left the table under its old name, and the next Level took it for its own.
    GlobalRename request{node->name, newName};
    if (!luaState || protectedCall(luaState, renameGlobalProtected, &request) != 0) {
        if (luaState) reportRunFailure(luaState);
        return nullptr;
    }
    node->name = std::move(newName);
    return node;
}

namespace {

// The requests of the protected engine-side calls below; each runs under protectedCall.
struct GlobalReference {
    std::string_view name;
    int reference;
};

int referenceGlobalProtected(lua_State* L) {
    auto* request = static_cast<GlobalReference*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->name.data(), request->name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    request->reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

struct KeyRemoval {
    int tableRef;
    const char* tableName;  // used when not null
    std::string_view key;
};

int clearKeyProtected(lua_State* L) {
    const auto* request = static_cast<const KeyRemoval*>(lua_touserdata(L, 1));
    if (request->tableName)
        lua_getglobal(L, request->tableName);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, request->tableRef);
    if (!lua_istable(L, -1)) return 0;
    lua_pushlstring(L, request->key.data(), request->key.size());
    lua_pushnil(L);
    lua_rawset(L, -3);
    return 0;
}

int clearGlobalHoldingProtected(lua_State* L) {
    const auto* request = static_cast<const KeyRemoval*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->key.data(), request->key.size());
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, request->tableRef);
    if (!lua_rawequal(L, -1, -2)) return 0;
    lua_pop(L, 2);
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

}  // namespace

// Each keeps its own copy of the name: the text it was given may belong to an object that a
// finalizer run by the push frees.
int Script::referenceGlobal(std::string_view name) {
    Busy busy;
    const std::string copy(name);
    GlobalReference request{copy, LUA_NOREF};
    if (luaState && protectedCall(luaState, referenceGlobalProtected, &request) != 0) reportRunFailure(luaState);
    return request.reference;
}

void Script::clearKey(int tableRef, std::string_view key) {
    if (!luaState || tableRef == LUA_NOREF) return;
    Busy busy;
    const std::string copy(key);
    KeyRemoval request{tableRef, nullptr, copy};
    if (protectedCall(luaState, clearKeyProtected, &request) != 0) reportRunFailure(luaState);
}

void Script::clearKey(const char* tableName, std::string_view key) {
    if (!luaState) return;
    Busy busy;
    const std::string copy(key);
    KeyRemoval request{LUA_NOREF, tableName, copy};
    if (protectedCall(luaState, clearKeyProtected, &request) != 0) reportRunFailure(luaState);
}

void Script::clearGlobalHolding(std::string_view name, int tableRef) {
    if (!luaState || tableRef == LUA_NOREF) return;
    Busy busy;
    const std::string copy(name);
    KeyRemoval request{tableRef, nullptr, copy};
    if (protectedCall(luaState, clearGlobalHoldingProtected, &request) != 0) reportRunFailure(luaState);
}
