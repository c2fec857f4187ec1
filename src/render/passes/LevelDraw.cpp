#include "render/passes/LevelDraw.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/GlRecord.h"
#include "scene/Level.h"
#include "scene/Fog.h"

void applyLevelEnvironment(const Level& level) {
    applyFog(level.fog);
    const Vector3& ambient = level.ambient;
    const GLfloat light[4] = {ambient.x, ambient.y, ambient.z, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light);
}

void deleteList(unsigned int& list) {
    if (list != 0) glDeleteLists(list, 1);
    list = 0;
}

void deleteTextures(std::vector<TextureImage>& entries) {
    for (TextureImage& entry : entries) {
        if (!entry.uploaded) continue;
        GLuint id = entry.glId;
        glDeleteTextures(1, &id);
    }
}

void applyFog(const Fog& fog) {
    glClearColor(fog.r, fog.g, fog.b, 1.0f);
    const GLfloat color[4] = {fog.r, fog.g, fog.b, fog.on ? 1.0f : 0.0f};
    glFogfv(GL_FOG_COLOR, color);
    if (fog.on) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glHint(GL_FOG_HINT, GL_NICEST);
    } else {
        glDisable(GL_FOG);
    }
    glFogf(GL_FOG_START, fog.near);
    glFogf(GL_FOG_END, fog.far);
}

void clearFogBackground(GlRecord& gl, const Fog& fog) {
    if (!engineSettings || !engineSettings->glowOn) {
        glClearColor(fog.r, fog.g, fog.b, 1.0f);
        return;
    }
    glDisable(GL_DEPTH_TEST);
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
    }
    gl.matrixMode(GL_PROJECTION);
    gl.loadIdentity();
    gl.ortho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    gl.matrixMode(GL_MODELVIEW);
    gl.loadIdentity();
    glDisable(GL_LIGHTING);
    glColor3f(fog.r, fog.g, fog.b);
    // The quad winds clockwise on the screen. Culled, it is still a draw to the GL: the
    // software rasterizer then bins every later clear of the frame to each tile instead of
    // folding it into the clear at the frame's start. Where the culling is not known, it is
    // drawn.
    if (gl.culls(true)) {
        // Nothing of it would reach a pixel; the texture coordinate it would leave is set.
        glTexCoord2f(0.0f, 1.0f);
        return;
    }
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

void clearLevelBackground(GlRecord& gl, const Level& level) {
    clearFogBackground(gl, level.fog);
}

void drawRedOverlay() {
    const int width = engineSettings ? engineSettings->width : 0;
    const int height = engineSettings ? engineSettings->height : 0;
    windowProjection(nullptr, width, height, windowPixels(width, height, -1.0, 1.0));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(static_cast<float>(width), 0.0f, 0.0f);
    glVertex3f(static_cast<float>(width), static_cast<float>(-height), 0.0f);
    glVertex3f(0.0f, static_cast<float>(-height), 0.0f);
    glEnd();
}
