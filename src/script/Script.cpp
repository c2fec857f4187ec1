#include "script/Script.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "platform/FileReplacement.h"
#include "platform/Terminal.h"
#include "script/EngineCalls.h"
#include "script/LuaHelpers.h"
#include "script/ScriptInternal.h"
#include "script/ScriptResults.h"

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace {

// An error outside any protected call: said on the standard error, as the stock state does,
// before the runtime ends the program.
int panicMessage(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    platform::writeToTerminal(std::string("PANIC: unprotected error in call to Lua API (") + (message ? message : "") +
                              ")\n");
    return 0;
}

int doNothing(lua_State*) { return 0; }

// The whole file anew beside the old one, moved over it once on the disk
// (platform::FileReplacement), so that a full disk never leaves an emptied or cut save; the
// failure as fileSerialize says it, empty when written.
std::string writeSerialized(const char* file, std::string_view text) {
    const std::string cause = platform::replaceFileContents(Path(file).osName(), text);
    return cause.empty() ? cause : "fileSerialize error: could not write '" + std::string(file) + "': " + cause;
}

// fileSerialize's writer (file, text): true, or false and the failure.
int writeSerializedFile(lua_State* L) {
    std::size_t size = 0;
    const char* file = lua_tostring(L, 1);
    const char* text = lua_tolstring(L, 2, &size);
    if (!file || !text) {
        pushBoolean(L, false);
        return 1;
    }
    const std::string failure = writeSerialized(file, std::string_view(text, size));
    pushBoolean(L, failure.empty());
    if (failure.empty()) return 1;
    return pushString(L, failure) ? 2 : 1;
}

// The one Script, once made: the run's end closes its state only when there is one.
Script* made = nullptr;

}  // namespace

Script::Script() {
    // Built first, so that it outlives the Lua state: finalizers print while it closes.
    ScriptMessages::instance();
    made = this;
}

namespace {

// The rounds of waiting requests made at the end: a request whose work asks again each time
// never holds the end up.
constexpr int endRounds = 100;
bool runEnding = false;

}  // namespace

bool Script::ending() { return runEnding; }

void Script::closeAtEnd(lua_State* running) {
    if (made == nullptr || made->luaState == nullptr || runEnding) return;
    runEnding = true;
    // The run has ended: the engine work that was under way (an os.exit() made in its middle)
    // never goes on. What waits is made now, in order, as outermost calls; so are the
    // finalizers that run after.
    work.clear();
    made->runningWaiting = false;
    lua_State* thread = running ? running : made->luaState;
    for (int round = 0; !made->waiting.empty(); ++round) {
        if (round == endRounds) {
            std::fprintf(stderr, "script error: %zu requests not made: they asked again at every round of the end\n",
                         made->waiting.size());
            break;
        }
        made->runWaiting(thread);
    }
    // The messages outlive the runtime: from now on they name no script place.
    ScriptMessages::instance().setPlaceFinder(nullptr);
    work.clear();
    // The finalizers that run while the state closes still reach the bound variables and
    // the message list; a call back into the runtime finds no state and does nothing.
    lua_State* L = made->luaState;
    made->luaState = nullptr;
    closeState(L, true);
    // The finalizers' engine calls named threads of the state, gone now.
    forgetCalls();
    made->runningRequest = RunningRequest{};
}

Script::~Script() {
    // Still open here, the process ends by a way that skipped the run's end (a library's
    // exit, a panic): engine statics and thread-locals may be gone already, and the script's
    // finalizers, which could reach them, are refused.
    if (luaState != nullptr) {
        ScriptMessages::instance().setPlaceFinder(nullptr);
        lua_State* L = luaState;
        luaState = nullptr;
        closeState(L, false);
        forgetCalls();
    }
    made = nullptr;
    registry.clear();
    globals.clear();
    removedWhileBusy.clear();
    waiting.clear();
}

void Script::init() {
    scriptLog().write("Script::init");
    luaState = lua_newstate(ScriptHeap::allocate, &heap);
    mainThread = luaState;
    lua_atpanic(luaState, panicMessage);
    if (!frameLevelsReadAsExpected(luaState)) {
        // The engine could not tell a call under way from one an error ended.
        const char* const problem =
            "script error: the Lua library does not number its frames as Lua 5.1 does (lua_Debug::i_ci); "
            "the engine needs Lua 5.1 itself";
        scriptLog().write(problem);
        std::fprintf(stderr, "%s\n", problem);
        std::exit(1);
    }
    luaL_openlibs(luaState);
    // Before the first protected call.
    prepareProtectedRuns(*this);
    installTableGuards(luaState);
    preloadSocket(luaState);
    registerFunction("print", scriptPrint);
    registerFunction("track", doNothing);
    registerFunction("trackEval", doNothing);
    registerFunction("dofile", scriptDofile, EngineFunctionKind::Script);
    registerFunction("cSetFunc", cSetFunc);
    registerFunction("cGetFunc", cGetFunc);
    // Made once, so that fetching them allocates nothing.
    lua_pushboolean(luaState, 0);
    resultSlot = luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushcfunction(luaState, makeGlueIndex);
    glueIndexMaker = luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushcfunction(luaState, makeGlueNewIndex);
    glueNewIndexMaker = luaL_ref(luaState, LUA_REGISTRYINDEX);
    // fileSerialize's writer, which its helper text takes for its own and removes from the
    // globals.
    registerFunction("fileSerializeWriter", writeSerializedFile);
    for (const std::string& text : luaHelperTexts()) doString(text);
    // next and pairs are native: every step of every listing passes through next. The
    // helpers above keep the standard next as rawnext first.
    lua_pushliteral(luaState, "__next");
    lua_pushcclosure(luaState, nextHonouringMetatable, 1);
    lua_setglobal(luaState, "next");
    // Library plumbing, not engine work.
    lua_pushcfunction(luaState, pairsHonouringMetatable);
    lua_setglobal(luaState, "pairs");
    scriptLog().write("Script::init done");
}

bool Script::preloadSocket(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_socket_core);
    lua_setfield(L, -2, "socket.core");
    lua_pushcfunction(L, luaopen_mime_core);
    lua_setfield(L, -2, "mime.core");
    lua_pop(L, 2);
    // Relative templates resolve against the working directory; the installed
    // modules' own folder is kept on the path after them.
    doString("package.path = package.path .. ';./socket/?.lua;?.lua;./socket/?.lua'");
    doString("package.path = package.path .. ';../tools/socket/?.lua;../../tools/socket/?.lua;?.lua;./socket/?.lua'");
    doString("package.path = package.path .. ';/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua'");
    doString("socket=require('socket')");
    doString("http=require('socket.http')");
    doString("ftp=require('socket.ftp')");
    return true;
}

void Script::registerFunction(std::string name, lua_CFunction function, EngineFunctionKind kind) {
    if (!luaState) return;
    pushEngineFunction(luaState, function, 0, kind);
    lua_setfield(luaState, LUA_GLOBALSINDEX, name.c_str());
}

namespace {

void printText(const char* text) { ScriptMessages::instance().note(text); }

void runDofile(const char* text) { Script::instance().loadFile(Path(text)); }

}  // namespace

// Both raise the standard argument error before any object with a destructor exists.
int scriptPrint(lua_State* L) {
    printText(luaL_checkstring(L, 1));
    return 0;
}

int scriptDofile(lua_State* L) {
    runDofile(luaL_checkstring(L, 1));
    return 0;
}
