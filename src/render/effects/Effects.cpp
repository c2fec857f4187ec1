#include "render/effects/Effects.h"

#include <algorithm>
#include <functional>
#include <string>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/passes/Overlays.h"
#include "scene/Camera.h"

namespace {

constexpr int largestBuffer = 4096;

Logger& log() { return Logs::channel(LogChannel::Renderer); }

void replaceTexture(uint32_t& texture, int size) {
    if (texture != 0) glDeleteTextures(1, &texture);
    texture = EmptyTexture(size, size);
}

void clampAndFilter(uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void unit(int index) { glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(index)); }

void texGenOff() {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
}

void texturingOff(int from, int to) {
    for (int u = from; u <= to; ++u) {
        unit(u);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_2D);
    }
}

// Binds the window into a texture's corner: 2D texturing off on units 1 to 4, the texture
// on unit 0, clamped and filtered, and the whole window copied at its origin.
void copyWindowInto(uint32_t texture, int width, int height) {
    for (int u = 1; u <= 4; ++u) {
        unit(u);
        glDisable(GL_TEXTURE_2D);
    }
    unit(0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDisable(GL_BLEND);
    clampAndFilter(texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

// The viewport over the window, x from 0 to 1 left to right and y from 0 to -1 top to bottom,
// no lighting, blending or depth test.
void fullWindowState(GlRecord& gl, int width, int height) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    windowProjection(&gl, width, height, {0.0, 1.0, -1.0, 0.0, -100.0, 100.0});
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    gl.frontFace(GL_CW);
}

// Programs unbound, generation and cube maps off on units 0 and 1, everything off on 2 to 7,
// unit 0 2D texturing on.
void passUnits() {
    unbindPrograms();
    unit(0);
    texGenOff();
    glDisable(GL_TEXTURE_CUBE_MAP);
    unit(1);
    texGenOff();
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_2D);
    texturingOff(2, 7);
    unit(0);
    glEnable(GL_TEXTURE_2D);
}

void clearBlack() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// One quad with one set of coordinates; corners top-left, top-right, bottom-right,
// bottom-left.
void quad(const float corners[4][2], const float coords[4][2]) {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, coords[i][0], coords[i][1]);
        glVertex2f(corners[i][0], corners[i][1]);
    }
    glEnd();
}

// The whole window with two sets of coordinates (unit 0, unit 1).
void compositeQuad(const float coords0[4][2], const float coords1[4][2]) {
    static const float corners[4][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, coords0[i][0], coords0[i][1]);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, coords1[i][0], coords1[i][1]);
        glVertex2f(corners[i][0], corners[i][1]);
    }
    glEnd();
}

// Units 0 and 1 ready for a composite of two textures.
void compositeUnits(uint32_t unit0Texture, uint32_t unit1Texture) {
    texturingOff(2, 7);
    unit(0);
    texGenOff();
    glDisable(GL_TEXTURE_CUBE_MAP);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, unit0Texture);
    unit(1);
    texGenOff();
    glDisable(GL_TEXTURE_CUBE_MAP);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, unit1Texture);
}

// Without its programs an effect would draw its working quads as they are: the frame is
// left alone instead.
bool programsLoaded(int a, int b) { return a >= 0 && b >= 0; }

bool windowFits(int width, int height, int size) {
    return width > 0 && height > 0 && width <= size && height <= size;
}

void resizeBlurBuffer(EffectsState& e) {
    const EngineSettings& s = *engineSettings;
    const int size = nextBlurBufferSize(e.blurBufferSize, s.width, s.height);
    if (size == e.blurBufferSize) return;
    log().writeString("blur buffer resized to " + std::to_string(size));
    e.blurBufferSize = size;
    replaceTexture(e.blurSceneTexture, size);
    replaceTexture(e.blurTexture, size);
}

// The working pass of both effects: the frame texture through a blur program into a
// quarter of the window (corners top-left, top-right, bottom-right, bottom-left; the picture
// lands upside down and the composite turns it back), then the window copied into `target`.
void quarterPass(uint32_t frame, int bufferSize, const float (&corners)[4][2], uint32_t target, int copyWidth,
                 int copyHeight, const std::function<void()>& program) {
    const EngineSettings& s = *engineSettings;
    const float u = static_cast<float>(s.width) / static_cast<float>(bufferSize);
    const float v = static_cast<float>(s.height) / static_cast<float>(bufferSize);
    passUnits();
    clearBlack();
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, frame);
    program();
    glColor4f(1, 1, 1, 1);
    const float coords[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    quad(corners, coords);
    glBindTexture(GL_TEXTURE_2D, target);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, copyWidth, copyHeight);
}

