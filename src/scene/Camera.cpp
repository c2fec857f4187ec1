#include "scene/Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "scene/Collision.h"
#include "scene/Level.h"
#include "scene/Physics.h"

namespace {

constexpr double radiansPerDegree = 3.14159265 / 180.0;

void viewport(const ViewportRect& r) {
    glViewport(static_cast<GLint>(r.x), static_cast<GLint>(r.y), static_cast<GLsizei>(r.w), static_cast<GLsizei>(r.h));
}

ViewportRect windowRect() {
    return {0.0f, 0.0f, static_cast<float>(engineSettings->width), static_cast<float>(engineSettings->height)};
}

}  // namespace

ViewportRect letterboxRect(int width, int height, float ratio) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    if (W <= H * ratio) return {0.0f, (H - W / ratio) * 0.5f, W, W / ratio};
    return {(W - H * ratio) * 0.5f, 0.0f, H * ratio, H};
}

CameraControls CameraControls::current() {
    CameraControls c;
    c.shift = keyboard.shift.held;
    c.arrowUp = keyboard.arrowUp.held;
    c.arrowDown = keyboard.arrowDown.held;
    c.arrowLeft = keyboard.arrowLeft.held;
    c.arrowRight = keyboard.arrowRight.held;
    c.pageUp = keyboard.pageUp.held;
    c.pageDown = keyboard.pageDown.held;
    c.comma = keyboard.comma;
    c.period = keyboard.period;
    c.leftButton = mouse.leftButton();
    c.rightButton = mouse.rightButton();
    c.mouseChange = mouse.change;
    return c;
}

void Camera::multProjection() const {
    const EngineSettings& settings = *engineSettings;
    const float ratio = settings.widescreenRatio;
    if (orthographic) {
        glOrtho(0.0, fov, 0.0, fov / ratio, near, far);
        return;
    }
    const double aspect = settings.widescreenOn ? static_cast<double>(ratio)
                                                : static_cast<double>(settings.width) / settings.height;
    gluPerspective(fov, aspect, near, far);
}

void Camera::applyProjection() {
    const EngineSettings& settings = *engineSettings;
    if (settings.widescreenOn) {
        viewport(letterboxRect(settings.width, settings.height, settings.widescreenRatio));
    } else {
        const Level* level = currentLevel;
        const Vector2 p = level ? level->viewportPos : Vector2();
        const Vector2 s = level ? level->viewportScale : Vector2(1.0f, 1.0f);
        const float W = static_cast<float>(settings.width), H = static_cast<float>(settings.height);
        // The Level's viewport position has y growing upward from the top edge.
        viewport({W * p.x, -H * p.y, W * s.x, H * s.y});
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    multProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Camera::navigate(const CameraControls& in, float t) {
    const float v = speed * (in.shift ? 50.0f : 25.0f);
    const float step = v * t * 0.01f;
    float f = 0.0f;
    if (in.arrowDown || in.rightButton) f = -step;
    if (in.arrowUp || in.leftButton) f += step;

    if (!freeze) {
        if (in.arrowRight) rot.y -= 3.0f * t;
        else if (in.arrowLeft) rot.y += 3.0f * t;
        else rot.y -= in.mouseChange.x * 0.1f;
        if (in.pageDown) rot.x -= 3.0f * t;
        else if (in.pageUp) rot.x += 3.0f * t;
        else rot.x += in.mouseChange.y * 0.1f;
    }

    Vector3 m;
    const double a = -rot.y * radiansPerDegree;
    m.x += static_cast<float>(std::sin(a) * f);
    m.z -= static_cast<float>(std::cos(a) * f);
    float s = 0.0f;
    if (in.comma) s = -step;
    if (in.period) s += step;
    const double b = (90.0 - rot.y) * radiansPerDegree;
    m.x += static_cast<float>(std::sin(b) * s);
    m.z -= static_cast<float>(std::cos(b) * s);

    if (!freeze) {
        if (fly) {
            pos.addVector3(m);
        } else {
            const Vector3& g = physicsState.gravity;
            const double fall = 0.05 * t;
            walkVelocity = Vector3d(walkVelocity.x + g.x * fall, walkVelocity.y + g.y * fall, walkVelocity.z + g.z * fall);
            m += Vector3::fromVector3d(walkVelocity);
            profiler.start("collide");
            const Vector3 end = collideWithWorld(*this, Vector3::fromVector3d(pos), m);
            profiler.stop("collide", false);
            pos = Vector3d(end.x, end.y, end.z);
            if (collided) walkVelocity = Vector3d();
        }
    }

    if (limitOn) {
        if (limitMax < rot.x) rot.x = limitMax;
        if (limitMin > rot.x) rot.x = limitMin;
    }
}

void Camera::update() {
    navigate(CameraControls::current(), profiler.timeFactor);
    glLoadIdentity();
    applyView();
}

void Camera::applyView() const {
    glRotatef(static_cast<float>(-rot.x), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(-rot.y), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(-rot.z), 0.0f, 0.0f, 1.0f);
    glTranslatef(static_cast<float>(-pos.x), static_cast<float>(-pos.y), static_cast<float>(-pos.z));
}

void Camera::applyInverseRotation() const {
    glRotatef(static_cast<float>(rot.z), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(rot.y), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(rot.x), 1.0f, 0.0f, 0.0f);
}

void setLetterboxViewport() {
    const EngineSettings& settings = *engineSettings;
    viewport(settings.widescreenOn ? letterboxRect(settings.width, settings.height, settings.widescreenRatio)
                                   : windowRect());
}

Float4 letterboxViewportRect() {
    const EngineSettings& settings = *engineSettings;
    const ViewportRect r = settings.widescreenOn
                               ? letterboxRect(settings.width, settings.height, settings.widescreenRatio)
                               : windowRect();
    Float4 result;
    result[0] = r.x;
    result[1] = r.x + r.w;
    result[2] = r.y;
    result[3] = r.y + r.h;
    return result;
}
