#include "script/ScriptInternal.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "script/ScriptContainer.h"
#include "script/ScriptReading.h"

namespace {

const char* const unknownError = "script error, unknown err (NULL)";

// The chunk name of the engine's own script texts: their lines mean nothing to a user.
const char* const engineChunk = "line";

}  // namespace

void findScriptPlace(lua_State* L, int level, char* place, size_t size) {
    place[0] = '\0';
    const Script::RunningRequest& request = Script::instance().runningRequest;
    lua_Debug frame;
    for (; lua_getstack(L, level, &frame); ++level) {
        if (request.place && L == request.thread && frame.i_ci <= request.level) {
            std::snprintf(place, size, "%s", request.place);
            return;
        }
        if (!lua_getinfo(L, "Sl", &frame)) break;
        if (frame.currentline <= 0 || std::strcmp(frame.source, engineChunk) == 0) continue;
        std::snprintf(place, size, "%s:%d", frame.short_src, frame.currentline);
        return;
    }
}

namespace {

// The message handler of the engine's protected calls (Script::errorPlace); the message
// stays as it is.
int notePlace(lua_State* L) {
    char* place = Script::instance().errorPlace;
    findScriptPlace(L, 0, place, sizeof Script::errorPlace);
    return 1;
}

// The thread that runs script code now: L, or the coroutine that a resume running on L has
// started, followed inward. Pushes at most two values and pops them: nothing it does can
// run a collection step.
lua_State* runningThread(const Script& script, lua_State* L) {
    const lua_CFunction coroutineResume = script.coroutineResume;
    const lua_CFunction coroutineWrapper = script.coroutineWrapper;
    for (int depth = 0; depth < LUAI_MAXCCALLS; ++depth) {
        lua_Debug frame;
        if (!lua_getstack(L, 0, &frame) || !lua_checkstack(L, 2) || !lua_getinfo(L, "f", &frame)) return L;
        const lua_CFunction function = lua_tocfunction(L, -1);
        lua_State* inner = nullptr;
        if (function != nullptr && function == coroutineResume && lua_getlocal(L, &frame, 1)) {
            inner = lua_tothread(L, -1);
            lua_pop(L, 1);
        } else if (function != nullptr && function == coroutineWrapper && lua_getupvalue(L, -1, 1)) {
            inner = lua_tothread(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (inner == nullptr || inner == L) return L;
        L = inner;
    }
    return L;
}

// The place of the script line running now: in the coroutine that runs, where an engine
// call made there was made, else in the state's own script; none once the state closes.
std::string currentScriptPlace() {
    const Script& script = Script::instance();
    lua_State* L = script.luaState;
    if (!L) return std::string();
    char place[sizeof Script::errorPlace];
    lua_State* running = runningThread(script, L);
    findScriptPlace(running, 0, place, sizeof place);
    if (place[0] == '\0' && running != L) findScriptPlace(L, 0, place, sizeof place);
    return place;
}

// Notes the coroutine library's functions that run another thread (see runningThread).
void noteCoroutineFunctions(Script& script) {
    lua_State* L = script.luaState;
    lua_getglobal(L, "coroutine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "resume");
    script.coroutineResume = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "wrap");
    if (lua_iscfunction(L, -1) && luaL_loadstring(L, "") == 0 && lua_pcall(L, 1, 1, 0) == 0)
        script.coroutineWrapper = lua_tocfunction(L, -1);
    lua_pop(L, 2);
}

}  // namespace

struct Script::ProtectedRequest {
    lua_CFunction function;
    void* data;
    ProtectedRequest* outer;  // the request armed before this one
    lua_State* thread;
    int level;  // frameLevel of the protected call's caller
};

namespace {

// The request caller of the protected calls. The debug library hands it out (the function of
// its frame, and the light userdata among its locals) to script code that runs in the middle
// of a request: called by such code, with any value, it raises an error. Only the armed
// request, called from the frame that armed it, runs, and only once.
int callRequest(lua_State* L) {
    Script& script = Script::instance();
    Script::ProtectedRequest* request = script.armedRequest;
    if (!request || lua_type(L, 1) != LUA_TLIGHTUSERDATA || lua_touserdata(L, 1) != request || L != request->thread ||
        frameLevel(L) != request->level + 1)
        return luaL_error(L, "the engine's own call was called by a script");
    script.armedRequest = request->outer;
    lua_pushlightuserdata(L, request->data);
    lua_replace(L, 1);
    return request->function(L);
}

}  // namespace

// lua_cpcall with the place of an error noted: `function` runs with `data` as a light
// userdata at index 1 and the `argumentCount` values on top after it; on failure the error
// value is left on the stack.
int protectedCall(lua_State* L, lua_CFunction function, void* data, int argumentCount) {
    Script& script = Script::instance();
    script.errorPlace[0] = '\0';
    const int handler = lua_gettop(L) - argumentCount + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, script.placeNoter);
    lua_rawgeti(L, LUA_REGISTRYINDEX, script.requestCaller);
    Script::ProtectedRequest request{function, data, script.armedRequest, L, frameLevel(L)};
    lua_pushlightuserdata(L, &request);
    lua_insert(L, handler);
    lua_insert(L, handler);
    lua_insert(L, handler);
    script.armedRequest = &request;
    const int status = lua_pcall(L, argumentCount + 1, 0, handler);
    script.armedRequest = request.outer;
    lua_remove(L, handler);
    return status;
}

// lua_pcall of the function below its `argumentCount` arguments, with the place of an
// error noted; the results or the error value are left as lua_pcall leaves them.
int protectedPcall(lua_State* L, int argumentCount, int resultCount) {
    Script& script = Script::instance();
    script.errorPlace[0] = '\0';
    const int handler = lua_gettop(L) - argumentCount;
    lua_rawgeti(L, LUA_REGISTRYINDEX, script.placeNoter);
    lua_insert(L, handler);
    const int status = lua_pcall(L, argumentCount, resultCount, handler);
    lua_remove(L, handler);
    return status;
}

namespace {

// The error value on top of the stack as text; it stays on the stack. A number is written
// as Lua writes it, without converting the value in place: a conversion allocates, and
// the collection step that may follow can run a finalizer that raises.
std::string errorText(lua_State* L) {
    switch (lua_type(L, -1)) {
    case LUA_TSTRING: return std::string(lua_tostring(L, -1));
    case LUA_TNUMBER: {
        char text[32];
        std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, -1));
        return std::string(text);
    }
    default: return std::string(unknownError);
    }
}

}  // namespace

