#include "ui/Particle2d.h"

// Seam: no sprite image loading yet.
int Particle2d::load(lua_State*) { return 0; }
