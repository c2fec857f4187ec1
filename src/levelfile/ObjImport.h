#pragma once

#include <string>

#include "core/Path.h"
#include "scene/ObjectKind.h"

class Level;

// Adds the meshes of a Wavefront OBJ file to the Level as triangle-list polymeshes; false
// after a refused name, an unknown line or a file that cannot be opened, with the reason in
// `reason` when given. The file is read as far as it reached when it was opened.
bool importObj(Level& level, Path path, std::string* reason = nullptr);
// Adds a polymesh named "unnamed" or "unnamed<n>" with the first free n, with the default
// material.
ObjectRef addUnnamedPolymesh(Level& level);
