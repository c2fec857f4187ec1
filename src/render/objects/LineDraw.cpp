/*
 * Draws one line in the flat state from pos to pos + scale, so scale is the offset to the far end.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Line.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

void drawLine(const Line& line) {
    drawstate::flat(line.thickness, line.color, true);
    const Vector3& pos = line.pos;
    const Vector3 end = pos + line.scale;
    glBegin(GL_LINES);
    glVertex3f(pos.x, pos.y, pos.z);
    glVertex3f(end.x, end.y, end.z);
    glEnd();
}
