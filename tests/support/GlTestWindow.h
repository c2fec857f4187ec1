#pragma once

// GL draw tests: one small hidden window with a current GL context per test process, under
// the private X server that every test of tests/gl/ runs under. Helpers set a known
// projection, run a draw, and read back what it emitted: the geometry through GL feedback,
// or a few pixels of the back buffer.
//
//     TEST(Thing, Draws) {
//         ASSERT_TRUE(gltest::ready());
//         gltest::pixelProjection();
//         auto polygons = gltest::feedback([] { drawThing(); });
//     }

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <vector>

#include "EngineSettingsScope.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "render/device/Extensions.h"
#include "render/device/GlRecord.h"
#include "render/device/Hardware.h"

namespace gltest {

// The window's size: 64 x 64 unless a test fixture holds a WindowSize asking for another
// (a 512 x 512 mirror image is copied from the window). The size is a run-time value, not a
// constant of each file, since every draw test links into one executable.
inline constexpr int defaultWindowSize = 64;
inline int& wantedWindowSize() {
    static int size = defaultWindowSize;
    return size;
}
inline int& openWindowSize() {
    static int size = 0;
    return size;
}
inline int windowWidth() { return openWindowSize(); }
inline int windowHeight() { return openWindowSize(); }

// Held by a fixture (as a member, so it is in place before SetUp): the window has this size
// from the next ready() until the fixture is gone.
class WindowSize {
public:
    explicit WindowSize(int size) : previous(wantedWindowSize()) { wantedWindowSize() = size; }
    ~WindowSize() { wantedWindowSize() = previous; }
    WindowSize(const WindowSize&) = delete;
    WindowSize& operator=(const WindowSize&) = delete;

private:
    int previous;
};

// The test window and its context, kept for a test that lets go of the context and takes it
// up again.
struct OpenWindow {
    platform::NativeWindow* window = nullptr;
    platform::GLContextHandle context = nullptr;
};
inline OpenWindow& openWindow() {
    static OpenWindow open;
    return open;
}

// Opens the window on the first call, makes its context current, and gives it the wanted
// size; true while a context is there. Also sets the settings' current window size to the
// window's, as the engine does.
inline bool ready() {
    static platform::NativeWindow* window = [] {
        if (!platform::initVideo()) return static_cast<platform::NativeWindow*>(nullptr);
        platform::PixelFormat format;
        format.colourBits = 24;
        const int size = wantedWindowSize();
        platform::NativeWindow* opened = platform::createWindow(
            "gl test", 0, 0, size, size, platform::WindowStyle::Overlapped, false, false, format, nullptr);
        if (!opened) return opened;
        platform::GLContextHandle context = platform::createGLContext(opened);
        if (!context || !platform::makeContextCurrent(opened, context)) return static_cast<platform::NativeWindow*>(nullptr);
        openWindowSize() = size;
        openWindow() = {opened, context};
        return opened;
    }();
    if (!window) return false;
    // A test that opened and closed an engine window of its own left another context
    // current, or none.
    if (platform::currentGLContext() != openWindow().context &&
        !platform::makeContextCurrent(window, openWindow().context))
        return false;
    if (openWindowSize() != wantedWindowSize()) {
        openWindowSize() = wantedWindowSize();
        platform::placeWindow(window, platform::WindowStyle::Overlapped, false, 0, 0, windowWidth(), windowHeight());
        // A swap has the GL take the drawable's new size; before it, draws land in buffers
        // of the old size.
        platform::swapBuffers(window);
        // The resize's messages are the test window's own: no window procedure is to see them.
        platform::WindowEvent resized;
        while (platform::peekEvent(resized)) {
        }
    }
    EngineSettings& settings = testEngineSettings();
    settings.width = windowWidth();
    settings.height = windowHeight();
    return true;
}

// Runs `work` with no GL context current, as a script's top-level code runs before the
// window exists; the test window's context is current again afterwards.
inline void withoutContext(const std::function<void()>& work) {
    platform::makeNoContextCurrent();
    work();
    platform::makeContextCurrent(openWindow().window, openWindow().context);
}

// Window pixels as coordinates: x from 0 to the width, y from 0 (bottom) to the height,
// z from -1 to 1; identity modelview, whole-window viewport, no depth test or lighting.
inline void pixelProjection() {
    glViewport(0, 0, windowWidth(), windowHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, windowWidth(), 0, windowHeight(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
}

// Any box of world coordinates as the whole window: an orthographic projection from
// (left, bottom, near) to (right, top, far); identity modelview, whole-window viewport, no
// depth test, lighting or face culling.
inline void orthoProjection(double left, double right, double bottom, double top, double nearZ, double farZ) {
    pixelProjection();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, nearZ, farZ);
    glMatrixMode(GL_MODELVIEW);
}

// A vertex as feedback reports it: window x, y and depth.
struct Vertex {
    float x, y, z;
};

// A point in world coordinates.
struct Point3 {
    double x, y, z;
};

// The world point of a feedback vertex, through the current projection and modelview.
inline Point3 unproject(const Vertex& v) {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    Point3 p{};
    gluUnProject(v.x, v.y, v.z, model, projection, viewport, &p.x, &p.y, &p.z);
    return p;
}

// One emitted primitive: a polygon (GL_POLYGON_TOKEN), a line or a point, with its vertices.
struct Primitive {
    GLfloat token;
    std::vector<Vertex> vertices;
};

// Runs the draw in feedback mode (GL_3D) and returns the primitives it emitted, in order. A
// draw that reads the renderer's record of the GL is told of the mode through it.
inline std::vector<Primitive> feedback(const std::function<void()>& draw,
                                       std::size_t capacity = 1 << 16, GlRecord* record = nullptr) {
    std::vector<GLfloat> buffer(capacity);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    if (record)
        record->renderMode(GL_FEEDBACK);
    else
        glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = record ? record->renderMode(GL_RENDER) : glRenderMode(GL_RENDER);
    std::vector<Primitive> primitives;
    const auto vertexAt = [&](GLint& i) {
        Vertex v{buffer[i], buffer[i + 1], buffer[i + 2]};
        i += 3;
        return v;
    };
    for (GLint i = 0; i < used;) {
        const GLfloat token = buffer[i++];
        Primitive primitive{token, {}};
        if (token == GL_POLYGON_TOKEN) {
            const GLint count = static_cast<GLint>(buffer[i++]);
            for (GLint k = 0; k < count; ++k) primitive.vertices.push_back(vertexAt(i));
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            primitive.vertices.push_back(vertexAt(i));
            primitive.vertices.push_back(vertexAt(i));
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            primitive.vertices.push_back(vertexAt(i));
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
        }
        primitives.push_back(std::move(primitive));
    }
    return primitives;
}

// The R, G, B bytes of one pixel of the back buffer (x, y from the bottom-left corner).
inline std::array<unsigned char, 3> pixel(int x, int y) {
    std::array<unsigned char, 3> rgb{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// The whole back buffer as RGB bytes, rows from the bottom.
using Picture = std::vector<unsigned char>;

inline Picture capture() {
    Picture p(static_cast<std::size_t>(windowWidth() * windowHeight() * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, windowWidth(), windowHeight(), GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// The R, G, B values of one pixel of a captured picture.
inline std::array<int, 3> at(const Picture& p, int x, int y) {
    const std::size_t i = static_cast<std::size_t>((y * windowWidth() + x) * 3);
    return {p[i], p[i + 1], p[i + 2]};
}

// The largest difference of one colour byte between two pictures of the same size.
inline int largestDifference(const Picture& a, const Picture& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Clears the back buffer to a colour (and the depth buffer to 1).
inline void clear(float r = 0, float g = 0, float b = 0) {
    glClearColor(r, g, b, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Clears any GL error left by an earlier test.
inline void clearErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// With the window ready: the driver's extensions and entry points, loaded by the first
// caller only, so that a flag a test switched off is not switched on again by the next load.
inline void loadExtensionsOnce() {
    if (!ready()) return;
    static const bool loaded = (loadExtensions(hardware), true);
    (void)loaded;
}

}  // namespace gltest
