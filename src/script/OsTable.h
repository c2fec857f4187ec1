#pragma once

#include <string>

#include <lua.hpp>

// Texts behind os.name ("windows") and os.version (set by registerOsTable), bound by
// address so scripts read their current values.
extern std::string osNameText;
extern std::string osVersionText;

// The os version name for a major and minor version number.
std::string osVersionName(int major, int minor);

// Replaces the standard os table with the engine's own, keeping os.clock.
void registerOsTable();

// The end of a run, however it ends (main() returning, os.exit()): makes the requests that
// wait, in order, then closes the script state, running the finalizers of what the script
// still holds while every part of the engine is there, then ends the windows. Gives the exit status: `status`, or 0 when a finalizer called
// os.exit() meanwhile (that finalizer ends there; the others still run).
int endRun(int status);

int osFolderExists(lua_State* L);
int osFileExists(lua_State* L);
int osMkdir(lua_State* L);
int osFolderContents(lua_State* L);
int osExit(lua_State* L);
int osExecute(lua_State* L);
int osTime(lua_State* L);
int osError(lua_State* L);
