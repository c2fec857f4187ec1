#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "core/Path.h"
#include "script/ScriptHeap.h"
#include "script/ScriptResults.h"
#include "script/ScriptVariable.h"
#include "script/TableAddresses.h"

// Owner of the one Lua state, of the binding tree and of all that the runtime keeps of the
// state.
class Script {
public:
    // The state is made and filled once the object is there, so that the code that fills it
    // may ask for the object.
    static Script& instance() {
        static Script script;
        if (!script.started) [[unlikely]] {
            script.started = true;
            script.init();
        }
        return script;
    }

    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script();

    // Runs the finalizers of what the script still holds and closes the state, once; nothing
    // when no state was made. The run's end calls it before any static or thread-local of the
    // engine goes, so that a finalizer may call any engine function. From then on a call back
    // into the runtime finds no state and does nothing.
    // First the requests that wait are made, in order, on `running` (the thread that ended
    // the run, null for the state's own): the work under way when the run ended never goes on.
    static void closeAtEnd(lua_State* running = nullptr);
    // Whether the run is ending (closeAtEnd under way): os.exit() then ends only the request
    // or finalizer that called it.
    static bool ending();
    // Raised by an engine function that a finalizer calls while closeAtEnd runs them: that
    // finalizer ends there, without a report, and the others still run.
    static int endFinalizerQuietly(lua_State* L);

    // The state's memory; it outlives the state, which closeAtEnd (or the destructor) closes.
    ScriptHeap heap;
    lua_State* luaState = nullptr;
    ScriptVariable::List globals;          // top-level tables and global variables
    bool syncEnabled = true;
    std::vector<ScriptVariable*> registry;  // every bound node; position = registry index
    // Per registry slot: how often a node has left it (the glue key of a bound node carries
    // the generation of its slot, see glueKey), and the type and address of the bound
    // variable in it, which a script's access reads here instead of in the node.
    struct RegistrySlot {
        void* address = nullptr;
        ScriptVariable::Type type = ScriptVariable::None;
        uint32_t generation = 0;
    };
    std::vector<RegistrySlot> registrySlots;
    std::vector<size_t> freeRegistrySlots;  // slots whose node has gone, for reuse
    // Per registry slot of a table node built for an engine object: the object, a tag of its
    // type and its owner (the Level it belongs to), and the node's Lua table once its glue is
    // made or an entry is stored in it, kept alive by a registry reference so that its address
    // names it alone. A method finds its object here by its table's address instead of by the
    // table's name entry while that entry is `trusted` to be the one the table was built with:
    // no own entry, and the object's bound name read through the glue the engine made. The
    // trust is checked whenever the engine glues the table, and lost when a script could have
    // changed the entry unseen (see distrustTable); the object is forgotten when a script
    // writes the bound "name", all of it when the node leaves its slot.
    struct Identity {
        void* object = nullptr;
        const void* kind = nullptr;
        const void* owner = nullptr;
        const void* table = nullptr;
        int ref = LUA_NOREF;
        bool trusted = false;
    };
    std::vector<Identity> identities;
    // The noted tables by address, to their slots: a method call's look-up.
    TableAddresses tableAddresses;
    // False once a script has used a debug function that reads or writes the locals of a
    // running function, where a metatable being made may sit: no identity is trusted again.
    bool identitiesTrustworthy = true;
    // Notes what the table node was built for; an object without a name gets no identity
    // (a method then reports the missing name as before).
    void identify(const ScriptVariable* table, const void* kind, void* object, const void* owner);
    // Takes a bound node's type and address into its slot again, after a rebind.
    void refreshSlot(const ScriptVariable& node);

    bool preloadSocket(lua_State* L);

    // Run a text as the chunk "line"; errors go to the script messages.
    bool doString(std::string text);
    // Run a script file (source, precompiled chunk or container).
    bool loadFile(Path path);
    bool reloadScript();
    // Call the global function `functionName` with one string argument, in protected
    // mode, reporting errors like doString. The name only selects the function.
    bool callFunction(const std::string& functionName, const std::string& argument);
    // Calls the global `functionName`, read as a script's code reads it (its globals'
    // metamethods included), with one number, when it is a function, in protected mode,
    // reporting errors like doString; any other value is left alone.
    bool callFunctionIfAny(const std::string& functionName, double argument);
    // Calls table[key][function]() with no arguments when that entry is not nil, in
    // protected mode, reporting errors like doString. The names are only looked up, never
    // run as script text.
    bool callFieldFunction(const std::string& table, const std::string& key, const std::string& function);
    void enableSync() { syncEnabled = true; }
    void disableSync() { syncEnabled = false; }

