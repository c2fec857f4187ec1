/*
 * Draws a null's axis cross, either inside its own pushed transform or directly in the current
 * one.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Null.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"
#include "render/objects/Glyphs.h"

void drawNull(const Null& null) {
    if (!null.visible) return;
    // The push must land on the model-view stack.
    glMatrixMode(GL_MODELVIEW);
    drawstate::pushObjectTransform(null.pos, null.rot, null.scale);
    drawAxisCross();
    glPopMatrix();
}

void drawNullNode(const Null& null) {
    if (null.visible) drawAxisCross();
}
