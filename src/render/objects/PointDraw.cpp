/*
 * Draws one point in the flat state, with its scale as the point size in pixels.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Point.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

void drawPoint(const Point& point) {
    drawstate::flat(1.0f, point.color);
    glPointSize(point.scale);
    glBegin(GL_POINTS);
    glVertex3f(point.pos.x, point.pos.y, point.pos.z);
    glEnd();
}
