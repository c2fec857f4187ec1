#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector3.h"
#include "scene/AnimationCurve.h"
#include "scene/ObjectKind.h"

class ScriptVariable;
struct SceneNode;

// An empty named transform that other objects can hang under and that can follow
// other objects (its sources). Heap-allocated and never moved: its table binds its fields.
struct Null {
    SceneNode* node = nullptr;
    std::string posSourceName;
    int posSourceKind = 0;
    std::string rotSourceName;
    int rotSourceKind = 0;
    std::string scaleSourceName;
    int scaleSourceKind = 0;
    std::unique_ptr<ObjectRef> posSource;
    std::unique_ptr<ObjectRef> rotSource;
    std::unique_ptr<ObjectRef> scaleSource;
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