// Keeps the bound blur program's reads on the centres of the texels from column `left`, row
// `bottom` to column `right`, row `top` of a square texture of side `size`: local 1 holds the
// upper corner and local 2 the lower, each twice (xy and zw). Beyond them the texture is
// black, which a read there would blend into the picture's edges.
void texelLimits(ShaderManager& shaders, int size, int left, int bottom, int right, int top) {
    const double texel = 1.0 / static_cast<double>(size);
    const double x0 = (left + 0.5) * texel, y0 = (bottom + 0.5) * texel;
    const double x1 = (right + 0.5) * texel, y1 = (top + 0.5) * texel;
    shaders.setFragmentParameterd(1, x1, y1, x1, y1);
    shaders.setFragmentParameterd(2, x0, y0, x0, y0);
}

void blurPass(const EffectsState& e, ShaderManager& shaders, int width, int height) {
    static const float topLeft[4][2] = {{0, 0}, {0.25f, 0}, {0.25f, -0.25f}, {0, -0.25f}};
    quarterPass(e.blurSceneTexture, e.blurBufferSize, topLeft, e.blurTexture, width, height,
                [&e, &shaders, width, height] {
        shaders.bind(e.fullBlurShader);
        shaders.setFragmentScalar(engineSettings->blurSize * 0.01f);
        texelLimits(shaders, e.blurBufferSize, 0, 0, width - 1, height - 1);
    });
}

// Follows the window with one glow buffer; logs and remakes the texture on a change.
void followWindow(const char* name, float width, float height, int& size, uint32_t& texture) {
    const int wanted = glowBufferSizeFor(width, height);
    if (wanted == 0 || wanted == size) return;
    log().writeString(std::string(name) + " resized to " + std::to_string(wanted));
    size = wanted;
    replaceTexture(texture, wanted);
}

void resizeGlowBuffers(EffectsState& e) {
    const float w = static_cast<float>(engineSettings->width);
    const float h = static_cast<float>(engineSettings->height);
    followWindow("glow buffer", w, h, e.glowBufferSize, e.glowSceneTexture);
    followWindow("glow blur buffer", w * 0.25f, h * 0.25f, e.glowBlurBufferSize, e.glowBlurTexture);
}

void glowPass(const EffectsState& e, ShaderManager& shaders, int width, int height) {
    static const float bottomLeft[4][2] = {{0, -0.75f}, {0.25f, -0.75f}, {0.25f, -1}, {0, -1}};
    quarterPass(e.glowSceneTexture, e.glowBufferSize, bottomLeft, e.glowBlurTexture, width / 4, height / 4,
                [&e, &shaders, width, height] {
        const EngineSettings& s = *engineSettings;
        const float u = static_cast<float>(width) / static_cast<float>(e.glowBufferSize);
        const float v = static_cast<float>(height) / static_cast<float>(e.glowBufferSize);
        shaders.bind(e.fastBlurShader);
        const double reach = s.glowSize * 0.05;
        shaders.setFragmentParameterd(1, reach * height / width, reach, 0, 0);
        if (s.widescreenOn) {
            const Float4 r = letterboxViewportRect();  // left, right, bottom, top
            const double left = r[0] / width, right = r[1] / width;
            const double bottom = r[2] / height, top = r[3] / height;
            shaders.setFragmentParameterd(0, right * u - 0.006, top * v - 0.006, 0, 0);
            shaders.setFragmentParameterd(2, left * u + 0.006, bottom * v + 0.006, 0, 0);
        } else {
            shaders.setFragmentParameterd(0, u - 0.01, v - 0.01, 0, 0);
            shaders.setFragmentParameterd(2, 0, 0, 0, 0);
        }
    });
    clearBlack();
}

}  // namespace

int nextBlurBufferSize(int current, int width, int height) {
    if ((width > 2048 || height > 2048) && current < 4096) return 4096;
    if ((width > 1024 || height > 1024) && current < 2048) return 2048;
    if (width <= 1024 && height <= 1024 && current > 1024) return 1024;
    return current;
}

int glowBufferSizeFor(float width, float height) {
    for (int size = 256; size <= largestBuffer; size *= 2)
        if (width <= static_cast<float>(size) && height <= static_cast<float>(size)) return size;
    return 0;
}

