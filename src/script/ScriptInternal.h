#pragma once

#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "core/Logger.h"
#include "script/Script.h"

// The busy state and the places of the script's messages read Lua 5.1's private
// lua_Debug::i_ci (frameLevel below): the build takes Lua 5.1 itself. LuaJIT says it is 5.1,
// but keeps that field otherwise; it is known by its own macros.
#if !defined(LUA_VERSION_NUM) || LUA_VERSION_NUM != 501
#error "the engine needs Lua 5.1: its busy state reads lua_Debug::i_ci as Lua 5.1 keeps it"
#endif
#if defined(LUAJIT_VERSION) || defined(LUA_JITLIBNAME)
#error "the engine needs Lua 5.1 itself, not LuaJIT: its busy state reads lua_Debug::i_ci as Lua 5.1 keeps it"
#endif
static_assert(sizeof(LUA_VERSION) == sizeof("Lua 5.1") && LUA_VERSION[4] == '5' && LUA_VERSION[6] == '1',
              "the engine needs Lua 5.1");

// What the files of the Script share among themselves: its protected runs (ScriptRuns.cpp),
// the glue's handlers (ScriptGlue.cpp), the binding tree (ScriptBindings.cpp) and the reading
// and pushing of values (ScriptValues.cpp).

inline Logger& scriptLog() { return Logs::channel(LogChannel::Script); }

// Glue keys: slot + generation * 2^24 (exact in a double for every generation kept).
constexpr double registrySlotSpan = 16777216.0;
constexpr uint32_t lastGeneration = (1u << 29) - 1;

// Notes the table at `table` as the Lua table of `node`, when the node identifies an object
// (Script::identify), for readIdentity; the table is kept alive until forgetTableAddress.
void noteTableAddress(lua_State* L, int table, const ScriptVariable& node);
// Drops a noted table of an identity (L: null once the state is gone).
void forgetTableAddress(lua_State* L, Script::Identity& identity);
// The value at `index` may have changed its name entry or handed out its metatable: when it
// is a noted table, its methods find their object by name from now on.
void distrustTable(lua_State* L, int index);
// For every noted table, now and later.
void distrustAllTables();

// The library functions that can change a table's name entry or metatable, or hand the
// metatable out (ScriptGuards.cpp): setmetatable is the one a trusted glue was set with.
int guardedSetmetatable(lua_State* L);
// Puts them in place of the standard ones; with the state, before any script runs.
void installTableGuards(lua_State* L);
// Replaces the library function table[name] by a closure of `wrapper` that keeps it as its
// upvalue; the wrapper ends with callWrappedFunction. Nothing when there is no such function.
void wrapLibraryFunction(lua_State* L, int table, const char* name, lua_CFunction wrapper);
// Runs the wrapped library function on the wrapper's arguments in the wrapper's own frame and
// gives what it gives: its checks and messages name the script's call and line, as they do
// when a script calls the library function itself.
int callWrappedFunction(lua_State* L);

// Protected runs.
// Makes the message handler and the request caller of the protected calls, notes what the
// messages' places and the finalizer wrapping need; with the state, before any protected call.
void prepareProtectedRuns(Script& script);
// Wraps every finalizer so that what it raises is reported, and closes the state (when there
// is one). Without `scriptFinalizers` the finalizers that are script functions do not run
// (the libraries' own still do), and the terminal says how many were refused.
void closeState(lua_State* L, bool scriptFinalizers);
int protectedCall(lua_State* L, lua_CFunction function, void* data, int argumentCount = 0);
// The level of the innermost frame of L's stack (0 with none): its index in the thread's list of
// calls, counted from the stack's base, so that a frame called from this one has the level after
// it. It is Lua 5.1's lua_Debug::i_ci, a field its header marks private, on which the busy state
// (EngineCalls.cpp) and the place of a waiting request's messages (findScriptPlace) lean: level 0
// of lua_getstack gives it without a walk, and lua_getinfo reads the frame at a given index.
inline int frameLevel(lua_State* L) {
    lua_Debug frame;
    return lua_getstack(L, 0, &frame) ? frame.i_ci : 0;
}
// Whether the Lua library numbers its frames as frameLevel and engineCallAt (EngineCalls.cpp)
// read them: one index more for each call, and lua_getinfo reading the frame at an index set.
// Asked once, as the state is made: a library that does not would have the busy state take
// ended calls for calls under way, and the start stops.
bool frameLevelsReadAsExpected(lua_State* L);
int protectedPcall(lua_State* L, int argumentCount, int resultCount);
// "<source>:<line>" of the innermost frame of script code on L's stack from `level` up (or,
// below a request that waited, the line that asked for it), into `place`; empty when there is
// none. Reads only: safe in an error handler and in any engine call.
void findScriptPlace(lua_State* L, int level, char* place, size_t size);
// Sends the error value on top of the stack to the script messages with its place (not the
// quiet end of an os.exit() made while the run ends).
void reportScriptError(lua_State* L);
bool reportRunFailure(lua_State* L);
// Whether the error value on top is Script::endFinalizerQuietly's: an os.exit() made while the
// run ends, which ends only the code that made it, without a report.
bool isQuietEnd(lua_State* L);
void markSection(const char* name);
bool finishRun(lua_State* L, int status, int argumentCount);

// The glue's handler makers, makeIndex and makeNewIndex of every glue text.
int makeGlueIndex(lua_State* L);
int makeGlueNewIndex(lua_State* L);

// Reading values: the global next and pairs, which follow a metatable's __next.
int nextHonouringMetatable(lua_State* L);
int pairsHonouringMetatable(lua_State* L);
