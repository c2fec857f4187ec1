#pragma once

#include <string>

#include "core/Vector3.h"

// A mesh object of a Level.
struct PolyMesh {
    std::string name;
    Vector3 pos;
};