// Start and stop at once: the profiler records when scripts were entered and left.
void markSection(const char* name) {
    profiler.start(name);
    profiler.stop(name, true);
}

// Calls the loaded chunk (or function) below its arguments in protected mode when
// `status` says the load worked. A failure goes to the script messages, leaves the stack
// as it was below the call, and skips "syncfrom".
bool finishRun(lua_State* L, int status, int argumentCount) {
    if (status == 0) status = protectedPcall(L, argumentCount, 0);
    if (status != 0) {
        reportScriptError(L);
        lua_pop(L, 1);
        return false;
    }
    markSection("syncfrom");
    return true;
}

namespace {

// A chunk to load and run: a text (named `name`) or, with `fileName` set, a file.
struct RunRequest {
    const char* data = nullptr;
    size_t size = 0;
    const char* name = nullptr;
    const char* fileName = nullptr;
    bool loaded = false;
};

// Runs under protectedCall, so that neither the load nor the run can raise past the C++
// frames of the caller (a load allocates, and the collection step that may follow can run
// a finalizer that raises).
int loadAndRun(lua_State* L) {
    auto* request = static_cast<RunRequest*>(lua_touserdata(L, 1));
    const int status = request->fileName ? luaL_loadfile(L, request->fileName)
                                         : luaL_loadbuffer(L, request->data, request->size, request->name);
    if (status != 0) lua_error(L);
    request->loaded = true;
    lua_call(L, 0, 0);
    return 0;
}

// Loads and runs the request; on failure the error value is left on the stack.
bool runProtected(lua_State* L, RunRequest& request) {
    markSection("syncto");
    return protectedCall(L, loadAndRun, &request) == 0;
}

}  // namespace

void reportScriptError(lua_State* L) {
    if (isQuietEnd(L)) return;
    ScriptMessages::instance().addScriptError(errorText(L), Script::instance().errorPlace);
}

// Reports the failure of a text run to the script messages, as finishRun does.
bool reportRunFailure(lua_State* L) {
    reportScriptError(L);
    lua_pop(L, 1);
    return false;
}

namespace {

struct CallRequest {
    const std::string* functionName;
    const std::string* argument;
};

// Runs under protectedCall: looks the function up among the globals and calls it with the
// argument.
int callGlobalWithText(lua_State* L) {
    auto* request = static_cast<CallRequest*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->functionName->data(), request->functionName->size());
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushlstring(L, request->argument->data(), request->argument->size());
    lua_call(L, 1, 0);
    return 0;
}

