#pragma once

#include <string>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;
struct SceneNode;

// A circle drawn in the 2D layer, in window pixels. Heap-allocated and never moved: its
// table binds its fields.
struct Circle {
    float thickness = 2.0f;
    Vector4 color{1.0f, 0.0f, 0.0f, 1.0f};
    Vector3 pos;
    Vector2 scale{1.0f, 1.0f};
    bool percent = false;
    bool keepAspectRatio = false;
    bool visible = true;
    std::string name;
    SceneNode* node = nullptr;
    ScriptVariable* table = nullptr;

};
