#pragma once

#include <string>

#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;
struct SceneNode;

// A 3D line from pos to pos + scale. Heap-allocated and never moved: its table binds its fields.
struct Line {
    Vector3 pos;
    Vector3 scale;  // end point minus start point
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float thickness = 1.0f;
    bool visible = true;
    SceneNode* node = nullptr;
    std::string name;
    ScriptVariable* table = nullptr;

};
