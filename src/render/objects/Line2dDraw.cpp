#include "scene/objects/Line2d.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

void Line2d::draw() const {
    if (!visible) return;
    drawstate::flat(thickness, color);
    glEnable(GL_DEPTH_TEST);
    const Vector4 r = drawstate::windowRect(pos.x, pos.y, scale.x, scale.y, percent);
    glBegin(GL_LINES);
    glVertex3f(r.x, r.y, pos.z);
    glVertex3f(r.x + r.z, r.y + r.w, pos.z + scale.z);
    glEnd();
}
