/*
 * Draws an axis cross in its own glBegin batch, so callers must not have one open.
 */
#include "render/objects/Glyphs.h"

#include <GL/gl.h>

void drawAxisCross(const Vector3& c) {
    glBegin(GL_LINES);
    glVertex3f(c.x, c.y + 1.0f, c.z);
    glVertex3f(c.x, c.y - 1.0f, c.z);
    glVertex3f(c.x + 1.0f, c.y, c.z);
    glVertex3f(c.x - 1.0f, c.y, c.z);
    glVertex3f(c.x, c.y, c.z + 1.0f);
    glVertex3f(c.x, c.y, c.z - 1.0f);
    glEnd();
}
