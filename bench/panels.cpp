// The 2D pass with 2,000 textured panels on 20 pictures, against the same quads drawn with
// bare immediate-mode calls; and one thumbnail grid of 5,000 pictures scrolled for 500
// frames, against the same grid standing still (the display list called, nothing rebuilt),
// once as whole frames and once with nothing rasterised.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "kinds/LevelAdd.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Bmp.h"
#include "scene/Level.h"
#include "ui/Layer2d.h"
#include "ui/Layer2dState.h"
#include "ui/Panel.h"
#include "ui/Thumbnails.h"

namespace {

constexpr int panelCount = 2000;
constexpr int pictureCount = 20;
constexpr int thumbnailCount = 5000;
constexpr int scrollFrames = 500;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `rounds` frames, in seconds.
double bestFrame(int rounds, const std::function<void()>& frame) {
    frame();
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) best = std::min(best, seconds(frame));
    return best;
}

void writePicture(const std::string& name, unsigned char shade) {
    std::vector<unsigned char> pixels(32 * 32 * 3, shade);
    ImageData image;
    image.pixels = pixels.data();
    image.width = image.height = 32;
    image.bytesPerPixel = 3;
    image.bitsPerPixel = 24;
    image.dataSize = static_cast<uint32_t>(pixels.size());
    image.loaded = true;
    bmpLoader.save(Path(name), image);
}

}  // namespace

int main() {
    ShaderManager shaders(hardware);
    Layer2dState layer(shaders);
    ScratchFolder scratch("panels");
    if (!bench::openGlWindow("panels", 1024, 768)) return 1;
    glDepthFunc(GL_LEQUAL);

    for (int i = 0; i < pictureCount; ++i) writePicture("picture" + std::to_string(i) + ".bmp", static_cast<unsigned char>(10 * i));
    Level* level = new Level();
    currentLevel = level;
    levels.push_back(level);
    for (int i = 0; i < panelCount; ++i) {
        const std::string name = "panel" + std::to_string(i);
        addObject(*level, name, "panel");
        Panel& panel = *level->panelMap.get(name);
        panel.loadImage(Panel::Image::Main, Path("picture" + std::to_string(i % pictureCount) + ".bmp"));
        panel.pos = Vector3(static_cast<float>((i * 37) % 992), -static_cast<float>((i * 53) % 736), static_cast<float>(i % 10));
    }
    const double pass = bestFrame(20, [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        pickPanels2d(layer);
        drawLayer2d(layer);
    });
    // The same quads, textures and state with nothing but the GL calls.
    const double bare = bestFrame(20, [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        for (const Panel* panel : level->panels) {
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(panel->imageTexture));
            glColor4f(1, 1, 1, 1);
            const float x = panel->pos.x, y = panel->pos.y, z = panel->pos.z;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex3f(x, y, z);
            glTexCoord2f(1, 0);
            glVertex3f(x + 32, y, z);
            glTexCoord2f(1, -1);
            glVertex3f(x + 32, y - 32, z);
            glTexCoord2f(0, -1);
            glVertex3f(x, y - 32, z);
            glEnd();
        }
    });
    // The grid alone in a Level of its own, drawn with the 2D pass's state: the frames
    // differ only in whether the grid is laid out and compiled again.
    Level* gridLevel = new Level();
    currentLevel = gridLevel;
    levels.push_back(gridLevel);
    addObject(*gridLevel, "grid", "thumbnails");
    Thumbnails& grid = *gridLevel->thumbnailsMap.get("grid");
    grid.scale.x = 1000;
    for (int i = 0; i < thumbnailCount; ++i) grid.addFile("picture" + std::to_string(i % pictureCount) + ".bmp");
    drawLayer2d(layer);
    // Frames of the grid, standing still or scrolled by 3 pixels each, the best of five
    // alternating rounds of 100 frames against the load of a shared machine; the second
    // pair with an empty scissor box, so that only the grid's own work is left: the layout
    // and list compile a still grid skips, against the list call both make. A whole frame is
    // finished before the next starts, as a shown frame's swap waits for its pixels: run on,
    // a threaded rasteriser would draw one frame while the next is laid out, and the layout
    // a still grid saves would hide behind it.
    bool wholeFrames = true;
    const auto gridFrames = [&](bool scroll) {
        return seconds([&] {
                   for (int i = 0; i < scrollFrames / 5; ++i) {
                       if (scroll) grid.pos.y += 3;
                       grid.draw();
                       if (wholeFrames) glFinish();
                   }
               }) /
               (scrollFrames / 5);
    };
    const auto bestOfRounds = [&](double& still, double& scrolling) {
        still = scrolling = 1e300;
        for (int round = 0; round < 5; ++round) {
            still = std::min(still, gridFrames(false));
            scrolling = std::min(scrolling, gridFrames(true));
        }
    };
    double still = 0, scrolling = 0, stillWork = 0, scrollingWork = 0;
    bestOfRounds(still, scrolling);
    wholeFrames = false;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    grid.pos.y = 0;
    bestOfRounds(stillWork, scrollingWork);
    glDisable(GL_SCISSOR_TEST);

    const double perPanel = pass / panelCount;
    const double bareInPanel = bare / panelCount;
    const double panelRatio = perPanel / bareInPanel;
    const double gridRatio = scrolling / still;
    const double workRatio = scrollingWork / stillWork;
    std::printf("panels benchmark: %d panels on %d pictures; a grid of %d thumbnails, %d frames\n", panelCount,
                pictureCount, thumbnailCount, scrollFrames);
    std::printf("2D pass per panel   %8.1f ns\n", perPanel * 1e9);
    std::printf("bare quad per panel %8.1f ns\n", bareInPanel * 1e9);
    std::printf("grid frame, still     %8.1f us\n", still * 1e6);
    std::printf("grid frame, scrolling %8.1f us\n", scrolling * 1e6);
    std::printf("grid work, still      %8.1f us\n", stillWork * 1e6);
    std::printf("grid work, scrolling  %8.1f us\n", scrollingWork * 1e6);
    bench::printResult("2D pass per panel per frame", bench::number(perPanel * 1e9, 1, "ns"),
                       "bare textured quad " + bench::number(bareInPanel * 1e9, 1, "ns"), panelRatio,
                       bench::atMost(panelRatio, 3.0));
    // On a software rasteriser the ~110 cells in the window cost the same in both frames and
    // most of either, so the second row, with nothing rasterised, shows the saving itself.
    bench::printResult("thumbnail grid frame scrolling over standing still", bench::number(scrolling * 1e6, 1, "us"),
                       "standing still " + bench::number(still * 1e6, 1, "us"), gridRatio,
                       bench::atLeast(gridRatio, 1.05));
    bench::printResult("thumbnail grid work scrolling over standing still (nothing rasterised)",
                       bench::number(scrollingWork * 1e6, 1, "us"),
                       "standing still " + bench::number(stillWork * 1e6, 1, "us"), workRatio,
                       bench::atLeast(workRatio, 1.4));
    destroyGLWindow(glWindow);
    return 0;
}
