#pragma once

#include <string>

#include "scene/ObjectKind.h"

class Level;

// Creates an object of the kind the keyword names, enters it in the Level's list and map,
// gives it a scene node when its kind has one and builds its script table. An empty
// reference, with a message, for a taken name or an unknown keyword.
ObjectRef addObject(Level& level, const std::string& name, const std::string& type);

// Deletes the object of that name (polymesh, light, 3D particles, null, panel or instance)
// from the Level; false with a message when none of those has the name. level.delete asked
// for in the middle of engine work waits until it is done (script/EngineCalls.cpp).
bool deleteObject(Level& level, const std::string& name);

// Adds the material "default" (white, its first uv scaled by 6) when the Level has none.
void ensureDefaultMaterial(Level& level);

// Gives a polymesh a new name and its table under that name; false when no polymesh has
// the old one. level.rename waits as level.delete does.
bool renameMesh(Level& level, const std::string& oldName, const std::string& newName);
// A deep copy of a polymesh under a new name, in the lists its source is drawn from; false
// with a message when refused.
bool copyMesh(Level& level, const std::string& source, const std::string& newName);
