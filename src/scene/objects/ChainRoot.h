#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Vector3.h"
#include "scene/AnimationCurve.h"
#include "scene/FollowSources.h"
#include "scene/ObjectKind.h"

class ScriptVariable;
struct Bone;
struct SceneNode;

// The head of a skeleton chain, with the chain's bones in order. Made only by the level
// reader.
struct ChainRoot : FollowSources {
    SceneNode* node = nullptr;
    std::vector<AnimationCurve> curves;
    std::string name;
    bool visible = true;
    std::vector<Bone*> bones;  // not owned
    std::vector<std::string> boneNames;
    Vector3 pos;
    Vector3 rot;
    Vector3 scale;
    bool secondTransform = false;
    Vector3 bindPos;
    Vector3 bindRot;
    Vector3 bindScale;
    int nodeDepth = 0;
    ScriptVariable* table = nullptr;

    float* animationChannel(const std::string& channel);
    // The end of each bone in the root's frame, from the bones' rotations and lengths alone.
    std::vector<Vector3> jointPositions() const;
};