struct NumberCallRequest {
    const std::string* functionName;
    double argument;
};

// Runs under protectedCall: calls the global with the number when it is a function.
int callGlobalWithNumber(lua_State* L) {
    auto* request = static_cast<NumberCallRequest*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->functionName->data(), request->functionName->size());
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
    lua_pushnumber(L, request->argument);
    lua_call(L, 1, 0);
    return 0;
}

struct FieldCallRequest {
    const std::string* table;
    const std::string* key;
    const std::string* function;
};

// Runs under protectedCall: calls _G[table][key][function]() when that entry is not nil;
// indexing a missing table is a script error, as in the text "if t.k.f~=nil then t.k.f() end".
int callNestedField(lua_State* L) {
    auto* request = static_cast<FieldCallRequest*>(lua_touserdata(L, 1));
    lua_pushlstring(L, request->table->data(), request->table->size());
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushlstring(L, request->key->data(), request->key->size());
    lua_gettable(L, -2);
    lua_pushlstring(L, request->function->data(), request->function->size());
    lua_gettable(L, -2);
    if (lua_isnil(L, -1)) return 0;
    lua_call(L, 0, 0);
    return 0;
}

}  // namespace

void reportScriptErrorOnTop(lua_State* L) { reportRunFailure(L); }

namespace {

// Notes the tables that hold the metatables a script can give a finalizer to; before any
// script runs.
void noteFinalizerTables(Script& script) {
    lua_State* L = script.luaState;
    lua_getglobal(L, "newproxy");
    if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1) != nullptr) {
        if (lua_istable(L, -1))
            script.proxyMetatables = luaL_ref(L, LUA_REGISTRYINDEX);
        else
            lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    script.userdataMetatables = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The error value of Script::endFinalizerQuietly, known by its address.
const char quietEnd = 0;

// What closeState tells the finalizers: whether the script's own may run, and how many were
// refused.
bool scriptFinalizersRun = true;
int scriptFinalizersRefused = 0;

// Stands for a metatable's finalizer (its upvalue) once the state closes: lua_close calls
// finalizers with no handler of their own and drops what they raise.
int reportingFinalizer(lua_State* L) {
    if (!scriptFinalizersRun && !lua_iscfunction(L, lua_upvalueindex(1))) {
        ++scriptFinalizersRefused;
        return 0;
    }
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (protectedPcall(L, 1, 0) == 0) return 0;
    if (isQuietEnd(L))
        lua_pop(L, 1);
    else
        reportRunFailure(L);
    return 0;
}

// Wraps the finalizer that the metatable at `metatable` (an absolute index) names, if any,
// in reportingFinalizer.
void wrapFinalizer(lua_State* L, int metatable) {
    lua_pushliteral(L, "__gc");
    lua_rawget(L, metatable);
    if (lua_isnil(L, -1) || lua_tocfunction(L, -1) == reportingFinalizer) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, reportingFinalizer, 1);
    lua_pushliteral(L, "__gc");
    lua_insert(L, -2);
    lua_rawset(L, metatable);
}

// Wraps every finalizer a userdata can have when the state closes, that of what is
// unreachable but not yet collected included: lua_close then runs them all. The collector
// stays stopped, so that no finalizer runs and no weak entry goes while the lists are read.
int wrapFinalizersProtected(lua_State* L) {
    lua_gc(L, LUA_GCSTOP, 0);
    const Script& script = Script::instance();
    for (const int list : {script.proxyMetatables, script.userdataMetatables}) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, list);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                lua_pop(L, 1);
                if (lua_istable(L, -1)) wrapFinalizer(L, lua_gettop(L));
            }
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) wrapFinalizer(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    return 0;
}

int collectProtected(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

}  // namespace

void prepareProtectedRuns(Script& script) {
    lua_State* L = script.luaState;
    lua_pushcfunction(L, notePlace);
    script.placeNoter = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, callRequest);
    script.requestCaller = luaL_ref(L, LUA_REGISTRYINDEX);
    noteCoroutineFunctions(script);
    noteFinalizerTables(script);
    ScriptMessages::instance().setPlaceFinder(currentScriptPlace);
}

void closeState(lua_State* L, bool scriptFinalizers) {
    if (!L) return;
    scriptFinalizersRun = scriptFinalizers;
    if (protectedCall(L, wrapFinalizersProtected, nullptr) != 0) reportRunFailure(L);
    lua_close(L);
    if (scriptFinalizersRefused > 0)
        std::fprintf(stderr, "script error: %d finalizers not run: the process ended before the script closed\n",
                     scriptFinalizersRefused);
}

