/*
 * Draws a box as a flat-coloured cube, its fixed corner table stretched and moved by the current
 * matrix.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Box.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

namespace {

// The cube's faces at +-1, each counter-clockwise seen from outside.
constexpr float kFaces[6][4][3] = {
    {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},      // y = +1
    {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},  // y = -1
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},      // z = +1
    {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},  // z = -1
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},  // x = -1
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},      // x = +1
};

}  // namespace

void drawBox(const Box& box) {
    if (!box.visible) return;
    drawstate::flat(1.0f, box.color);
    glPushMatrix();
    glTranslatef(box.pos.x, box.pos.y, box.pos.z);
    // The corners lie at +-1, so scale is half a side: 2 gives a side of 4. GL applies the later
    // call first, so corners are scaled about the origin before they move, and pos stays the
    // centre.
    glScalef(box.scale.x, box.scale.y, box.scale.z);
    glBegin(GL_QUADS);
    for (const auto& face : kFaces)
        for (const auto& corner : face) glVertex3fv(corner);
    glEnd();
    glPopMatrix();
}
