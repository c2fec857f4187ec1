#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector3.h"
#include "scene/AnimationCurve.h"
#include "scene/FollowSources.h"
#include "scene/ObjectKind.h"

class ScriptVariable;
struct SceneNode;

// An empty named transform that other objects can hang under and that can follow
// other objects (its sources). Heap-allocated and never moved: its table binds its fields.
struct Null : FollowSources {
    SceneNode* node = nullptr;
    std::vector<AnimationCurve> curves;
    bool visible = true;
    int flags = 0;
    bool secondTransform = false;  // the level file's switch for the rest transform
    Vector3 bindPos;
    Vector3 bindRot;
    Vector3 bindScale;
    int nodeDepth = 0;
    Vector3 pos;
    Vector3 rot;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    std::string name;
    ScriptVariable* table = nullptr;

    // Per-frame copy of the source objects' own transforms (nulls, chain roots and bones).
    void update();
    // The transform float an animation channel names, or null.
    float* animationChannel(const std::string& channel);
};