void initBlur(EffectsState& e, ShaderManager& shaders) {
    if (!shaders.hardware.fragmentProgram) return;
    e.blurBufferSize = 1024;
    e.fullBlurShader = shaders.addFragmentShader("", Path("shaders/fullblur.fp"));
    e.simpleBlendShader = shaders.addFragmentShader("", Path("shaders/simpleblend.fp"));
    // Two zeroed window-sized textures, which only the programs draw with: a game without
    // them would hold 8 MiB for nothing.
    if (programsLoaded(e.fullBlurShader, e.simpleBlendShader)) {
        e.blurSceneTexture = EmptyTexture(1024, 1024);
        e.blurTexture = EmptyTexture(1024, 1024);
    }
}

void initGlow(EffectsState& e, ShaderManager& shaders) {
    if (!shaders.hardware.fragmentProgram) return;
    e.glowBufferSize = 0;
    e.glowBlurBufferSize = 0;
    e.fastBlurShader = shaders.addFragmentShader("", Path("shaders/fastblur.fp"));
    e.exposureShader = shaders.addFragmentShader("", Path("shaders/exposure.fp"));
}

void renderBlur(EffectsState& e, ShaderManager& shaders) {
    const EngineSettings& s = *engineSettings;
    if (!shaders.hardware.fragmentProgram || !s.blurOn || !(s.blurAlpha > 0.0f)) return;
    if (!programsLoaded(e.fullBlurShader, e.simpleBlendShader)) return;
    resizeBlurBuffer(e);
    const int width = s.width;
    const int height = s.height;
    // A window past the largest buffer cannot be copied whole.
    if (!windowFits(width, height, e.blurBufferSize)) return;

    copyWindowInto(e.blurSceneTexture, width, height);
    fullWindowState(shaders.gl, width, height);
    blurPass(e, shaders, width, height);

    clearBlack();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    shaders.bind(e.simpleBlendShader);
    shaders.setFragmentScalar(s.blurAlpha);
    // The quarter picture's pixels: the window's top-left quarter of columns and rows, rounded
    // down, which its quad covers whole.
    const int columns = std::max(1, width / 4);
    const int rows = std::max(1, height / 4);
    texelLimits(shaders, e.blurBufferSize, 0, height - rows, columns - 1, height - 1);
    compositeUnits(e.blurTexture, e.blurSceneTexture);
    const float u = static_cast<float>(width) / static_cast<float>(e.blurBufferSize);
    const float v = static_cast<float>(height) / static_cast<float>(e.blurBufferSize);
    const float quarter[4][2] = {{0, 0.75f * v}, {0.25f * u, 0.75f * v}, {0.25f * u, v}, {0, v}};
    const float frame[4][2] = {{0, v}, {u, v}, {u, 0}, {0, 0}};
    compositeQuad(quarter, frame);
    unbindPrograms();
}

void renderGlow(EffectsState& e, ShaderManager& shaders) {
    const EngineSettings& s = *engineSettings;
    if (!shaders.hardware.fragmentProgram || !(s.glowExposure > 0.0f)) return;
    if (!programsLoaded(e.fastBlurShader, e.exposureShader)) return;
    resizeGlowBuffers(e);
    const int width = s.width;
    const int height = s.height;
    if (!windowFits(width, height, e.glowBufferSize) || e.glowBlurBufferSize == 0) return;

    copyWindowInto(e.glowSceneTexture, width, height);
    clampAndFilter(e.glowBlurTexture);
    fullWindowState(shaders.gl, width, height);
    glowPass(e, shaders, width, height);

    clearBlack();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    unbindPrograms();
    compositeUnits(e.glowBlurTexture, e.glowSceneTexture);
    shaders.bind(e.exposureShader);
    const float k = 1.0f / (1.0f + s.glowExposure);
    shaders.setFragmentParameter(0, Vector4(k, k, k, 0.0f));
    const float uq = static_cast<float>(width) * 0.25f / static_cast<float>(e.glowBlurBufferSize);
    const float vq = static_cast<float>(height) * 0.25f / static_cast<float>(e.glowBlurBufferSize);
    const float uf = static_cast<float>(width) / static_cast<float>(e.glowBufferSize);
    const float vf = static_cast<float>(height) / static_cast<float>(e.glowBufferSize);
    const float blurred[4][2] = {{0, 0}, {uq, 0}, {uq, vq}, {0, vq}};
    const float frame[4][2] = {{0, vf}, {uf, vf}, {uf, 0}, {0, 0}};
    compositeQuad(blurred, frame);
    unbindPrograms();
    // The glow has drawn over the bars.
    if (s.widescreenOn) drawWidescreenBars(shaders.gl, 20.0f);
}
