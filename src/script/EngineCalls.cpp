#include "script/EngineCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Sanitizers.h"
#include "script/ScriptInternal.h"

// The requests that wait. Asked for by script code that runs in the middle of engine work (a
// finalizer, a debug hook, loadProgress, a level file's create or picking function, a
// metamethod of an engine call's argument), each would free, replace or move what that work
// holds: such a call is kept and made as the outermost engine call returns, or before the next
// frame, as if the script had made it then. A function that frees a Level, an object, a
// material or a texture is bound as a request (EngineFunctionKind::Request): the freeing paths
// check it in the sanitizer build (Script::expectFreeable).

namespace {

using Work = Script::Work;

// Anchors of dropped entries that no running thread could let go of yet.
std::vector<int> pendingReleases;
// The list's length at which an engine call settles it first: coroutines that an error ended
// in an engine call leave entries that no later call of theirs drops.
size_t settleAt = 32;

void release(lua_State* running, int anchor) {
    if (anchor == LUA_NOREF) return;
    if (running)
        luaL_unref(running, LUA_REGISTRYINDEX, anchor);
    else
        pendingReleases.push_back(anchor);
}

// Drops the entries from `position` on.
void truncateWork(size_t position, lua_State* running) {
    std::vector<Work>& work = Script::work;
    while (work.size() > position) {
        release(running, work.back().anchor);
        work.pop_back();
    }
}

// A coroutine's thread stays while an entry names it: settleWork reads its frames.
int anchorThread(lua_State* L) {
    lua_pushthread(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

template <int Own>
lua_CFunction boundFunction(lua_State* L) {
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(Own + 1)));
}

// An entry names its call's frame by its level, the frame's index in its thread's list of calls
// (frameLevel, Lua 5.1's private lua_Debug::i_ci), and engineCallAt hands that index back to
// lua_getinfo, which reads the frame at it directly: neither walks the frames and lost tail calls
// above, as levels counted by lua_getstack would.

// Pushes the entry of the engine call whose frame is L's innermost; gives that frame's index.
inline int enterCall(lua_State* L) {
    const int level = frameLevel(L);
    std::vector<Work>& work = Script::work;
    // This thread's newest entries at this frame or above are calls an error has ended.
    while (!work.empty() && work.back().thread == L && work.back().level >= level) [[unlikely]]
        truncateWork(work.size() - 1, L);
    work.push_back(Work{L, level, L == Script::mainThread ? LUA_NOREF : anchorThread(L)});
    // Coroutines that an error ended in an engine call leave entries no later call of theirs
    // drops.
    if (work.size() >= settleAt) [[unlikely]] {
        Script::instance().settleWork(L);
        settleAt = std::max<size_t>(32, 2 * work.size());
    }
    return level;
}

// As the call returns: its entry goes with those of the calls an error ended inside it; with
// no other work under way, the nodes removed in it are freed and what waits runs, leaving the
// function's results on the stack as they are.
inline void leaveCall(lua_State* L, int level) {
    std::vector<Work>& work = Script::work;
    size_t position = work.size();
    while (position > 0 && !(work[position - 1].thread == L && work[position - 1].level == level)) --position;
    if (position > 0) truncateWork(position - 1, L);
    if (Script::workWaits) [[unlikely]]
        Script::instance().runWaiting(L, level);
}

template <int Own>
int engineCall(lua_State* L) {
    const int level = enterCall(L);
    const int results = boundFunction<Own>(L)(L);
    leaveCall(L, level);
    return results;
}

template <int Own>
int engineRequest(lua_State* L) {
    if (!Script::work.empty()) [[unlikely]] {
        Script& script = Script::instance();
        if (script.workUnderWay(L, frameLevel(L))) {
            script.waitForIdle(L);
            return 0;
        }
    }
    return engineCall<Own>(L);
}

// Whether `function` is that of an engine call's frame.
bool isEngineCall(lua_CFunction function) {
    return function == engineCall<0> || function == engineCall<1> || function == engineCall<2> ||
           function == engineRequest<0> || function == engineRequest<1> || function == engineRequest<2>;
}

// Whether T's frame at index `level` is an engine call's, in constant time (see frameLevel).
// A thread that an error ended, or that waits in a yield, holds no engine call: none yields.
bool engineCallAt(lua_State* T, int level) {
    lua_Debug frame;
    if (lua_status(T) != 0 || !lua_getstack(T, 0, &frame) || frame.i_ci < level) return false;
    frame.i_ci = level;
    if (!lua_checkstack(T, 1) || !lua_getinfo(T, "f", &frame)) return false;
    const bool engine = isEngineCall(lua_tocfunction(T, -1));
    lua_pop(T, 1);
    return engine;
}

// The frames of the self-test: an outer C function calls an inner one, which reads both
// frames back by the outer's index and its own.
struct FrameProbe {
    int outerLevel = -1;
    int innerLevel = -1;
    bool outerReadBack = false;
    bool innerReadBack = false;
};

// Whether T's frame at index `level` is that of `function`.
bool frameIs(lua_State* T, int level, lua_CFunction function) {
    lua_Debug frame;
    if (!lua_getstack(T, 0, &frame)) return false;
    frame.i_ci = level;
    if (!lua_getinfo(T, "f", &frame)) return false;
    const bool is = lua_tocfunction(T, -1) == function;
    lua_pop(T, 1);
    return is;
}

int probeOuter(lua_State* L);

int probeInner(lua_State* L) {
    auto* probe = static_cast<FrameProbe*>(lua_touserdata(L, 1));
    probe->innerLevel = frameLevel(L);
    probe->outerReadBack = frameIs(L, probe->outerLevel, probeOuter);
    probe->innerReadBack = frameIs(L, probe->innerLevel, probeInner);
    return 0;
}

int probeOuter(lua_State* L) {
    auto* probe = static_cast<FrameProbe*>(lua_touserdata(L, 1));
    probe->outerLevel = frameLevel(L);
    lua_pushcfunction(L, probeInner);
    lua_pushlightuserdata(L, probe);
    lua_call(L, 1, 0);
    return 0;
}

struct KeptArguments {
    int count;
    int ref;
};

// Runs under protectedCall with the values after the request: a table of them, referenced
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

// Runs under protectedCall: the request's closure on its kept arguments. No engine work is
// under way, so it runs at once, as an outermost engine call. What it raises goes to the
// script messages with the place of the request.
int callWaiting(lua_State* L) {
    const auto* call = static_cast<const Script::WaitingCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    luaL_checkstack(L, call->argumentCount + 1, "too many arguments kept for a request");
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->arguments);
    for (int i = 1; i <= call->argumentCount; ++i) lua_rawgeti(L, 1, i);
    lua_remove(L, 1);
    lua_call(L, call->argumentCount - 1, 0);
    return 0;
}

}  // namespace

