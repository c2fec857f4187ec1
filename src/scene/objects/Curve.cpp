#include "scene/objects/Curve.h"

// Seam: no sampling yet.
int Curve::getPos(lua_State*) { return 0; }
