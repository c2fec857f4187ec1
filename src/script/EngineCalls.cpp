#include "script/EngineCalls.h"

#include <algorithm>
#include <functional>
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

// The first entry, pushed with no other work under way, leaves its frame's level unread: the
// read is most of an engine call's cost. While that call is under way, its frame is the lowest
// engine call's frame on its thread (an engine call below it would have had an entry first),
// and settleWork reads the level there when it must.
constexpr int levelUnread = -1;

int innermostLevel(lua_State* L) {
    lua_Debug frame;
    return lua_getstack(L, 0, &frame) ? frame.i_ci : 0;
}

// Pushes the entry of an engine call that begins inside other work; gives its frame's level.
int enterNested(lua_State* L, int anchor);

// Pushes the entry of the engine call whose frame is L's innermost and whose C frame is
// `cFrame`; gives that frame's level, or levelUnread for the first entry.
inline int enterCall(lua_State* L, const void* cFrame) {
    std::vector<Work>& work = Script::work;
    const int anchor = L == Script::mainThread ? LUA_NOREF : anchorThread(L);
    if (work.empty()) [[likely]] {
        work.push_back(Work{L, levelUnread, anchor, cFrame});
        return levelUnread;
    }
    return enterNested(L, anchor);
}

// As the call returns: its entry goes with those of the calls an error ended inside it; with
// no other work under way, the nodes removed in it are freed and what waits runs, leaving the
// function's results on the stack as they are.
inline void leaveCall(lua_State* L, int level) {
    std::vector<Work>& work = Script::work;
    if (level == levelUnread) [[likely]] {
        // The first entry: everything after it began inside this call.
        if (work.size() == 1 && work[0].anchor == LUA_NOREF)
            work.clear();
        else
            truncateWork(0, L);
        if (Script::workWaits) [[unlikely]]
            Script::instance().runWaiting(L);
        return;
    }
    size_t position = work.size();
    while (position > 0 && !(work[position - 1].thread == L && work[position - 1].level == level)) --position;
    if (position > 0) truncateWork(position - 1, L);
    if (Script::workWaits) [[unlikely]]
        Script::instance().runWaiting(L, level);
}

template <int Own>
int engineCall(lua_State* L) {
    const int level = enterCall(L, __builtin_frame_address(0));
    const int results = boundFunction<Own>(L)(L);
    leaveCall(L, level);
    return results;
}

template <int Own>
int engineRequest(lua_State* L) {
    if (!Script::work.empty()) [[unlikely]] {
        Script& script = Script::instance();
        if (script.settleWork(L, innermostLevel(L)) > 0) {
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

// Whether T's frame at `level` is an engine call's.
bool engineCallAt(lua_State* T, int level) {
    lua_Debug frame;
    if (!lua_getstack(T, 0, &frame) || frame.i_ci < level) return false;
    // Levels count a Lua frame's lost tail calls too: from the least distance up to the frame.
    int distance = frame.i_ci - level;
    for (;;) {
        if (!lua_getstack(T, distance, &frame)) return false;
        if (frame.i_ci == level) break;
        if (frame.i_ci != 0 && frame.i_ci < level) return false;
        distance += frame.i_ci > level ? frame.i_ci - level : 1;
    }
    if (!lua_checkstack(T, 1) || !lua_getinfo(T, "f", &frame)) return false;
    const bool engine = isEngineCall(lua_tocfunction(T, -1));
    lua_pop(T, 1);
    return engine;
}

// Whether T's calls may still be under way: it runs, or waits for a coroutine it resumed (an
// error ended a coroutine; one that yielded or returned holds no engine call).
bool threadHoldsCalls(lua_State* T) { return lua_status(T) == 0; }

// Whether the engine call of `entry` (its level read) is still under way: the frame at its
// level is an engine call's. No other call can hold that frame: a later engine call there
// would have had a newer entry (settleWork drops the older).
bool callUnderWay(const Work& entry) { return threadHoldsCalls(entry.thread) && engineCallAt(entry.thread, entry.level); }

// The level of the lowest engine call's frame on T, -1 with none.
int lowestEngineCall(lua_State* T) {
    if (!threadHoldsCalls(T)) return -1;
    const int top = innermostLevel(T);
    for (int level = 1; level <= top; ++level)
        if (engineCallAt(T, level)) return level;
    return -1;
}

int enterNested(lua_State* L, int anchor) {
    const int level = innermostLevel(L);
    std::vector<Work>& work = Script::work;
    // This thread's entries at this level or above are calls an error has ended.
    while (!work.empty() && work.back().thread == L && work.back().level >= level) truncateWork(work.size() - 1, L);
    work.push_back(Work{L, level, anchor, nullptr});
    if (work.size() >= settleAt || work[0].level == levelUnread) [[unlikely]] {
        Script::instance().settleWork(L);
        settleAt = std::max<size_t>(32, 2 * work.size());
    }
    return level;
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
    work.push_back(Work{nullptr, serial, LUA_NOREF, nullptr});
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

size_t Script::settleWork(lua_State* running, int ownLevel) {
    // The first entry's level, where its call would be: the lowest engine call's frame on its
    // thread, unless that frame is another's (a newer entry's, or the caller's own, which has
    // none as it begins a request or has just returned). A call under way is one this code runs
    // inside, on the one C stack every thread's calls share: one whose C frame is not above
    // this one has ended (the usual case after a caught error), with no look at the frames.
    if (!work.empty() && work[0].thread && work[0].level == levelUnread) {
        Work& first = work[0];
        const bool above = std::less<const void*>()(__builtin_frame_address(0), first.frame);
        const int level = above ? lowestEngineCall(first.thread) : -1;
        bool ended = level < 0 || (first.thread == running && level == ownLevel);
        for (size_t j = 1; j < work.size() && !ended; ++j)
            ended = work[j].thread == first.thread && work[j].level == level;
        if (ended) {
            release(running, first.anchor);
            work.erase(work.begin());
        } else {
            first.level = level;
        }
    }
    // Of two entries of one frame the older has ended: the newer began there after it.
    std::vector<bool> ended(work.size(), false);
    for (size_t i = 0; i < work.size(); ++i) {
        const Work& entry = work[i];
        if (!entry.thread) continue;
        for (size_t j = i + 1; j < work.size() && !ended[i]; ++j)
            ended[i] = work[j].thread == entry.thread && work[j].level == entry.level;
        if (!ended[i]) ended[i] = !callUnderWay(entry);
    }
    size_t kept = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        if (ended[i])
            release(running, work[i].anchor);
        else
            work[kept++] = work[i];
    }
    work.resize(kept);
    if (running && !pendingReleases.empty()) {
        for (const int anchor : pendingReleases) luaL_unref(running, LUA_REGISTRYINDEX, anchor);
        pendingReleases.clear();
    }
    return kept;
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
    if (settleWork(L, ownLevel) > 0) return;
    removedWhileBusy.clear();
    workWaits = !waiting.empty();
    if (waiting.empty()) return;
    runningWaiting = true;
    // What these calls ask for waits for the next return or frame: a request that asks again
    // as it runs never keeps this loop going.
    // Each leaves the list as it is made: an os.exit() in one leaves the others to the end.
    for (size_t due = waiting.size(); due > 0 && !waiting.empty(); --due) {
        WaitingCall call = std::move(waiting.front());
        waiting.erase(waiting.begin());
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
#ifdef QZ_ENGINE_CHECKS
    if (mayFree()) return;
    std::fprintf(stderr,
                 "engine check failed: %s freed in the middle of engine work that may hold it (a request "
                 "that should wait)\n",
                 what);
    std::abort();
#endif
}
