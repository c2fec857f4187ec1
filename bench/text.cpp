// Text measured and drawn per frame: 1,000 lines of 80 characters in a block font. Drawing
// is compared with bare glCallLists of the same characters, one call per line, in the same
// run and window. Then the heap a script's text.loadFont holds when it loads a font again
// under one name, and when such a load fails: after 10,000 loads against after 1,000.
#include <GL/gl.h>
#include <malloc.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../tests/support/FontFiles.h"
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "render/device/Extensions.h"
#include "script/Script.h"
#include "ui/FontManager.h"

namespace {

constexpr int lineCount = 1000;
constexpr int lineLength = 80;
constexpr int frames = 30;
constexpr double characters = double(lineCount) * lineLength;

// The best of `frames` runs, in nanoseconds per character.
double nanosecondsPerCharacter(const std::function<void()>& frame) {
    return bench::bestFrameSeconds(frames, frame) * 1e9 / characters;
}

// The heap the process holds, the blocks mapped apart included.
double heldMiB() {
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// The heap held once a script has loaded `file` under the name "again" 1,000 times, and once
// it has done so 10,000 times, its garbage collected; false when the script fails.
bool heapOverLoads(const std::string& file, double& after1000, double& after10000) {
    Script& script = Script::instance();
    const std::string load = "for i = 1, n do text.loadFont('again', '" + file + "') end collectgarbage()";
    if (!script.doString("n = 1000 " + load)) return false;
    after1000 = heldMiB();
    if (!script.doString("n = 9000 " + load)) return false;
    after10000 = heldMiB();
    return true;
}

}  // namespace

int main() {
    ScratchFolder scratch("text");
    if (!bench::openGlWindow("text", 1024, 768)) return 1;

    fonttest::FontFileBuilder::blockFont(6, 10, 7).write("block.qzf");
    // Each load added a font that was never freed, with its texture and lists: 5,000 held
    // 1.1 GB, and 20,000 failed ones 0.6 GB.
    FontManager::registerScript();
    double reloaded1000 = 0, reloaded10000 = 0, failed1000 = 0, failed10000 = 0;
    if (!heapOverLoads("block.qzf", reloaded1000, reloaded10000) ||
        !heapOverLoads("missing.qzf", failed1000, failed10000)) {
        std::fprintf(stderr, "a script's font loads failed\n");
        return 1;
    }
    std::printf("heap after 1,000 and 10,000 loads of a font under one name: %.1f and %.1f MiB\n", reloaded1000,
                reloaded10000);
    std::printf("then after 1,000 and 10,000 failed loads under it: %.1f and %.1f MiB\n", failed1000, failed10000);
    bench::printResult("heap after 10,000 loads of a font under one name", bench::number(reloaded10000, 1, "MiB"),
                       "after 1,000 " + bench::number(reloaded1000, 1, "MiB"), reloaded10000 / reloaded1000,
                       bench::atMost(reloaded10000 / reloaded1000, 1.1));
    bench::printResult("heap after 10,000 failed loads of a font under one name", bench::number(failed10000, 1, "MiB"),
                       "after 1,000 " + bench::number(failed1000, 1, "MiB"), failed10000 / failed1000,
                       bench::atMost(failed10000 / failed1000, 1.1));

    const int font = fontManager.loadFont(Path("block.qzf"));
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < lineCount; ++i) {
        std::string line;
        for (int j = 0; j < lineLength; ++j) line.push_back(static_cast<char>(' ' + (i * 7 + j * 13) % 95));
        text += line;
        if (i + 1 < lineCount) text += '\n';
        lines.push_back(std::move(line));
    }
    glColor4f(1, 1, 1, 1);
    // White, with no depth test in the window.
    const TextDrawState state{Vector4(1, 1, 1, 1), true};

    volatile float sink = 0;
    const double measuring = nanosecondsPerCharacter([&] { sink = sink + fontManager.getSize(font, text).x; });
    const double drawing = nanosecondsPerCharacter([&] {
        glClear(GL_COLOR_BUFFER_BIT);
        fontManager.drawText(font, 0, 0, 0, text, 1, 1, state);
    });
    // The same glyph lists, lines and state with nothing but the calls themselves.
    const Font& f = *fontManager.font(font);
    const double bare = nanosecondsPerCharacter([&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1024, -768, 0, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, f.texture);
        glListBase(f.listBase);
        float y = 0;
        for (const std::string& line : lines) {
            glLoadIdentity();
            glTranslatef(0, y, 0);
            glCallLists(lineLength, GL_UNSIGNED_BYTE, line.data());
            y -= f.lineHeight;
        }
        glListBase(0);
    });

    const double ratio = drawing / bare;
    std::printf("text benchmark: %d lines of %d characters, best of %d frames\n", lineCount, lineLength, frames);
    std::printf("measuring        %8.2f ns/character\n", measuring);
    std::printf("drawing          %8.2f ns/character\n", drawing);
    std::printf("bare glCallLists %8.2f ns/character\n", bare);
    bench::printResult("measuring per character", bench::number(measuring, 2, "ns"), "none", 0,
                       bench::Target{"none", true});
    bench::printResult("drawing per character", bench::number(drawing, 2, "ns"),
                       "bare glCallLists " + bench::number(bare, 2, "ns"), ratio, bench::atMost(ratio, 1.5));

    destroyGLWindow(glWindow);
    return 0;
}
