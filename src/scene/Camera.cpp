#include "scene/Camera.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"

// Seam: the whole window as the viewport, an identity projection and view.
void Camera::applyProjection() {
    glViewport(0, 0, engineSettings->width, engineSettings->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Seam: no navigation yet.
void Camera::update() {
    glLoadIdentity();
}

void Camera::applyView() const {
    glRotatef(static_cast<float>(-rot.x), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(-rot.y), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(-rot.z), 0.0f, 0.0f, 1.0f);
    glTranslatef(static_cast<float>(-pos.x), static_cast<float>(-pos.y), static_cast<float>(-pos.z));
}
