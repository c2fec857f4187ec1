#include "scene/objects/Circle.h"

#include <GL/gl.h>

#include "core/MathFunctions.h"
#include "render/objects/DrawState.h"

void Circle::draw() const {
    if (!visible) return;
    drawstate::flat(thickness, color);
    const Vector4 r = drawstate::windowRect(pos.x, pos.y, scale.x, scale.y, percent);
    glPushMatrix();
    glTranslatef(r.x, r.y, pos.z);
    glScalef(r.z, r.w, 1.0f);
    constexpr int kSegments = 20;
    const float step = 2.0f * PI / kSegments;
    glBegin(GL_LINES);
    for (int i = 0; i < kSegments; ++i) {
        const float a1 = static_cast<float>(i) * step;
        const float a2 = static_cast<float>(i + 1) * step;
        glVertex3f(cosFloat(a1), sinFloat(a1), 1.0f);
        glVertex3f(cosFloat(a2), sinFloat(a2), 1.0f);
    }
    glEnd();
    glPopMatrix();
}
