#include "app/Frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "kinds/ObjectTables.h"
#include "levelfile/LevelLoad.h"
#include "media/Audio.h"
#include "platform/Events.h"
#include "app/AppRenderState.h"
#include "render/device/Hardware.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/images/ImageData.h"
#include "render/images/Textures.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/Overlays.h"
#include "render/passes/SceneDraw.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Physics.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"
#include "ui/Layer2d.h"

void updateFrame() {
    profiler.start("update");
    profiler.beginFrame();
    // The requests that script code asked for in the middle of engine work, and the binding
    // nodes removed then, go between frames at the latest.
    Script::instance().runWaiting();
    mouse.update();
    keyboard.update();

    profiler.start("audio");
    Audio::update();
    profiler.stop("audio", false);

    applyTextureLevel();

    if (!engineSettings->paused && !levelLoading) {
        profiler.reset("syncto");
        profiler.reset("syncfrom");
        profiler.start("script");
        // An error in perframe() has gone to the script messages; the frame goes on.
        Script::instance().doString(
            "if perframe~=nil and type(perframe)=='function' then perframe() end");
        profiler.stop("script", false);
        // A Level switch that script code run by the table builds (a finalizer) asks for waits
        // for the next frame: the Level stays current to the end of the update.
        if (Level* level = currentLevel) {
            applyLevelEnvironment(*level);
            level->update();
            bindDueMaterialTables(*level);
            updateAnimations(*level);
        }
        updatePhysics();
    }
    profiler.stop("update", false);
}

// The panels' pick, whose click handlers run before the 2D layer is drawn, so that the
// draw shows what they changed.
static void pickAndDrawLayer2d(AppRenderState& render) {
    profiler.start("picking2d");
    pickPanels2d(render.layer2d);
    profiler.stop("picking2d", false);
    drawLayer2d(render.layer2d);
}

// Every drawing pass of an unpaused frame, in order.
static void drawFrame(AppRenderState& render) {
    const EngineSettings& settings = *engineSettings;
    GlRecord& gl = render.shaders.gl;
    if (currentLevel != nullptr) clearLevelBackground(gl, *currentLevel);

    profiler.start("picking");
    if (settings.pickerOn && currentLevel != nullptr) pickObjects3d(*currentLevel);
    profiler.stop("picking", false);

    // Read after picking: a picked polymesh's script function may switch the Level.
    Level* level = currentLevel;
    if (level != nullptr && level->camera != nullptr) {
        applyCameraProjection(gl, *level, *level->camera);
        level->camera->update(level->collideMeshes);
        loadCameraView(gl, *level->camera);
    }

    profiler.stop("overhead", false);
    profiler.start("render");

    if (level != nullptr) {
        const bool programs = render.hardware.fragmentProgram;
        const bool reflective = !level->reflectiveMeshes.empty();
        if (settings.water == "best" && programs) renderWaterReflection(render.water, render.scene, *level);
        if (reflective && programs) renderReflectionTextures(render.reflection, render.scene, *level);

        drawScene(render.scene, *level);

        if (reflective) {
            if (programs && settings.reflect == "best") {
                renderReflectiveObjects(render.reflection, render.shaders, *level);
            } else if (settings.reflect == "bad") {
                renderReflectiveObjectsFixed(gl, *level);
            }
        }

        if (settings.water == "best" && programs) {
            renderWater(render.water, render.shaders, *level);
        } else if (settings.water == "best" || settings.water == "good" || settings.water == "bad") {
            renderWaterFixed(gl, render.water, *level);
        }

        if (level->water != nullptr) {
            drawTransparent(render.scene, *level, level->water->pos.y, 1, false);
        } else {
            drawTransparent(render.scene, *level, 0.0f, 1, true);
        }
    } else {
        // No Level: no transparent pass, so none is the latest.
        render.scene.transparentMeshes.clear();
    }
    drawWidescreenBars(gl, 0.0f);

    // Read once: a click handler that changes engine.glow.panels moves the layer from the next
    // frame on, and the panels are picked and drawn once in this one.
    const bool glowPanels = settings.glowPanels;
    if (glowPanels) pickAndDrawLayer2d(render);
    profiler.start("glow");
    if (settings.blurOn) renderBlur(render.effects, render.shaders);
    if (settings.glowOn) renderGlow(render.effects, render.shaders);
    profiler.stop("glow", false);
    if (!glowPanels) pickAndDrawLayer2d(render);

    drawCursor(gl);
    profiler.stop("render", false);
}

