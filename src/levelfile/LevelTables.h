#pragma once

#include <string>

#include <lua.hpp>

class Level;

// Registers the levelManager, level, obj, mat, fog and camera tables for the Level, in that
// order; keepTables keeps the obj and mat tables it has. Always true.
bool bindLevelTables(Level& level, bool keepTables);
// Points the camera table's bindings at the Level's active camera.
void rebindCamera(Level& level);

// Workers of the level manager.
bool newLevel();
bool deleteLevel(const std::string& name);
bool hideLevel(const std::string& name);
bool showLevel(const std::string& name);
void removeLevelAt(int index);

// levelManager.new, .delete, .list, .hide and .show.
int levelManagerNew(lua_State* L);
int levelManagerDelete(lua_State* L);
int levelManagerList(lua_State* L);
int levelManagerHide(lua_State* L);
int levelManagerShow(lua_State* L);

// level.load, .save, .add, .delete, .copy and .rename, on the current Level.
int levelLoad(lua_State* L);
int levelSave(lua_State* L);
int levelAdd(lua_State* L);
int levelDelete(lua_State* L);
int levelCopy(lua_State* L);
int levelRename(lua_State* L);