    // While one exists, bound variables get the glue of their table once, when the last
    // batch ends, instead of at every add: a table of many fields is glued once.
    class GlueBatch {
    public:
        GlueBatch();
        ~GlueBatch();
        GlueBatch(const GlueBatch&) = delete;
        GlueBatch& operator=(const GlueBatch&) = delete;
    };

    // Engine work under way that runs script code in its middle: an engine function a script
    // called (every one runs inside such a scope, see EngineCalls.cpp), a binding whose Lua
    // calls may run finalizers, a level load with its loadProgress and create calls. While one
    // exists, the requests that wait (deletes, renames, Level switches, loads and saves) asked
    // by that script code wait, and binding nodes it removes leave the tree and the registry at
    // once but stay allocated until the outermost work has ended: nothing the work holds is
    // freed under it.
    class Busy {
    public:
        Busy();
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        int serial;  // names its entry in Script::work
    };

    // The engine work under way, innermost last: each engine function's call, known by the
    // thread and the index (lua_Debug::i_ci, see EngineCalls.cpp) of its own frame, and each
    // Busy scope of the engine's C++ code (no thread). A Lua error unwinds engine calls without
    // a word to them, and any of Lua's catchers may stop it (pcall, a resume, load's reader, an
    // error in a finalizer...): whether a call is still under way is read off its frame where
    // that matters (settleWork), never off who caught the error. A Busy scope ends with its C++
    // frame, which no Lua error crosses.
    struct Work {
        lua_State* thread = nullptr;  // null for a Busy scope
        int level = 0;                // the frame's index; a Busy scope: its serial
        int anchor = LUA_NOREF;       // a registry reference that keeps a coroutine's thread
    };
    static std::vector<Work> work;
    static lua_State* mainThread;
    // Once the state has closed: no call is under way, no thread is known, nothing waits to be
    // let go of in it.
    static void forgetCalls();
    // Whether engine work is under way. `running`, the thread that runs now (null when
    // unknown), and `ownLevel` name a frame of an engine call that has no entry (a request
    // deciding whether to wait, a call that has just returned), -1 for none.
    bool workUnderWay(lua_State* running, int ownLevel = -1);
    // Drops the entries whose call has ended, and gives how many are under way. `running` lets
    // go of what kept the dropped entries' threads; without it they are let go later.
    size_t settleWork(lua_State* running, int ownLevel = -1);
    // Whether any engine work is under way; entries of ended calls may count, so for keeping
    // what may be held, not for deciding what runs.
    bool busy() const { return !work.empty(); }
    // Something waits for runWaiting: a request, or binding nodes removed while busy.
    static bool workWaits;
    // Whether a Level, an object, a material or a texture may be freed now: no engine call is
    // under way, or the innermost began with no other work under way (it started the freeing).
    bool mayFree();
    // Stops the sanitizer build where `what` is about to be freed under engine work that may
    // hold it: a request that should have waited (see EngineCalls.cpp).
    void expectFreeable(const char* what);

    // A request asked for while engine work is under way: the engine function and its
    // arguments (a registry reference to a table of them), kept to be called as the outermost
    // call returns or before the next frame, and the script line that asked for it.
    struct WaitingCall {
        int arguments = LUA_NOREF;  // a table: the engine function's closure, then its arguments
        int argumentCount = 0;      // values in that table, the closure included
        std::string place;
    };
    // Keeps the call of the engine function running on L, with the arguments on L's stack, for
    // runWaiting.
    void waitForIdle(lua_State* L);
    // When no engine work is under way: makes the calls that waited, in the order they were
    // asked for, each as an outermost engine call whose messages name the line that asked for
    // it, and frees the nodes removed while busy. What those calls ask for in turn waits for
    // the next return of an outermost call or the next frame. Called between frames and as
    // outermost engine calls return, on the thread that runs then (`running`; null: the
    // state's own, between frames).
    void runWaiting(lua_State* running = nullptr, int ownLevel = -1);
    size_t waitingCount() const { return waiting.size(); }
    // The request whose call runWaiting is making: its messages name `place` as long as no
    // script code runs above the frame at `level` of `thread`.
    struct RunningRequest {
        const char* place = nullptr;
        lua_State* thread = nullptr;
        int level = -1;
    };
    RunningRequest runningRequest;

    // Binding tree.
    ScriptVariable* addTable(std::string name);
    ScriptVariable* addFloat(std::string name, float* address);
    bool bind(ScriptVariable* node);
    // The number a table's glue keeps for a bound node: its slot plus the slot's
    // generation times 2^24, so that a table kept by a script after its node went away
    // never reaches a later node that reuses the slot.
    double glueKey(const ScriptVariable* node) const;
    // `path` is a Lua expression naming the table; null `table` means the globals.
    bool makeGlue(ScriptVariable* table, std::string path);
    bool removeVariable(ScriptVariable* node);
    bool removeGlobal(ScriptVariable* node);
    ScriptVariable* renameTable(ScriptVariable* node, std::string newName);

