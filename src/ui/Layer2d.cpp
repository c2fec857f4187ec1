#include "ui/Layer2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/EngineSettings.h"
#include "core/SortIds.h"
#include "input/Mouse.h"
#include "platform/Window.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/GlRecord.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/objects/ObjectDraw.h"
#include "render/passes/MaterialState.h"
#include "scene/Level.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Line2d.h"
#include "script/Script.h"
#include "ui/Layer2dState.h"
#include "ui/Panel.h"
#include "ui/PanelBatch.h"
#include "ui/Particle2d.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

namespace {

// The eye z of the layer's near and far planes.
constexpr float layerNear = -100;
constexpr float layerFar = 100;

// The state Layer2dGl describes, the depth test on; what the renderer's record keeps, through it.
void setLayerState(Layer2dGl& gl, GlRecord& record, int width, int height) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    windowProjection(&record, width, height, windowPixels(width, height, layerNear, layerFar));

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    gl.depthTest = true;
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDepthRange(0, 1);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_LIGHTING);
    record.cullFaces(false);
    if (qz_glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_CUBE_MAP);
    for (GLenum coord : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(coord);
    unbindPrograms(record);
    if (qz_glActiveTextureARB) {
        const int units = textureUnitCount();
        for (int unit = 0; unit < 5 && unit < units; ++unit) {
            glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            if (unit < 4) glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_2D);
        }
        glActiveTextureARB(GL_TEXTURE0_ARB);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const GLfloat ambient[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glDisable(GL_FOG);
}

// Whether layer a lies strictly below layer b; not-a-number lies above every number, as
// sortIdsByKey orders it.
bool layerBelow(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// A thumbnail grid or a video panel, drawn among the panels by its layer.
struct LayerItem {
    float layer;
    Thumbnails* thumbnails;
    VideoPanel* video;
};

// A video panel leaves its program and its texture units for the caller; the draws that
// follow it on the layer expect those of the layer's state.
void restoreAfterVideo() {
    unbindPrograms();
    if (!qz_glActiveTextureARB) return;
    const int units = textureUnitCount();
    for (int unit = std::min(7, units - 1); unit >= 1; --unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Panels and text panels by ascending layer; ids past the panels name text panels.
// Consecutive panels on one texture go to the GL as one batch. Thumbnail grids and video
// panels go among them by their layer, each after the panels and text panels of its own
// layer, thumbnails before video panels, so that what lies under a see-through panel shows
// through it instead of being rejected by the depth the panel wrote.
void drawPanelsByLayer(Level& level, Layer2dState& state) {
    const int panelCount = static_cast<int>(level.panels.size());
    std::vector<SortPair> pairs;
    pairs.reserve(level.panels.size() + level.textPanels.size());
    for (int i = 0; i < panelCount; ++i)
        pairs.push_back({static_cast<float>(i), level.panels[static_cast<size_t>(i)]->pos.z});
    for (size_t i = 0; i < level.textPanels.size(); ++i)
        pairs.push_back({static_cast<float>(panelCount + static_cast<int>(i)), level.textPanels[i]->pos.z});
    std::vector<LayerItem> items;
    items.reserve(level.thumbnails.size() + level.videoPanels.size());
    for (Thumbnails* grid : level.thumbnails) items.push_back({grid->pos.z, grid, nullptr});
    for (VideoPanel* video : level.videoPanels) items.push_back({video->pos.z, nullptr, video});
    // Stable: equal layers keep the kinds' order and each list's own.
    std::stable_sort(items.begin(), items.end(),
                     [](const LayerItem& a, const LayerItem& b) { return layerBelow(a.layer, b.layer); });
    PanelBatch batch(state);
    TextRun& text = state.text;
    // Strips pay where the rasterizer runs on the CPU; elsewhere each flush's upload of
    // their image would cost more than the quads it spares.
    text.stripLimit = state.shaders.hardware.softwareRasterizer ? state.gl.maxTextureSize : 0;
    // The depth buffer was cleared with the layer's state, and what the panels draw
    // without the depth test writes no depth.
    batch.orderOpaqueByDepth(layerNear, layerFar);
    size_t nextItem = 0;
    bool videoState = false;
    const auto drawItemsBelow = [&](float layer, bool all) {
        for (; nextItem < items.size() && (all || layerBelow(items[nextItem].layer, layer)); ++nextItem) {
            batch.flush();
            text.flush();
            const LayerItem& item = items[nextItem];
            if (item.video) {
                item.video->draw(state.shaders);
                videoState = item.video->visible;
                continue;
            }
            if (videoState) restoreAfterVideo();
            videoState = false;
            item.thumbnails->draw();
        }
    };
    for (int id : sortIdsByKey(pairs, true)) {
        drawItemsBelow(pairs[static_cast<size_t>(id)].key, false);
        if (videoState) restoreAfterVideo();
        videoState = false;
        if (id < panelCount) {
            text.flush();
            level.panels[static_cast<size_t>(id)]->draw(&batch);
        } else {
            batch.flush();
            level.textPanels[static_cast<size_t>(id - panelCount)]->draw(state.gl, &text);
        }
    }
    batch.flush();
    text.flush();
    drawItemsBelow(0, true);
    if (batch.wroteDepth()) glClear(GL_DEPTH_BUFFER_BIT);
}

// Whether the mouse lies strictly inside a recorded rectangle (left, top, width, height).
bool hits(const Vector3& corner, const Vector2& size) {
    return corner.x < mouse.pos.x && mouse.pos.x < corner.x + size.x && corner.y - size.y < mouse.pos.y &&
           mouse.pos.y < corner.y;
}

}  // namespace

void drawLayer2d(Layer2dState& state) {
    if (!currentLevel || !engineSettings) return;
    Layer2dGl& gl = state.gl;
    // The context's limits, once a context: asked in every frame, they would wait for it.
    if (const void* context = platform::currentGLContext(); context != gl.context) {
        glGetIntegerv(GL_DEPTH_BITS, &gl.depthBits);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl.maxTextureSize);
        gl.context = context;
    }
    setLayerState(gl, state.shaders.gl, engineSettings->width, engineSettings->height);
    Level& level = *currentLevel;

    // Panels, text panels, thumbnails and video panels come by ascending layer, so the depth
    // test (less or equal) passes every one of them; what they write only hides the kinds
    // drawn after them. Without those kinds they are drawn without the test and the writes.
    const bool laterKinds = !level.particles2d.empty() || !level.lines2d.empty() || !level.circles.empty();
    // The layer draws over a cleared depth buffer. A layer with nothing to draw, and no glow
    // or blur after it, spares the rasteriser that clear of the whole window: nothing reads
    // the depth before the next frame clears it.
    const bool empty = level.panels.empty() && level.textPanels.empty() && level.thumbnails.empty() &&
                       level.videoPanels.empty() && !laterKinds;
    if (!empty || engineSettings->glowPanels) glClear(GL_DEPTH_BUFFER_BIT);
    gl.depthTest = laterKinds;
    if (laterKinds)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    drawPanelsByLayer(level, state);
    glEnable(GL_DEPTH_TEST);
    gl.depthTest = true;
    for (Particle2d* emitter : level.particles2d) emitter->draw();
    for (const Line2d* line : level.lines2d) drawLine2d(*line);
    for (const Circle* circle : level.circles) drawCircle(*circle);
}

void pickPanels2d(Layer2dState& state) {
    if (!currentLevel) return;
    float bestLayer = -200;
    const std::string* picked = nullptr;
    bool* pickedMouseover = nullptr;
    const auto consider = [&](bool& over, bool candidate, const Vector3& corner, const Vector2& size,
                              const std::string& name) {
        over = false;
        if (candidate && hits(corner, size) && corner.z > bestLayer) {
            bestLayer = corner.z;
            picked = &name;
            pickedMouseover = &over;
        }
    };
    for (Panel* p : currentLevel->panels)
        consider(p->mouseover, p->visible && p->clickable && p->color.w > 0, p->screenBoxPos, p->screenBoxSize,
                 p->name);
    for (TextPanel* t : currentLevel->textPanels)
        consider(t->mouseover, t->visible && t->clickable && t->color.w > 0, t->drawnCorner, t->drawnSize, t->name);
    if (!picked) return;
    *pickedMouseover = true;
    // The handler is found through the tables, so a name that is not an identifier (or that
    // holds script text) only names a missing entry.
    const std::string name = *picked;
    // A handler draws in the layer's state, as the layer does, not in what the passes before it left.
    if ((mouse.lDown || mouse.lUp) && engineSettings)
        setLayerState(state.gl, state.shaders.gl, engineSettings->width, engineSettings->height);
    // A click quicker than a frame brings both events at once: the press handler runs before
    // the release handler, as for a held press, so that no click is lost.
    if (mouse.lDown) Script::instance().callFieldFunction("obj", name, "onMouseLDown");
    // A press handler may delete its own panel (a close button): then no release reaches it.
    const bool stillThere = currentLevel && (currentLevel->panelMap.contains(name) || currentLevel->textPanelMap.contains(name));
    if (mouse.lUp && stillThere) Script::instance().callFieldFunction("obj", name, "onMouseLUp");
}
