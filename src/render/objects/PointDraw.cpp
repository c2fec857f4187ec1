#include "scene/objects/Point.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

void Point::draw() const {
    drawstate::flat(1.0f, color);
    glPointSize(scale);
    glBegin(GL_POINTS);
    glVertex3f(pos.x, pos.y, pos.z);
    glEnd();
}
