/*
 * Draws a circle's outline as 20 line segments, a unit circle placed and stretched by the
 * rectangle from windowRect.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Circle.h"

#include <GL/gl.h>

#include "core/MathFunctions.h"
#include "render/objects/DrawState.h"

void drawCircle(const Circle& circle) {
    if (!circle.visible) return;
    drawstate::flat(circle.thickness, circle.color);
    const Vector4 r =
        drawstate::windowRect(circle.pos.x, circle.pos.y, circle.scale.x, circle.scale.y, circle.percent);
    glPushMatrix();
    glTranslatef(r.x, r.y, circle.pos.z);
    // r.z and r.w act as radii, so unequal ones give an ellipse.
    glScalef(r.z, r.w, 1.0f);
    constexpr int kSegments = 20;
    // Each step is 18 degrees; the last segment ends at i + 1 = 20, a full turn, which closes the
    // outline.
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
