#pragma once

// A benchmark's GL window, opened through the engine's own window code.

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/WindowProc.h"
#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "platform/Window.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"

namespace bench {

// Opens a width x height window with a current context and the GL extensions loaded, and
// makes the engine settings if there are none yet. On failure it says why on standard error
// ("<name> benchmark: ...") and returns false.
inline bool openGlWindow(const char* name, int width, int height) {
    if (!engineSettings) engineSettings = new EngineSettings();
    static WindowClassRecord classRecord;
    if (!platform::initVideo() || !registerWindowClass(classRecord) || !readDesktopMode()) {
        std::fprintf(stderr, "%s benchmark: no display\n", name);
        return false;
    }
    static std::string title;
    title = std::string(name) + " benchmark";
    glWindow.classRecord = &classRecord;
    glWindow.title = title.c_str();
    glWindow.bitsPerPixel = 32;
    glWindow.width = width;
    glWindow.height = height;
    if (!createGLWindow(glWindow)) {
        std::fprintf(stderr, "%s benchmark: no GL window\n", name);
        return false;
    }
    loadExtensions(hardware);
    return true;
}

// A width x height window of 24 colour bits with a current context, opened through the
// platform layer alone: for benchmarks that time the draw paths without the engine's window.
inline bool openBareGlWindow(int width, int height) {
    if (!platform::initVideo()) return false;
    platform::PixelFormat format;
    format.colourBits = 24;
    platform::NativeWindow* window = platform::createWindow("bench", 0, 0, width, height,
                                                            platform::WindowStyle::Overlapped, false, false, format, nullptr);
    if (!window) return false;
    platform::GLContextHandle context = platform::createGLContext(window);
    return context && platform::makeContextCurrent(window, context);
}

// The shortest of `count` runs of a frame in seconds, GL work finished in each, after one
// run to warm up (the first draw makes lists, fonts and programs).
inline double bestFrameSeconds(int count, const std::function<void()>& frame) {
    frame();
    double best = 1e300;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        glFinish();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace bench
