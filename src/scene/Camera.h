#pragma once

#include <string>
#include <vector>

#include "core/Float4.h"
#include "core/Matrix4.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector3d.h"
#include "scene/ObjectLink.h"

struct PolyMesh;
struct SceneNode;

// Working state of the collide-and-slide; all vectors in the space scaled by the radii.
struct CollisionPacket {
    Linked<PolyMesh> hitMesh;
    Vector3 velocity;
    Vector3 basePoint;
    Vector3 radii;
    Vector3 lastPosition;
    bool embedded = false;
    bool foundCollision = false;
    double nearestDistance = -1.0;
    Vector3 intersectionPoint;
    int steps = 0;  // steps the latest query ran, each a pass over every collide triangle
};

// The held keys and buttons and the mouse movement that steer the camera in one frame.
struct CameraControls {
    bool shift = false;
    bool arrowUp = false, arrowDown = false, arrowLeft = false, arrowRight = false;
    bool pageUp = false, pageDown = false;
    bool comma = false;   // held without shift
    bool period = false;  // the period key or the keypad's decimal key
    bool leftButton = false, rightButton = false;
    Vector2 mouseChange;

    // This frame's keyboard and mouse state.
    static CameraControls current();
};

// A viewport rectangle in window pixels, origin at the bottom left.
struct ViewportRect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// The largest rectangle of the aspect ratio centred in a width x height window.
ViewportRect letterboxRect(int width, int height, float ratio);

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

    // The frame's navigation: navigate by this frame's keys and mouse and time factor, walking
    // against the Level's collide polymeshes. The renderer then draws from viewMatrix
    // (render/passes/CameraView.h).
    void update(const std::vector<PolyMesh*>& collideMeshes);
    // Turning, moving (fly, or walk with gravity and collision against collideMeshes) and the
    // pitch clamp of one frame; t is the time factor.
    void navigate(const CameraControls& controls, float t, const std::vector<PolyMesh*>& collideMeshes);
    // The view transform: rotations by -rot about x, y and z, then a translation by -pos.
    Matrix4 viewMatrix() const;
};

// The rectangle the frame draws in: the letterbox rectangle when widescreen is on, else the
// whole window.
ViewportRect frameViewportRect();
// {left, right, bottom, top} of the letterbox rectangle, or of the window.
Float4 letterboxViewportRect();
