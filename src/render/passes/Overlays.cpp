/*
 * Draws what lies on top of the scene: widescreen bars and the software cursor in window pixels,
 * and debug shapes in the scene's own space. The two 2D draws first call overlayProjection, the
 * debug draws call debugDrawState, and each then sets the blending, colour or texture it needs on
 * top of that. These settings are not restored afterwards, so later drawing must set its own
 * state. The bar geometry is computed apart from the drawing, in widescreenBars.
 */
#include "render/passes/Overlays.h"

#include <cmath>

#include "core/EngineSettings.h"
#include "input/Mouse.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/GlRecord.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/objects/Glyphs.h"
#include "render/objects/ObjectDraw.h"
#include "render/passes/MaterialState.h"
#include "render/passes/SceneGraphDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Null.h"

namespace {

// Window pixels; the fixed state that 2D overlays need (no lighting, culling, programs,
// texture units or fog).
void overlayProjection(GlRecord& gl) {
    const int w = engineSettings->width;
    const int h = engineSettings->height;
    // From here on x grows to the right from 0 and y falls from 0 at the top to -h, which is why
    // the overlays subtract heights.
    windowProjection(&gl, w, h, windowPixels(w, h));
    glDisable(GL_LIGHTING);
    gl.cullFaces(false);
    disableTexGen(true);
    unbindPrograms(gl);
    disableTextureUnits(0, 5, true);
    activeTextureUnit(0);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glDisable(GL_FOG);
}

void quad(const BarRect& r) {
    glBegin(GL_QUADS);
    glVertex2f(r.left, r.top);
    glVertex2f(r.left, r.bottom);
    glVertex2f(r.right, r.bottom);
    glVertex2f(r.right, r.top);
    glEnd();
}

// A band whose `solid` edge is opaque black and whose opposite edge is transparent.
void fadeBand(const BarRect& r, bool vertical, bool solidAtStart) {
    // The two edges get opposite alphas, 1 and 0, and GL interpolates between them across the
    // quad.
    const float a0 = solidAtStart ? 1.0f : 0.0f;
    const float a1 = 1.0f - a0;
    glBegin(GL_QUADS);
    if (vertical) {  // fades along y: start is the top edge
        glColor4f(0, 0, 0, a0);
        glVertex2f(r.left, r.top);
        glColor4f(0, 0, 0, a1);
        glVertex2f(r.left, r.bottom);
        glVertex2f(r.right, r.bottom);
        // The colour is GL state and holds for all following vertices, so the fourth corner, back
        // on the top edge, needs the first alpha again.
        glColor4f(0, 0, 0, a0);
        glVertex2f(r.right, r.top);
    } else {  // fades along x: start is the left edge
        glColor4f(0, 0, 0, a0);
        glVertex2f(r.left, r.top);
        glVertex2f(r.left, r.bottom);
        glColor4f(0, 0, 0, a1);
        glVertex2f(r.right, r.bottom);
        glVertex2f(r.right, r.top);
    }
    glEnd();
    // Back to opaque black, because featheredBars draws its second solid quad right after a band
    // without setting a colour.
    glColor4f(0, 0, 0, 1);
}

// The fade lies inside each bar, so the bars keep their outer size. A left bar from 0 to 240 with
// f = 20 is solid up to 220 and fades from there to 240. For letterbox bars y is negative, so
// adding f moves up: a bottom edge at -135 ends the solid part at -115.
void featheredBars(const WidescreenBars& bars, float f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    BarRect first = bars.first;
    BarRect second = bars.second;
    if (bars.pillarbox) {
        // Left bar fades out over its right edge, right bar over its left edge.
        quad({first.left, first.top, first.right - f, first.bottom});
        fadeBand({first.right - f, first.top, first.right, first.bottom}, false, true);
        quad({second.left + f, second.top, second.right, second.bottom});
        fadeBand({second.left, second.top, second.left + f, second.bottom}, false, false);
    } else {
        // Top bar fades out over its bottom edge, bottom bar over its top edge.
        quad({first.left, first.top, first.right, first.bottom + f});
        fadeBand({first.left, first.bottom + f, first.right, first.bottom}, true, true);
        quad({second.left, second.top - f, second.right, second.bottom});
        fadeBand({second.left, second.top, second.right, second.top - f}, true, false);
    }
    glDisable(GL_BLEND);
}

// The callback for the scene graph walk. The kind decides which type the untyped object is cast
// to, so each case must match the type stored under that kind; other kinds draw nothing.
void drawImplicitNode(int kind, void* object) {
    if (!object) return;
    switch (kind) {
    case ObjectKind::ChainRoot: drawChainRoot(*static_cast<ChainRoot*>(object)); break;
    case ObjectKind::Bone: drawBone(*static_cast<Bone*>(object)); break;
    case ObjectKind::Curve: drawCurveNode(*static_cast<Curve*>(object)); break;
    case ObjectKind::Null: drawNullNode(*static_cast<Null*>(object)); break;
    case ObjectKind::Effector: drawEffector(*static_cast<Effector*>(object)); break;
    default: break;
    }
}

}  // namespace

// The common state of the debug draws: plain white material, no textures, depth or blending.
void debugDrawState() {
    disableTextureUnits(1, 4, false);
    // Unit 0 is made active before GL_TEXTURE_2D is disabled below, since that switch acts on the
    // active unit only.
    activeTextureUnit(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    unbindPrograms();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    for (GLenum pname : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR}) glMaterialfv(GL_FRONT_AND_BACK, pname, white);
}

