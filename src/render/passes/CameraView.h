#pragma once

#include <array>

#include "core/Matrix4.h"

class Camera;
class GlRecord;
class Level;

// The camera on the GL matrices, through the record of what the renderer set.

// Viewport and projection of the frame from the camera of level (level's viewport rectangle
// when widescreen is off); leaves the modelview matrix selected and identity.
void applyCameraProjection(GlRecord& gl, const Level& level, const Camera& camera);
// Multiplies the current matrix by the projection: perspective, or orthographic over fov
// world units.
void multCameraProjection(GlRecord& gl, const Camera& camera);
// Multiplies the current matrix by the view transform (Camera::viewMatrix): rotations by -rot
// about x, y and z, then a translation by -pos.
void applyCameraView(GlRecord& gl, const Camera& camera);
// The modelview matrix set to the camera's view.
void loadCameraView(GlRecord& gl, const Camera& camera);
// Multiplies the current matrix by rotations by rot about z, y and x (billboards).
void applyCameraInverseRotation(GlRecord& gl, const Camera& camera);

// What multCameraProjection multiplies by, worked out on the CPU.
Matrix4 cameraProjectionMatrix(const Camera& camera);
// The GL viewport of the frame: the letterbox rectangle when widescreen is on, else the
// whole window (x, y, width, height).
std::array<int, 4> letterboxViewport();
