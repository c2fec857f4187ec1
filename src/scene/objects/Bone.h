#pragma once

#include <string>
#include <vector>

#include "core/Vector3.h"
#include "scene/AnimationCurve.h"

class Level;
class ScriptVariable;
struct ChainRoot;
struct SceneNode;

// One link of a skeleton chain: a rotation and a length along its local x axis.
struct Bone {
    SceneNode* node = nullptr;
    std::vector<AnimationCurve> curves;
    std::string name;
    bool visible = true;
    Vector3 pos;
    Vector3 rot;
    Vector3 scale;
    bool secondTransform = false;
    Vector3 bindPos;
    Vector3 bindRot;
    Vector3 bindScale;
    Vector3 chainRot;  // degrees, from the chain above the bone (linkChains)
    ChainRoot* chainRoot = nullptr;
    std::string chainRootName;
    float length = 0.0f;
    Vector3 fileValues;  // three further floats the level file keeps for a bone
    int nodeDepth = 0;
    ScriptVariable* table = nullptr;

    float* animationChannel(const std::string& channel);
};
