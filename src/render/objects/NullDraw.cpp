#include "scene/objects/Null.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"
#include "render/objects/Glyphs.h"

void Null::draw() const {
    if (!visible) return;
    glMatrixMode(GL_MODELVIEW);
    drawstate::pushObjectTransform(pos, rot, scale);
    drawAxisCross();
    glPopMatrix();
}

void Null::drawNode() const {
    if (visible) drawAxisCross();
}
