#pragma once

#include <cstdint>
#include <string>

#include "core/Vector3.h"

class ScriptVariable;
struct SceneNode;

// A spot or point light: the position and colour the renderer gives to GL, and the light
// settings that scripts and level files keep.
struct Light {
    SceneNode* node = nullptr;
    bool spot = false;
    int flags = 0;
    float intensity = 1.0f;
    float umbra = 1.0f;
    bool shadow = true;
    int shadowQuality = 3;
    Vector3 pos;
    Vector3 color{1.0f, 1.0f, 1.0f};
    Vector3 rot;
    Vector3 scale;
    float cone = 60.0f;
    float spread = 2.0f;
    float falloffStart = 0.0f;
    float falloffStop = 100.0f;
    int nodeDepth = 0;
    std::string name;
    ScriptVariable* table = nullptr;

};
