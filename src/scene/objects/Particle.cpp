#include "scene/objects/Particle.h"

// Seam: no sprite image loading yet.
int Particle::load(lua_State*) { return 0; }
