#pragma once

#include <string>
#include <vector>

#include "core/Vector3.h"
#include "scene/AnimationCurve.h"

struct ChainRoot;
struct SceneNode;

// The tip of a skeleton chain; its scene node places it at the end of its chain's last bone.
struct Effector {
    SceneNode* node = nullptr;
    std::vector<AnimationCurve> curves;
    std::string name;
    bool visible = true;
    Vector3 pos;
    Vector3 rot;
    Vector3 scale;
    ChainRoot* chainRoot = nullptr;
    std::string chainRootName;
    int nodeDepth = 0;

    float* animationChannel(const std::string& channel);
};
