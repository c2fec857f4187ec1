/*
 * Draws an effector's axis cross under the current transform; a hidden one makes no GL call.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Effector.h"

#include <GL/gl.h>

#include "render/objects/Glyphs.h"

void drawEffector(const Effector& effector) {
    if (!effector.visible) return;
    glColor4f(0.4f, 0.0f, 0.0f, 1.0f);
    drawAxisCross();
    glColor4f(0.0f, 0.4f, 0.0f, 1.0f);
}
