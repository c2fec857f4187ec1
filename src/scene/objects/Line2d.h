#pragma once

#include <string>

#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;

// A line drawn in the 2D layer; it has no scene node.
struct Line2d {
    Vector3 pos;
    Vector3 scale;
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float thickness = 1.0f;
    bool visible = true;
    bool percent = false;
    bool keepAspectRatio = false;
    std::string name;
    ScriptVariable* table = nullptr;

};