void renderFrame(AppRenderState& render) {
    // A script's calls since the frame before (a thumbnail, a level load) set the matrices and
    // the viewport around the record.
    GlRecord& gl = render.shaders.gl;
    gl.forget();
    gl.cullFaces(true);
    gl.cullFace(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!engineSettings->paused) drawFrame(render);
    profiler.start("overhead");

    limitFrameRate();

    EngineSettings& settings = *engineSettings;
    if (!settings.framebufferPath.text.empty()) {
        std::string reason;
        // A capture that fails is said like a failed call, not only in a log.
        if (!captureFrame(settings.framebufferPath, settings.width, settings.height, &reason))
            ScriptMessages::instance().add("saveframebuffer error: could not write '" + settings.framebufferPath.text +
                                           "': " + reason);
        settings.framebufferPath.text = "";
    }
}

namespace {

// Milliseconds a frame lasts at `fps` frames a second; 0 for no limit (0, negative, not a
// number or infinite).
double framePeriod(float fps) {
    if (!(fps > 0.0f) || fps == std::numeric_limits<float>::infinity()) return 0.0;
    return 1000.0f / fps;
}

}  // namespace

FramePace framePace;

int frameLimitSleep(float fps, double elapsed) {
    const double duration = framePeriod(fps) - elapsed;
    // Not positive, or not a number: no sleep.
    if (!(duration >= 1.0)) return 0;
    if (duration >= 2147483647.0) return 2147483647;
    return static_cast<int>(duration);
}

int FramePace::sleepAt(double now, float pauseFps, float limitFps) {
    const double period = std::max(framePeriod(pauseFps), framePeriod(limitFps));
    if (!(period > 0.0)) {
        began = now;
        return 0;
    }
    double elapsed = now - began;
    if (std::isnan(elapsed) || elapsed < -period) {
        // The first limited frame, or a clock that went back: the frame begins now.
        began = now;
        elapsed = 0.0;
    } else if (elapsed >= period) {
        began = now;
        return 0;
    }
    // The deadline, not the wake-up, begins the next frame: sleeps cut to whole milliseconds
    // and late wake-ups even out over the frames.
    const int sleep = std::max(frameLimitSleep(pauseFps, elapsed), frameLimitSleep(limitFps, elapsed));
    began += period;
    return sleep;
}

void limitFrameRate() {
    const EngineSettings& settings = *engineSettings;
    // The time since the frame began, not the profiler's seconds since its last rate mark: a
    // limiter that took those as milliseconds slept a whole period after each frame's work.
    const int sleep = framePace.sleepAt(static_cast<double>(Profiler::ticks()),
                                        settings.paused ? settings.pauseFps : 0.0f, settings.limitFps);
    // A quit request ends the sleep at once: a tiny rate can ask for days.
    if (sleep > 0) platform::sleepUnlessQuit(static_cast<uint64_t>(sleep));
}

bool captureFrame(const Path& path, int width, int height, std::string* reason) {
    const auto refuse = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    const std::string extension = extensionOf(path.text);
    if (extension != "bmp" && extension != "tga") return refuse("a frame is saved as a .bmp or .tga file");
    if (width <= 0 || height <= 0) return refuse("the window has no pixels");
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (size > UINT32_MAX) return refuse("the window is too large for one picture file");
    std::vector<unsigned char> pixels(size);

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    ImageData image;
    image.pixels = pixels.data();  // owned here; ImageData never frees pixels
    image.bytesPerPixel = 3;
    image.bitsPerPixel = 24;
    image.width = width;
    image.height = height;
    image.dataSize = static_cast<uint32_t>(size);
    return saveImageByType(path, image, reason);
}
