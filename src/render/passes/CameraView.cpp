/*
 * Turns a camera into GL viewport, projection and view transforms, and also computes its
 * projection as a plain matrix without GL calls. Applying the projection sets the viewport too and
 * leaves the model-view matrix current and reset, ready for the view to be multiplied onto it. The
 * projection functions dereference engineSettings, so it must be set before they run.
 */
#include "render/passes/CameraView.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"
#include "core/Numbers.h"
#include "render/device/GlRecord.h"
#include "scene/Camera.h"
#include "scene/Level.h"

namespace {

std::array<int, 4> viewportOf(const ViewportRect& r) {
    return {clampedInt(r.x), clampedInt(r.y), clampedInt(r.w), clampedInt(r.h)};
}

void viewport(GlRecord& gl, const ViewportRect& r) {
    const std::array<int, 4> v = viewportOf(r);
    gl.viewport(v[0], v[1], v[2], v[3]);
}

double aspectRatio(const EngineSettings& settings) {
    // The cast makes the division floating point: 800 x 600 gives 1.333 rather than 1.
    return settings.widescreenOn ? static_cast<double>(settings.widescreenRatio)
                                 : static_cast<double>(settings.width) / settings.height;
}

}  // namespace

// Multiplies onto the current matrix, so a caller that wants the projection alone loads the
// identity first.
void multCameraProjection(GlRecord& gl, const Camera& camera) {
    const EngineSettings& settings = *engineSettings;
    const float fov = camera.fov, near = camera.near, far = camera.far;
    const float ratio = settings.widescreenRatio;
    if (camera.orthographic) {
        // Here fov is the width of the view: 40 with a ratio of 2 spans 40 x 20 units, with the
        // origin at the lower left.
        gl.ortho(0.0, fov, 0.0, fov / ratio, near, far);
        return;
    }
    gl.perspective(fov, aspectRatio(settings), near, far);
}

// Must stay in step with multCameraProjection, which makes the same choices for GL.
Matrix4 cameraProjectionMatrix(const Camera& camera) {
    const EngineSettings& settings = *engineSettings;
    const float fov = camera.fov, near = camera.near, far = camera.far;
    Matrix4 m;
    m.identity();
    if (camera.orthographic) {
        if (!orthographicMatrix(0.0, fov, 0.0, fov / settings.widescreenRatio, near, far, m)) m.identity();
        return m;
    }
    double p[16];
    if (perspectiveMatrix(fov, aspectRatio(settings), near, far, p))
        for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(p[i]);
    return m;
}

void applyCameraProjection(GlRecord& gl, const Level& level, const Camera& camera) {
    const EngineSettings& settings = *engineSettings;
    if (settings.widescreenOn) {
        viewport(gl, letterboxRect(settings.width, settings.height, settings.widescreenRatio));
    } else {
        const Vector2 p = level.viewportPos;
        const Vector2 s = level.viewportScale;
        // For example, H = 600 and p.y = -0.25 give a viewport y of 150.
        const float W = static_cast<float>(settings.width), H = static_cast<float>(settings.height);
        // The Level's viewport position has y growing upward from the top edge.
        viewport(gl, {W * p.x, -H * p.y, W * s.x, H * s.y});
    }
    gl.matrixMode(GL_PROJECTION);
    gl.loadIdentity();
    multCameraProjection(gl, camera);
    gl.matrixMode(GL_MODELVIEW);
    gl.loadIdentity();
}

void loadCameraView(GlRecord& gl, const Camera& camera) {
    gl.loadIdentity();
    applyCameraView(gl, camera);
}

// The same transform as Camera::viewMatrix, by the GL matrix calls that every draw has used.
void applyCameraView(GlRecord& gl, const Camera& camera) {
    const Vector3d& rot = camera.rot;
    const Vector3d& pos = camera.pos;
    // Undoes the camera's own placement in reverse: the turns are negated and issued x, y, z, and
    // a point meets the translation first.
    gl.rotate(static_cast<float>(-rot.x), 1.0f, 0.0f, 0.0f);
    gl.rotate(static_cast<float>(-rot.y), 0.0f, 1.0f, 0.0f);
    gl.rotate(static_cast<float>(-rot.z), 0.0f, 0.0f, 1.0f);
    gl.translate(static_cast<float>(-pos.x), static_cast<float>(-pos.y), static_cast<float>(-pos.z));
}

// Multiplied on after applyCameraView, this cancels the view's rotation but not its translation,
// so that what follows faces the camera.
void applyCameraInverseRotation(GlRecord& gl, const Camera& camera) {
    const Vector3d& rot = camera.rot;
    gl.rotate(static_cast<float>(rot.z), 0.0f, 0.0f, 1.0f);
    gl.rotate(static_cast<float>(rot.y), 0.0f, 1.0f, 0.0f);
    gl.rotate(static_cast<float>(rot.x), 1.0f, 0.0f, 0.0f);
}

// Goes through the same clamped conversion as the viewport calls, so equal rectangles give equal
// pixels.
std::array<int, 4> letterboxViewport() { return viewportOf(frameViewportRect()); }
