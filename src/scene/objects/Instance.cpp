#include "scene/objects/Instance.h"

void Instance::unlink() {
    linked.reset();
    bindings.clear();
}

// Seam: no linking yet.
int Instance::link(lua_State*) { return 0; }