bool isQuietEnd(lua_State* L) { return lua_touserdata(L, -1) == &quietEnd; }

int Script::endFinalizerQuietly(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&quietEnd));
    return lua_error(L);
}

bool Script::doString(std::string text) {
    lua_State* L = luaState;
    if (!L) {  // closed at exit; late callers from other exit code get nothing
        markSection("syncto");
        return false;
    }
    RunRequest request;
    request.data = text.c_str();
    request.size = std::strlen(text.c_str());
    request.name = "line";
    if (!runProtected(L, request)) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

// Both call with their own copies of the names: a name may belong to an object that a
// finalizer run by the first push frees.
bool Script::callFunction(const std::string& functionName, const std::string& argument) {
    markSection("syncto");
    lua_State* L = luaState;
    if (!L) return false;
    const std::string function = functionName;
    const std::string text = argument;
    CallRequest request{&function, &text};
    if (protectedCall(L, callGlobalWithText, &request) != 0) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

bool Script::callFunctionIfAny(const std::string& functionName, double argument) {
    markSection("syncto");
    lua_State* L = luaState;
    if (!L) return false;
    const std::string function = functionName;
    NumberCallRequest request{&function, argument};
    if (protectedCall(L, callGlobalWithNumber, &request) != 0) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

bool Script::callFieldFunction(const std::string& table, const std::string& key, const std::string& function) {
    markSection("syncto");
    lua_State* L = luaState;
    if (!L) return false;
    const std::string tableName = table, keyName = key, functionName = function;
    FieldCallRequest request{&tableName, &keyName, &functionName};
    if (protectedCall(L, callNestedField, &request) != 0) return reportRunFailure(L);
    markSection("syncfrom");
    return true;
}

bool Script::loadFile(Path path) {
    if (!luaState) return false;
    // A rooted name is shown, and names its chunk, by its part below the working folder.
    if (path.isRooted()) path.kind = 1;
    const std::string relative = path.relative();
    if (!System::get().fileExists(path)) {
        reportError("error, script '" + relative + "' doesn't exist!");
        scriptLog().writeString("error, script file '" + relative + "' not found");
        return false;
    }
    scriptLog().writeString("loading '" + relative + "'");
    const std::string osName = platform::resolveForReading(path.osName());
    std::ifstream in(osName, std::ios::binary);
    char magic[4] = {0, 0, 0, 0};
    in.read(magic, 4);
    lua_State* L = luaState;
    if (isScriptContainer(std::string_view(magic, static_cast<size_t>(in.gcount())))) {
        std::string contents(magic, 4);
        contents.append(std::istreambuf_iterator<char>(in), {});
        const std::optional<std::string_view> chunk = scriptContainerChunk(contents);
        if (!chunk) {
            ScriptMessages::instance().add("READ ERROR");
            reportError("script error:READ ERROR");
            return false;
        }
        RunRequest request;
        request.data = chunk->data();
        request.size = chunk->size();
        request.name = relative.c_str();
        if (!runProtected(L, request)) {
            if (!request.loaded) ScriptMessages::instance().add("READ ERROR");
            reportError("script error:" + errorText(L));
            lua_pop(L, 1);
            return false;
        }
        return true;
    }
    in.close();
    RunRequest request;
    request.fileName = osName.c_str();
    if (!runProtected(L, request)) {
        const std::string text = errorText(L);
        lua_pop(L, 1);
        reportError("script error:" + text);
        ScriptMessages::instance().addScriptError(text, errorPlace);
        return false;
    }
    return true;
}

// Containers are not recognised here: the file goes to the Lua file loader as it is.
bool Script::reloadScript() {
    if (!luaState) return false;
    const std::string text = engineSettings ? engineSettings->scriptPath : std::string();
    const Path path(text);
    if (!System::get().fileExists(path)) {
        ScriptMessages::instance().add("error, script file '" + text + "' not found");
        return false;
    }
    ScriptMessages::instance().note("reloading script '" + text + "'");
    const std::string osName = platform::resolveForReading(path.osName());
    RunRequest request;
    request.fileName = osName.c_str();
    if (!runProtected(luaState, request)) return reportRunFailure(luaState);
    return true;
}

void Script::collectGarbage() {
    Busy busy;
    if (luaState && protectedCall(luaState, collectProtected, nullptr) != 0) reportRunFailure(luaState);
}
