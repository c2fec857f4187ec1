/*
 * Draws one flat, depth-tested line from its position to position plus scale, with x and y
 * optionally taken as window fractions while z is used as given.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Line2d.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

void drawLine2d(const Line2d& line) {
    if (!line.visible) return;
    drawstate::flat(line.thickness, line.color);
    glEnable(GL_DEPTH_TEST);
    const Vector4 r = drawstate::windowRect(line.pos.x, line.pos.y, line.scale.x, line.scale.y, line.percent);
    glBegin(GL_LINES);
    glVertex3f(r.x, r.y, line.pos.z);
    glVertex3f(r.x + r.z, r.y + r.w, line.pos.z + line.scale.z);
    glEnd();
}
