#pragma once

#include <string>

#include <lua.hpp>

// material.delete(name) (the material table: registerMaterialTable in kinds/).
int materialDelete(lua_State* L);
// Deletes the current Level's material of that name when no polymesh uses it, removing
// its mat entry and renumbering the material indices after it; true when deleted.
bool deleteLevelMaterial(const std::string& name);
