#pragma once

#include <string>

#include "scene/ObjectKind.h"

class Level;

// Creates an object of the kind the keyword names, enters it in the Level's list and map,
// gives it a scene node when its kind has one and builds its script table. An empty
// reference, with a message, for a taken name or an unknown keyword.
ObjectRef addObject(Level& level, const std::string& name, const std::string& type);
