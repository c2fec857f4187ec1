#pragma once

#include <string>

#include "core/Vector3.h"

class ScriptVariable;
struct SceneNode;

// The record of spheres and of disks (a disk is a sphere record in the disk list).
struct Sphere {
    Vector3 pos;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Vector3 rot;
    float detailU = 16.0f;  // slices around the y axis
    float detailV = 16.0f;  // stacks from pole to pole (spheres only)
    float extentTheta = 360.0f;
    float extentPhi = 180.0f;
    bool visible = true;
    bool doubleSided = true;
    SceneNode* node = nullptr;
    std::string name;
    ScriptVariable* table = nullptr;

    // The most slices or stacks one draw makes: a detail above it draws as this value.
    static constexpr float maxDetail = 1000.0f;

};

// The table of a sphere record in the disk list.
namespace Disk {
}  // namespace Disk
