#pragma once

class Camera;
class Level;

// Viewport and projection of the frame from the camera of level (level's viewport rectangle
// when widescreen is off); leaves the modelview matrix selected and identity.
void applyCameraProjection(const Level& level, const Camera& camera);
// Multiplies the current matrix by the projection: perspective, or orthographic over fov
// world units.
void multCameraProjection(const Camera& camera);
// Multiplies the current matrix by the view transform (Camera::viewMatrix): rotations by -rot
// about x, y and z, then a translation by -pos.
void applyCameraView(const Camera& camera);
// The modelview matrix set to the camera's view.
void loadCameraView(const Camera& camera);
// Multiplies the current matrix by rotations by rot about z, y and x (billboards).
void applyCameraInverseRotation(const Camera& camera);

// The GL viewport: the letterbox rectangle when widescreen is on, else the whole window.
void setLetterboxViewport();
