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

void Box::draw() const {
    if (!visible) return;
    drawstate::flat(1.0f, color);
    glPushMatrix();
    glTranslatef(pos.x, pos.y, pos.z);
    glScalef(scale.x, scale.y, scale.z);
    glBegin(GL_QUADS);
    for (const auto& face : kFaces)
        for (const auto& corner : face) glVertex3fv(corner);
    glEnd();
    glPopMatrix();
}
