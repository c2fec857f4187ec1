/*
 * Draws the software mouse cursor as one blended quad, in window pixels. drawCursor replaces the
 * viewport and both matrices without saving them, so any drawing after it must set its own.
 * drawWidescreenBars draws nothing.
 */
#include "render/Overlays.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"
#include "input/Mouse.h"
#include "render/ShaderManager.h"

// Seam: no bars yet.
void drawWidescreenBars(float) {}

void drawCursor() {
    if (!mouse.visible || !mouse.virtualMode) return;
    const float width = static_cast<float>(engineSettings->width);
    const float height = static_cast<float>(engineSettings->height);

    // The whole window, whatever letterbox or Level viewport the scene used.
    glViewport(0, 0, engineSettings->width, engineSettings->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Vertical positions run from 0 at the top to -height at the bottom, so in a window 600 high
    // the lower edge is -600.
    glOrtho(0.0, width, -height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // A bound program would take the place of the fixed-function texturing and colour used below.
    shaderManager.unbindAll();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool textured = mouse.cursorTexture != -1;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mouse.cursorTexture));
    } else {
        glDisable(GL_TEXTURE_2D);
    }

    // Top-left corner at the mouse position; the quad extends right and downward.
    const float left = mouse.pos.x;
    const float top = mouse.pos.y;
    const float right = left + mouse.cursorSize.x;
    // Down is negative: a top of -100 and a height of 32 give -132.
    const float bottom = top - mouse.cursorSize.y;
    glColor4f(mouse.color.r, mouse.color.g, mouse.color.b, mouse.color.a);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, top);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, bottom);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, top);
    glEnd();

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
}