bool frameLevelsReadAsExpected(lua_State* L) {
    FrameProbe probe;
    const int top = lua_gettop(L);
    const bool none = frameLevel(L) == 0;
    lua_pushcfunction(L, probeOuter);
    lua_pushlightuserdata(L, &probe);
    const bool called = lua_pcall(L, 1, 0, 0) == 0;
    lua_settop(L, top);
    return none && called && probe.outerLevel >= 1 && probe.innerLevel == probe.outerLevel + 1 &&
           probe.outerReadBack && probe.innerReadBack;
}

void pushEngineFunction(lua_State* L, lua_CFunction function, int upvalues, EngineFunctionKind kind) {
    if (kind == EngineFunctionKind::Script && upvalues == 0) {
        lua_pushcfunction(L, function);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    const bool request = kind == EngineFunctionKind::Request;
    switch (upvalues) {
    case 0: lua_pushcclosure(L, request ? engineRequest<0> : engineCall<0>, 1); break;
    case 1: lua_pushcclosure(L, request ? engineRequest<1> : engineCall<1>, 2); break;
    default: lua_pushcclosure(L, request ? engineRequest<2> : engineCall<2>, 3); break;
    }
}

Script::Busy::Busy() {
    static unsigned serials = 0;
    serial = static_cast<int>(++serials);
    work.push_back(Work{nullptr, serial, LUA_NOREF});
}

// Its entry goes with those of the calls an error ended inside it. The nodes removed while
// the work was under way are no longer held once no work is.
Script::Busy::~Busy() {
    size_t position = work.size();
    while (position > 0 && !(work[position - 1].thread == nullptr && work[position - 1].level == serial)) --position;
    if (position > 0) truncateWork(position - 1, nullptr);
    if (work.empty()) {
        Script& script = Script::instance();
        script.removedWhileBusy.clear();
        workWaits = !script.waiting.empty() || !pendingReleases.empty();
    }
}

namespace {

// Whether the call of an engine call's entry has ended, but for a newer entry of its thread at
// its frame or below (it began once the older frame was left): its frame is no longer an engine
// call's, or it is the asker's own (a request deciding whether to wait, or a call that has just
// returned, neither with an entry; `ownLevel` -1 for none).
bool callEnded(const Work& entry, lua_State* running, int ownLevel) {
    return (entry.thread == running && ownLevel >= 0 && entry.level >= ownLevel) ||
           !engineCallAt(entry.thread, entry.level);
}

}  // namespace

void Script::forgetCalls() {
    work.clear();
    pendingReleases.clear();
    settleAt = 32;
    mainThread = nullptr;
    workWaits = false;
}

bool Script::workUnderWay(lua_State* running, int ownLevel) {
    // The newest entry whose call has not ended is under way: no newer one is left to have
    // begun after it.
    for (size_t i = work.size(); i-- > 0;)
        if (!work[i].thread || !callEnded(work[i], running, ownLevel)) return true;
    return false;
}

size_t Script::settleWork(lua_State* running, int ownLevel) {
    // Newest first, so that each entry is checked against the newer entries that are kept.
    static std::vector<std::pair<lua_State*, int>> lowestKept;  // per thread, its lowest kept frame
    lowestKept.clear();
    size_t kept = work.size();
    for (size_t i = work.size(); i-- > 0;) {
        const Work& entry = work[i];
        bool ended = false;
        if (entry.thread) {
            auto lowest = std::find_if(lowestKept.begin(), lowestKept.end(),
                                       [&](const auto& t) { return t.first == entry.thread; });
            ended = (lowest != lowestKept.end() && lowest->second <= entry.level) ||
                    callEnded(entry, running, ownLevel);
            if (!ended) {
                if (lowest == lowestKept.end())
                    lowestKept.emplace_back(entry.thread, entry.level);
                else
                    lowest->second = entry.level;
            }
        }
        if (ended)
            release(running, entry.anchor);
        else
            work[--kept] = entry;
    }
    work.erase(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(kept));
    if (running && !pendingReleases.empty()) {
        for (const int anchor : pendingReleases) luaL_unref(running, LUA_REGISTRYINDEX, anchor);
        pendingReleases.clear();
    }
    return work.size();
}

bool Script::mayFree() {
    if (work.empty() || settleWork(nullptr) == 0) return true;
    // No engine call under way (only the engine's own scopes), or nothing below the innermost.
    size_t position = work.size();
    while (position > 0 && !work[position - 1].thread) --position;
    return position <= 1;
}

void Script::waitForIdle(lua_State* L) {
    char place[sizeof errorPlace];
    findScriptPlace(L, 0, place, sizeof place);
    // The engine function's own closure, before its arguments: it runs again as it is.
    lua_Debug frame;
    lua_getstack(L, 0, &frame);
    lua_getinfo(L, "f", &frame);
    lua_insert(L, 1);
    KeptArguments kept{lua_gettop(L), LUA_NOREF};
    if (protectedCall(L, keepArguments, &kept, kept.count) != 0) {
        reportRunFailure(L);
        return;
    }
    waiting.push_back(WaitingCall{kept.ref, kept.count, place});
    workWaits = true;
}

void Script::runWaiting(lua_State* running, int ownLevel) {
    if (runningWaiting) return;
    lua_State* L = running ? running : luaState;
    if (!L) return;
    if (workUnderWay(L, ownLevel)) return;
    settleWork(L, ownLevel);
    removedWhileBusy.clear();
    workWaits = !waiting.empty();
    if (waiting.empty()) return;
    runningWaiting = true;
    // What these calls ask for waits for the next return or frame: a request that asks again
    // as it runs never keeps this loop going.
    // Each leaves the list as it is made: an os.exit() in one leaves the others to the end.
    for (size_t due = waiting.size(); due > 0 && !waiting.empty(); --due) {
        WaitingCall call = std::move(waiting.front());
        waiting.pop_front();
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

void Script::expectFreeable([[maybe_unused]] const char* what) {
#ifdef QZ_ADDRESS_SANITIZER
    if (mayFree()) return;
    std::fprintf(stderr,
                 "engine check failed: %s freed in the middle of engine work that may hold it (a request "
                 "that should wait)\n",
                 what);
    std::abort();
#endif
}
