#pragma once

#include <functional>
#include <string>
#include <string_view>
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
    static void closeAtEnd();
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

    // Engine work under way that runs script code in its middle: a binding whose Lua calls
    // may run finalizers, a level load with its loadProgress and create calls, a delete, a
    // Level made or shown. While one exists, what that script code deletes and the Levels it
    // makes or shows wait (deferWhileBusy), and binding nodes it removes leave the tree and the
    // registry at once but stay allocated until the outermost work has ended: nothing the
    // work holds is freed under it.
    class Busy {
    public:
        Busy();
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };
    // Held by an engine function a script calls that gives no results: as it returns, with no
    // other engine work under way, what script code run in its middle asked to wait for runs
    // (runWaiting), so that the script finds it done when the call returns.
    class Returning {
    public:
        Returning() = default;
        ~Returning() { Script::instance().runWaiting(); }
        Returning(const Returning&) = delete;
        Returning& operator=(const Returning&) = delete;
    };
    bool busy() const { return busyDepth > 0; }
    // While engine work is under way: keeps `work` for runWaiting and gives true. Otherwise
    // false, and the caller does the work now.
    bool deferWhileBusy(std::function<void()> work);
    // When no engine work is under way: runs the waiting work in the order it was asked for,
    // with what it asks for in turn, and frees the nodes removed while busy. Called between
    // frames, when a level load ends and as the calls that hold a Returning return.
    void runWaiting();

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
    void registerFunction(std::string name, lua_CFunction function);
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

    int busyDepth = 0;
    bool runningWaiting = false;
    std::vector<std::function<void()>> waiting;
    ScriptVariable::List removedWhileBusy;  // kept until the outermost Busy ends

    int glueDeferral = 0;
    std::vector<ScriptVariable*> deferredGlue;  // tables whose glue waits for the batch's end
    size_t gluedSoFar = 0;                      // entries of deferredGlue the batch's end has done
    bool deferredGlobalGlue = false;

    struct ReadRequest;
    static int readTableProtected(lua_State* L);
    // Calls `reader` (a registry reference) on the `valueCount` values on top in protected
    // mode; whatever happens, the set of tables being read is as it was before.
    bool readProtected(lua_State* L, int reader, int valueCount, ReadRequest& request);
    void readValue(ScriptVariable& node, lua_State* L);
    void readEntries(ScriptVariable::List& list, lua_State* L);

    int tableReader = LUA_NOREF;
    int resultSlot = LUA_NOREF;  // registry slot that carries a protected build's result
    std::vector<const void*> tablesBeingRead;  // guards readTable against cycles
};

int cGetFunc(lua_State* L);
int cSetFunc(lua_State* L);
int scriptPrint(lua_State* L);
int scriptDofile(lua_State* L);
// One iteration step that honours a metatable's __next.
bool scriptNext(lua_State* L);
