/*
 * Turns one frame's keys and mouse movement into the camera's new rotation and position, and works
 * out the view matrix and the rectangle to draw in. update hands a snapshot of the input and the
 * profiler's time factor to navigate, which turns first, then moves along the new heading, then
 * clamps the pitch. Walking goes through collideWithMeshes, which answers with a position and the
 * camera's collided flag. The viewport functions need no camera, but engineSettings must be set
 * before they run.
 */
#include "scene/Camera.h"

#include <cmath>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "scene/Collision.h"
#include "scene/Physics.h"

namespace {

constexpr double radiansPerDegree = 3.14159265 / 180.0;

ViewportRect windowRect() {
    return {0.0f, 0.0f, static_cast<float>(engineSettings->width), static_cast<float>(engineSettings->height)};
}

}  // namespace

// A window too narrow for the ratio gets bars below and above, else left and right: 800 x 600 at
// 16:9 gives {0, 75, 800, 450}, and 1920 x 1080 at 4:3 gives {240, 0, 1440, 1080}.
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

void Camera::navigate(const CameraControls& in, float t, const std::vector<PolyMesh*>& collideMeshes) {
    const float v = speed * (in.shift ? 50.0f : 25.0f);
    const float step = v * t * 0.01f;
    float f = 0.0f;
    // Opposite inputs cancel, since the second line adds to the first. With speed 1 and t 1 a step
    // is 0.25, or 0.5 with shift.
    if (in.arrowDown || in.rightButton) f = -step;
    if (in.arrowUp || in.leftButton) f += step;

    if (!freeze) {
        // A held key overrides the mouse on its axis. The mouse term has no t because the movement
        // is already this frame's amount.
        if (in.arrowRight) rot.y -= 3.0f * t;
        else if (in.arrowLeft) rot.y += 3.0f * t;
        else rot.y -= in.mouseChange.x * 0.1f;
        if (in.pageDown) rot.x -= 3.0f * t;
        else if (in.pageUp) rot.x += 3.0f * t;
        else rot.x += in.mouseChange.y * 0.1f;
    }

    Vector3 m;
    // With rot.y at 0 forward is -z, and at 90 it is -x; the sideways move below uses the same
    // heading turned by 90 degrees.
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
            // Gravity builds up in walkVelocity from frame to frame, so a fall gets faster until a
            // collision clears it; without that reset the speed would keep growing while standing
            // on a floor.
            const Vector3& g = physicsState.gravity;
            const double fall = 0.05 * t;
            walkVelocity = Vector3d(walkVelocity.x + g.x * fall, walkVelocity.y + g.y * fall, walkVelocity.z + g.z * fall);
            m += Vector3::fromVector3d(walkVelocity);
            profiler.start("collide");
            const Vector3 end = collideWithMeshes(*this, collideMeshes, Vector3::fromVector3d(pos), m);
            profiler.stop("collide", false);
            pos = Vector3d(end.x, end.y, end.z);
            if (collided) walkVelocity = Vector3d();
        }
    }

    if (limitOn) {
        // The minimum is applied last, so it wins if the limits cross. The clamp also runs while
        // the camera is frozen.
        if (limitMax < rot.x) rot.x = limitMax;
        if (limitMin > rot.x) rot.x = limitMin;
    }
}

void Camera::update(const std::vector<PolyMesh*>& collideMeshes) {
    navigate(CameraControls::current(), profiler.timeFactor, collideMeshes);
}

Matrix4 Camera::viewMatrix() const {
    Matrix4 view;
    view.identity();
    view.rotateX(static_cast<float>(-rot.x));
    view.rotateY(static_cast<float>(-rot.y));
    view.rotateZ(static_cast<float>(-rot.z));
    view.translate(static_cast<float>(-pos.x), static_cast<float>(-pos.y), static_cast<float>(-pos.z));
    return view;
}

ViewportRect frameViewportRect() {
    const EngineSettings& settings = *engineSettings;
    return settings.widescreenOn ? letterboxRect(settings.width, settings.height, settings.widescreenRatio)
                                 : windowRect();
}

Float4 letterboxViewportRect() {
    const ViewportRect r = frameViewportRect();
    Float4 result;
    // Edges, not sizes: the rectangle {0, 75, 800, 450} becomes {0, 800, 75, 525}.
    result[0] = r.x;
    result[1] = r.x + r.w;
    result[2] = r.y;
    result[3] = r.y + r.h;
    return result;
}
