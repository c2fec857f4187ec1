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