// Compares the window's width with the width the ratio asks for at full height. A 1920 x 1080
// window at ratio 2 is too narrow, so the picture is 960 high and leaves 60 on either side: the
// first bar ends at -61, the second runs from -1020 to -1080. At ratio 1.5 the picture is 1620
// wide, with bars from 0 to 150 and from 1769 to 1919.
WidescreenBars widescreenBars(int width, int height, float ratio) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    WidescreenBars bars;
    if (W <= H * ratio) {
        const float c = W * (1.0f / ratio);
        const float h = (H - c) / 2.0f;
        // A picture height with a fraction widens both bars by one pixel towards the picture. For
        // 101 x 100 at ratio 2, c is 50.5 and h 24.75, so t is 25.75: the first bar ends at -26.75
        // and the second starts at -74.25.
        const float t = c != std::floor(c) ? h + 1.0f : h;
        bars.first = {0.0f, 0.0f, W, -(t + 1.0f)};
        bars.second = {0.0f, -(H - t), W, -(H - t) - h};
    } else {
        const float p = H * ratio;
        const float m = (W - p) / 2.0f;
        bars.pillarbox = true;
        bars.first = {0.0f, 0.0f, m, -H};
        bars.second = {p + m - 1.0f, 0.0f, p + 2.0f * m - 1.0f, -H};
    }
    return bars;
}

void drawWidescreenBars(GlRecord& gl, float feather) {
    if (!engineSettings || !engineSettings->widescreenOn) return;
    overlayProjection(gl);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // With blending off the zero alpha does not make the bars see-through; they overwrite the
    // picture with black. The feathered variant sets its own colour and blending.
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    const WidescreenBars bars =
        widescreenBars(engineSettings->width, engineSettings->height, engineSettings->widescreenRatio);
    if (feather > 0.0f) {
        featheredBars(bars, feather);
    } else {
        quad(bars.first);
        quad(bars.second);
    }
}

void drawCursor(GlRecord& gl) {
    // The cursor is drawn only when it is both visible and in virtual mode.
    if (!engineSettings || !mouse.visible || !mouse.virtualMode) return;
    overlayProjection(gl);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glColor4f(mouse.color.r, mouse.color.g, mouse.color.b, mouse.color.a);
    // T: the top of the picture inside a padded texture; an unpadded cursor has zero there.
    float top = 0.0f;
    // A texture of -1 means no picture: the cursor is then a plain rectangle in the mouse colour.
    if (mouse.cursorTexture != -1) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mouse.cursorTexture));
        top = imageDataOf(mouse.cursorTexture).texCoords[1].y;
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    const float x = mouse.pos.x;
    const float y = mouse.pos.y;
    const float sx = mouse.cursorSize.x;
    const float sy = mouse.cursorSize.y;
    glBegin(GL_QUADS);
    // The mouse position is the picture's top left corner, and the quad extends right and down
    // from it. T runs from top to -1 down the quad, so a larger top leaves out the padding.
    glTexCoord2f(0.0f, top);
    glVertex2f(x, y);
    glTexCoord2f(1.0f, top);
    glVertex2f(x + sx, y);
    glTexCoord2f(1.0f, -1.0f);
    glVertex2f(x + sx, y - sy);
    glTexCoord2f(0.0f, -1.0f);
    glVertex2f(x, y - sy);
    glEnd();
}

void drawNormals(const Level& level) {
    debugDrawState();
    for (const PolyMesh* mesh : level.polyMeshes) drawPolyMeshNormals(*mesh);
}

// Needs the camera for the distance test and the settings for the limits, so it draws nothing if
// either is missing.
void drawBoundingBoxes(const Level& level) {
    if (!level.camera || !engineSettings) return;
    debugDrawState();
    const Vector3 eye = Vector3::fromVector3d(level.camera->pos);
    const float limit = engineSettings->drawbbDistance;
    const std::string& solo = engineSettings->drawbbSolo;
    for (const PolyMesh* mesh : level.polyMeshes) {
        const BoundingBox& b = mesh->worldBounds;
        const Vector3 centre((b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f, (b.minZ + b.maxZ) * 0.5f);
        const float d = (centre - eye).length();
        // A limit of 0 means any distance, and the mesh named by drawbbSolo passes however far
        // away it is. With limit 50 and solo "door", the door's box is drawn even at 200, while
        // the next line drops all other meshes.
        const bool near = limit == 0.0f || d < limit || mesh->name == solo;
        if (near && (solo.empty() || solo == mesh->name)) drawPolyMeshBounds(*mesh);
    }
}

void drawImplicitObjects(GlRecord& gl, Level& level) {
    debugDrawState();
    glColor4f(0.0f, 0.4f, 0.0f, 1.0f);
    for (const Null* null : level.nulls) drawNull(*null);
    for (const Curve* curve : level.curves) drawCurve(*curve);
    // Marks the tree from its root before the walk, replacing any narrower selection that a mesh
    // pass left in the same marks.
    SceneNode::setMarks(&level.sceneGraph.root);
    visitSceneChildren(gl, level, true, &level.sceneGraph.root, drawImplicitNode);
}
