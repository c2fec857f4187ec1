// The camera on the GL matrices: viewport, projection and view.
#include "render/passes/CameraView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/EngineSettings.h"
#include "core/Numbers.h"
#include "scene/Camera.h"
#include "scene/Level.h"

namespace {

void viewport(const ViewportRect& r) {
    glViewport(clampedInt(r.x), clampedInt(r.y), clampedInt(r.w), clampedInt(r.h));
}

}  // namespace

void multCameraProjection(const Camera& camera) {
    const EngineSettings& settings = *engineSettings;
    const float fov = camera.fov, near = camera.near, far = camera.far;
    const float ratio = settings.widescreenRatio;
    if (camera.orthographic) {
        glOrtho(0.0, fov, 0.0, fov / ratio, near, far);
        return;
    }
    const double aspect = settings.widescreenOn ? static_cast<double>(ratio)
                                                : static_cast<double>(settings.width) / settings.height;
    gluPerspective(fov, aspect, near, far);
}

void applyCameraProjection(const Level& level, const Camera& camera) {
    const EngineSettings& settings = *engineSettings;
    if (settings.widescreenOn) {
        viewport(letterboxRect(settings.width, settings.height, settings.widescreenRatio));
    } else {
        const Vector2 p = level.viewportPos;
        const Vector2 s = level.viewportScale;
        const float W = static_cast<float>(settings.width), H = static_cast<float>(settings.height);
        // The Level's viewport position has y growing upward from the top edge.
        viewport({W * p.x, -H * p.y, W * s.x, H * s.y});
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    multCameraProjection(camera);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void loadCameraView(const Camera& camera) {
    glLoadIdentity();
    applyCameraView(camera);
}

// The same transform as Camera::viewMatrix, by the GL matrix calls that every draw has used.
void applyCameraView(const Camera& camera) {
    const Vector3d& rot = camera.rot;
    const Vector3d& pos = camera.pos;
    glRotatef(static_cast<float>(-rot.x), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(-rot.y), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(-rot.z), 0.0f, 0.0f, 1.0f);
    glTranslatef(static_cast<float>(-pos.x), static_cast<float>(-pos.y), static_cast<float>(-pos.z));
}

void applyCameraInverseRotation(const Camera& camera) {
    const Vector3d& rot = camera.rot;
    glRotatef(static_cast<float>(rot.z), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(rot.y), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(rot.x), 1.0f, 0.0f, 0.0f);
}

void setLetterboxViewport() { viewport(frameViewportRect()); }
