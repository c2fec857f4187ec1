#pragma once

// A real GL window for drawing tests of the 2D text code: opened once per test program
// under the private X server, with the engine settings at their defaults and the window's
// size for each test, and pixels read back from the back buffer in the 2D layer's
// coordinates.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <vector>

#include "EngineSettingsScope.h"
#include "app/WindowProc.h"
#include "core/GLWindow.h"
#include "platform/Window.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"

namespace drawtest {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class TextDrawTest : public testing::Test {
protected:
    static constexpr int width = 320;
    static constexpr int height = 240;

    void SetUp() override {
        if (!platform::initVideo()) GTEST_SKIP() << "no display";
        // Kept apart from `glWindow`, which tests of the window code open and close as their own.
        static WindowClassRecord classRecord;
        static GLWindow window;
        static bool opened = [] {
            if (!registerWindowClass(classRecord) || !readDesktopMode()) return false;
            glWindow = GLWindow();
            glWindow.classRecord = &classRecord;
            glWindow.title = "text";
            glWindow.bitsPerPixel = 32;
            glWindow.width = width;
            glWindow.height = height;
            const bool made = createGLWindow(glWindow);
            if (made) loadExtensions(hardware);
            window = glWindow;
            return made && engineSettings->width == width && engineSettings->height == height;
        }();
        ASSERT_TRUE(opened);
        glWindow = window;
        ASSERT_TRUE(platform::makeContextCurrent(glWindow.hWnd, glWindow.hRC));
        // The window's size, as opening it set it; another test may have set another since.
        engineSettings->width = width;
        engineSettings->height = height;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        // Widths an earlier draw in this context left behind (a 2D line's, say).
        glLineWidth(1.0f);
        glPointSize(1.0f);
    }

    // The back buffer, once, so that many pixels can be asked for cheaply.
    void readBack() {
        glFinish();
        pixels.assign(static_cast<size_t>(width * height * 3), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }

    // The pixel whose top-left corner is (x, y) in the 2D layer's coordinates (y from 0 at
    // the top edge down to -height).
    Rgb at(int x, int y) const {
        const int row = height + y - 1;  // from the bottom
        const size_t i = static_cast<size_t>((row * width + x) * 3);
        return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    // The lit pixels' bounding box {left, top, right, bottom}, exclusive right and bottom,
    // in the 2D layer's coordinates with y counted downward as positive rows.
    std::array<int, 4> litBox() const {
        std::array<int, 4> box{width, height, 0, 0};
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const Rgb c = at(x, -row);
                if (c.r + c.g + c.b == 0) continue;
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], row);
                box[2] = std::max(box[2], x + 1);
                box[3] = std::max(box[3], row + 1);
            }
        return box;
    }

    std::vector<unsigned char> pixels;
    EngineSettingsScope settings;
};

}  // namespace drawtest
