#pragma once

#include <lua.hpp>

#include "core/Path.h"

struct HairMap;

// Fills a hair's wind or density map with the first byte of every pixel of an image file;
// false, the map unchanged, when the file gives no whole image, with why in `cause` (the file
// did not open, or what its reader found wrong) when it is known.
bool readHairMap(const Path& file, HairMap& map, std::string& cause);

// The methods setObject(meshName), loadWindMap(file) and loadDensityMap(file) of a hair's
// table.
int hairSetObject(lua_State* L);
int hairLoadWindMap(lua_State* L);
int hairLoadDensityMap(lua_State* L);
