#pragma once

#include <string>

#include "core/Vector3.h"
#include "core/Vector3d.h"

struct PolyMesh;
struct SceneNode;

// Working state of the collide-and-slide; all vectors in the space scaled by the radii.
struct CollisionPacket {
    PolyMesh* hitMesh = nullptr;
    Vector3 velocity;
    Vector3 basePoint;
    Vector3 radii;
    Vector3 lastPosition;
    bool embedded = false;
    bool foundCollision = false;
    double nearestDistance = -1.0;
    Vector3 intersectionPoint;
};

// The viewpoint of a Level. Heap-allocated and never moved: the camera table binds its
// fields.
class Camera {
public:
    CollisionPacket collision;
    Vector3d walkVelocity;
    Vector3 scale{1.0f, 8.0f, 1.0f};
    float speed = 1.0f;
    Vector3d pos;
    Vector3d rot;
    Vector3d fileScale;
    Vector3d listenerVelocity;
    bool collided = false;
    bool fly = false;
    bool freeze = false;
    bool freezeFrustum = false;
    float fov = 90.0f;
    bool orthographic = false;
    float near = 1.0f;
    float far = 1000.0f;
    bool limitOn = false;
    float limitMax = 360.0f;
    float limitMin = 0.0f;
    std::string name;
    int nodeDepth = 0;
    SceneNode* node = nullptr;

    // Viewport and projection of the frame; leaves the modelview matrix selected and identity.
    void applyProjection();
    // Per-frame navigation, then the view transform into the modelview matrix.
    void update();
    // Multiplies the current matrix by the view transform: rotations by -rot about x, y
    // and z, then a translation by -pos.
    void applyView() const;
};
