#pragma once

#include <string>

#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;
struct SceneNode;

// A box drawn in the 3D scene. Heap-allocated and never moved: its table binds its fields.
struct Box {
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 pos;
    Vector3 scale;  // half extents; zero, so a new box shows nothing until it is set
    bool visible = true;
    std::string name;
    SceneNode* node = nullptr;
    ScriptVariable* table = nullptr;

};
