#pragma once

#include <string>

#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;
struct SceneNode;

// A point drawn in the 3D scene. Heap-allocated and never moved: its table binds its fields.
struct Point {
    Vector3 pos;
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float scale = 1.0f;  // GL point size in pixels
    std::string name;
    bool visible = true;
    SceneNode* node = nullptr;
    ScriptVariable* table = nullptr;

};
