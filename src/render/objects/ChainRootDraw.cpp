/*
 * Draws one axis cross, then one at each joint position.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/ChainRoot.h"

#include <GL/gl.h>

#include "render/objects/Glyphs.h"

void drawChainRoot(const ChainRoot& root) {
    if (!root.visible) return;
    drawAxisCross();
    glColor4f(0.0f, 0.0f, 0.4f, 1.0f);
    for (const Vector3& joint : root.jointPositions()) drawAxisCross(joint);
    // Dark green stays the current colour for what is drawn next.
    glColor4f(0.0f, 0.4f, 0.0f, 1.0f);
}
