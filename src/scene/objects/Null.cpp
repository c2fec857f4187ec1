#include "scene/objects/Null.h"

// Seam: the sources are not followed yet.
void Null::update() {}
