#include "scene/objects/Hair.h"

// Seams: the hair methods do nothing yet.
int Hair::setObject(lua_State*) { return 0; }
int Hair::loadWindMap(lua_State*) { return 0; }
int Hair::loadDensityMap(lua_State*) { return 0; }
