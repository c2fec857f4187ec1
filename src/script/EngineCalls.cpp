#include "script/EngineCalls.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "script/ScriptInternal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ENGINE_CHECKS 1
#endif
#endif

namespace {

// The requests that wait. Asked for by script code that runs in the middle of engine work (a
// finalizer, a debug hook, loadProgress, a level file's create or picking function, a
// metamethod of an engine call's argument), each would free, replace or move what that work
// holds: such a call is kept and made as the outermost engine call returns, or before the next
// frame, as if the script had made it then. A function that frees a Level, an object, a
// material or a texture belongs here: the freeing paths check it in the sanitizer build
// (Script::expectFreeable).
constexpr std::string_view waitingRequests[] = {
    "level.load",       "level.save",        "level.delete",        "level.rename",    "levelManager.new",
    "levelManager.show", "levelManager.delete", "material.delete", "texture.delete",
};

// The functions whose work is to run a script: the code they run is the script's own, as at its
// top level, so they hold no busy scope.
constexpr std::string_view scriptRunners[] = {"dofile", "engine.reloadScript"};

bool named(std::string_view table, std::string_view name, std::string_view entry) {
    if (table.empty()) return entry == name;
    return entry.size() == table.size() + 1 + name.size() && entry.substr(0, table.size()) == table &&
           entry[table.size()] == '.' && entry.substr(table.size() + 1) == name;
}

template <int Own>
lua_CFunction boundFunction(lua_State* L) {
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(Own + 1)));
}

// An error raised by the function unwinds past the leaveCall: the place that catches it puts
// the call state back (see Script::CallState).
template <int Own>
int engineCall(lua_State* L) {
    const Script::CallState outer = Script::enterCall();
    const int results = boundFunction<Own>(L)(L);
    Script::leaveCall(outer);
    return results;
}

int engineRequest(lua_State* L) {
    const lua_CFunction function = boundFunction<0>(L);
    if (Script::calls.busyDepth > 0) {
        Script::instance().waitForIdle(L, function);
        return 0;
    }
    const Script::CallState outer = Script::enterCall();
    const int results = function(L);
    Script::leaveCall(outer);
    return results;
}

struct KeptArguments {
    int count;
    int ref;
};

// Runs under protectedCall with the arguments after the request: a table of them, referenced
// from the registry.
int keepArguments(lua_State* L) {
    auto* kept = static_cast<KeptArguments*>(lua_touserdata(L, 1));
    lua_createtable(L, kept->count, 0);
    for (int i = 1; i <= kept->count; ++i) {
        lua_pushvalue(L, i + 1);
        lua_rawseti(L, -2, i);
    }
    kept->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// Runs under protectedCall: the request's function on its kept arguments, as an outermost
// engine call. What it raises goes to the script messages with the place of the request.
int callWaiting(lua_State* L) {
    const auto* call = static_cast<const Script::WaitingCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->arguments);
    const int arguments = lua_gettop(L);
    for (int i = 1; i <= call->argumentCount; ++i) lua_rawgeti(L, arguments, i);
    lua_remove(L, arguments);
    const Script::CallState outer = Script::enterCall();
    call->function(L);
    Script::leaveCall(outer);
    return 0;
}

}  // namespace

EngineFunctionKind engineFunctionKind(std::string_view table, std::string_view name) {
    for (std::string_view entry : waitingRequests)
        if (named(table, name, entry)) return EngineFunctionKind::Request;
    for (std::string_view entry : scriptRunners)
        if (named(table, name, entry)) return EngineFunctionKind::Script;
    return EngineFunctionKind::Work;
}

void pushEngineFunction(lua_State* L, lua_CFunction function, int upvalues, EngineFunctionKind kind) {
    if (kind == EngineFunctionKind::Script && upvalues == 0) {
        lua_pushcfunction(L, function);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    if (kind == EngineFunctionKind::Request && upvalues == 0) {
        lua_pushcclosure(L, engineRequest, 1);
        return;
    }
    switch (upvalues) {
    case 0: lua_pushcclosure(L, engineCall<0>, 1); break;
    case 1: lua_pushcclosure(L, engineCall<1>, 2); break;
    default: lua_pushcclosure(L, engineCall<2>, 3); break;
    }
}

Script::Busy::Busy() { ++calls.busyDepth; }

// The nodes removed while the work was under way are no longer held once the outermost work
// has ended.
Script::Busy::~Busy() {
    if (--calls.busyDepth == 0) {
        Script& script = Script::instance();
        script.removedWhileBusy.clear();
        workWaits = !script.waiting.empty();
    }
}

void Script::waitForIdle(lua_State* L, lua_CFunction function) {
    char place[sizeof errorPlace];
    findScriptPlace(L, 0, place, sizeof place);
    KeptArguments kept{lua_gettop(L), LUA_NOREF};
    if (protectedCall(L, keepArguments, &kept, kept.count) != 0) {
        reportRunFailure(L);
        return;
    }
    waiting.push_back(WaitingCall{function, kept.ref, kept.count, place});
    workWaits = true;
}

void Script::runWaiting() {
    if (calls.busyDepth > 0 || runningWaiting) return;
    removedWhileBusy.clear();
    workWaits = !waiting.empty();
    lua_State* L = luaState;
    if (waiting.empty() || !L) return;
    runningWaiting = true;
    // What these calls ask for waits for the next return or frame: a request that asks again
    // as it runs never keeps this loop going.
    std::vector<WaitingCall> due;
    due.swap(waiting);
    for (WaitingCall& call : due) {
        const RunningRequest outer = runningRequest;
        runningRequest = RunningRequest{call.place.c_str(), L, frameLevel(L) + 1};
        if (protectedCall(L, callWaiting, &call) != 0) reportRunFailure(L);
        runningRequest = outer;
        luaL_unref(L, LUA_REGISTRYINDEX, call.arguments);
    }
    runningWaiting = false;
    removedWhileBusy.clear();
    workWaits = !waiting.empty();
}

void Script::expectFreeable([[maybe_unused]] const char* what) const {
#ifdef QZ_ENGINE_CHECKS
    if (mayFree()) return;
    std::fprintf(stderr,
                 "engine check failed: %s freed in the middle of engine work that may hold it (a request "
                 "that should wait)\n",
                 what);
    std::abort();
#endif
}
