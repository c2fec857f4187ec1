#pragma once

#include <lua.hpp>

// The engine table: the settings bound by address, the profiler's values (the globals
// time, fps, frameTime and engine.frame) and the engine functions. The first step of the
// script start-up.
void registerEngineTable();

int engineReloadScript(lua_State* L);
int enginePause(lua_State* L);
int engineResume(lua_State* L);
int engineDisableSync(lua_State* L);
int engineEnableSync(lua_State* L);
// leakDump, sync, syncTo and syncFrom: accepted and ignored.
int engineNothing(lua_State* L);
int engineSaveFramebuffer(lua_State* L);
int engineWindowApply(lua_State* L);
