#include "scene/objects/Line.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

void Line::draw() const {
    drawstate::flat(thickness, color, true);
    const Vector3 end = pos + scale;
    glBegin(GL_LINES);
    glVertex3f(pos.x, pos.y, pos.z);
    glVertex3f(end.x, end.y, end.z);
    glEnd();
}
