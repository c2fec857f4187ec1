#pragma once

#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Path.h"
#include "script/ScriptResults.h"
#include "script/ScriptVariable.h"

// Owner of the one Lua state and of the binding tree.
class Script {
public:
    static Script& instance();

    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script();

    lua_State* luaState = nullptr;
    ScriptVariable::List globals;          // top-level tables and global variables
    bool syncEnabled = true;
    std::vector<ScriptVariable*> registry;  // every bound node; position = registry index

    // Creates and fills the state; the constructor runs it, later calls change nothing.
    bool init();
    bool preloadSocket(lua_State* L);

    // Run a text as the chunk "line"; errors go to the script messages.
    bool doString(std::string text);
    bool runString(std::string text);
    // Run a script file (source, precompiled chunk or container).
    bool loadFile(Path path);
    bool reloadScript();
    // Call the global function `functionName` with one string argument, in protected
    // mode, reporting errors like doString. The name only selects the function.
    bool callFunction(const std::string& functionName, const std::string& argument);
    void enableSync() { syncEnabled = true; }
    void disableSync() { syncEnabled = false; }

    // Binding tree.
    ScriptVariable* addTable(std::string name);
    ScriptVariable* addFloat(std::string name, float* address);
    bool bind(ScriptVariable* node);
    bool pushParents(ScriptVariable* node);
    // `path` is a Lua expression naming the table; null `table` means the globals.
    bool makeGlue(ScriptVariable* table, std::string path);
    bool removeVariable(ScriptVariable* node);
    bool removeGlobal(ScriptVariable* node);
    ScriptVariable* renameTable(ScriptVariable* node, std::string newName);

    // Native function arguments: reads the whole stack, first argument first, and
    // empties it.
    std::vector<ScriptVariable> getArgs(lua_State* L);
    // Appends one child per entry of the table on top; the table stays there.
    void readTable(ScriptVariable::List& list, lua_State* L);
    void registerFunction(std::string name, lua_CFunction function);

private:
    Script();

    std::vector<const void*> tablesBeingRead;  // guards readTable against cycles
};

// The argument test of the functions that take exactly one text: false after reporting
// "Error, incorrect arguments" (wrong count) or "Error, incorrect arguments, bad type".
bool hasOneStringArgument(const std::vector<ScriptVariable>& args);

// The registry of the one Script, for cGetFunc and cSetFunc.
extern std::vector<ScriptVariable*>* scriptRegistry;

int cGetFunc(lua_State* L);
int cSetFunc(lua_State* L);
int scriptPrint(lua_State* L);
int scriptDofile(lua_State* L);
// One iteration step that honours a metatable's __next.
bool scriptNext(lua_State* L);