    // Appends one child per entry of the table on top; the table stays there. A Lua error
    // during the read goes to the script messages and ends it.
    void readTable(ScriptVariable::List& list, lua_State* L);
    void registerFunction(std::string name, lua_CFunction function,
                          EngineFunctionKind kind = EngineFunctionKind::Work);
    // Runs `build` in protected mode, with `data` as its one (light userdata) argument, and
    // pushes the value it leaves on top. For results built from C++ objects: a push may
    // run a finalizer that raises, and the error must not unwind the caller's objects.
    // False, with the error in the script messages and nothing pushed, when it raised.
    bool pushProtected(lua_State* L, lua_CFunction build, void* data);

    // Lua calls of engine code that allocate, and so may run a finalizer that raises: each
    // runs in protected mode and reports such an error to the script messages, so that it
    // never unwinds the caller's C++ objects nor leaves a change half made.
    // A registry reference to the global of that name (read raw); LUA_NOREF when it raised.
    int referenceGlobal(std::string_view name);
    // table[key] = nil (raw), the table being the value under registry reference `tableRef`,
    // or the global `tableName`; nothing when that is not a table.
    void clearKey(int tableRef, std::string_view key);
    void clearKey(const char* tableName, std::string_view key);
    // _G[name] = nil (raw) when it holds the value under registry reference `tableRef`.
    void clearGlobalHolding(std::string_view name, int tableRef);
    // A full collection; its finalizers may raise.
    void collectGarbage();

    // What the runtime's protected runs, glue and guards keep of the state (registry
    // references are made with the state, so that fetching one allocates nothing).
    // The message handler and the request caller of the protected calls.
    int placeNoter = LUA_NOREF;
    int requestCaller = LUA_NOREF;
    // The protected call armed for the request caller, the innermost first: the caller runs a
    // request only when it is the armed one, called by that protected call itself (see
    // protectedCall); any other call of it raises an error.
    struct ProtectedRequest;
    ProtectedRequest* armedRequest = nullptr;
    // Where the newest error of a protected call arose, noted by its message handler while
    // the stack still holds the frames.
    char errorPlace[LUA_IDSIZE + 16] = {};
    // The coroutine library's functions that run another thread: a resume has that thread as
    // its first argument, a wrapped coroutine's function as its upvalue.
    lua_CFunction coroutineResume = nullptr;
    lua_CFunction coroutineWrapper = nullptr;
    // The tables that hold the metatables a script can give a finalizer to: the one in which
    // newproxy notes each metatable it makes (its upvalue; weak), and one of the metatables
    // debug.setmetatable gives userdata (weak). The library metatables (files, sockets) are
    // the registry's named entries.
    int proxyMetatables = LUA_NOREF;
    int userdataMetatables = LUA_NOREF;
    // The glue's handler makers, handed to every glue text.
    int glueIndexMaker = LUA_NOREF;
    int glueNewIndexMaker = LUA_NOREF;

private:
    Script();
    // Creates and fills the state.
    void init();
    bool started = false;
    void forgetDeferredGlue(const ScriptVariable* node);

    bool runningWaiting = false;
    // Taken from the front as they are made, asked for at the back: each costs the same
    // however many wait.
    std::deque<WaitingCall> waiting;
    ScriptVariable::List removedWhileBusy;  // kept until the outermost work ends

    int glueDeferral = 0;
    std::vector<ScriptVariable*> deferredGlue;  // tables whose glue waits for the batch's end
    size_t gluedSoFar = 0;                      // entries of deferredGlue the batch's end has done
    // The entry of each table listed (and not forgotten) in deferredGlue: a bind asks whether
    // its table is listed, in a batch that lists every table of a level file.
    std::unordered_map<const ScriptVariable*, size_t> deferredGlueAt;
    bool deferredGlobalGlue = false;

    struct ReadRequest;
    static int readTableProtected(lua_State* L);
    // Reads the `valueCount` values on top in protected mode; whatever happens, the set of
    // tables being read is as it was before.
    bool readProtected(lua_State* L, int valueCount, ReadRequest& request);
    void readValue(ScriptVariable& node, lua_State* L);
    void readEntries(ScriptVariable::List& list, lua_State* L);

    int resultSlot = LUA_NOREF;  // registry slot that carries a protected build's result
    std::vector<const void*> tablesBeingRead;  // guards readTable against cycles
};

inline std::vector<Script::Work> Script::work;
inline lua_State* Script::mainThread = nullptr;
inline bool Script::workWaits = false;

int cGetFunc(lua_State* L);
int cSetFunc(lua_State* L);
int scriptPrint(lua_State* L);
int scriptDofile(lua_State* L);
// One iteration step that honours a metatable's __next.
bool scriptNext(lua_State* L);
