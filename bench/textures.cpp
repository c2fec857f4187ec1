// Decoding a 4000 x 3000 JPEG with the engine's reader against djpeg writing the whole
// picture to a file in memory (/dev/shm), in the same run; then loading and uploading it as
// a mipmapped texture. The upload needs a GL window: without a display the program runs
// itself again under the tests' private X server.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "platform/Window.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"
#include "render/images/Jpg.h"
#include "render/images/Textures.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 4000;
constexpr int height = 3000;
constexpr int rounds = 5;

// The steady clock only moves forward, so setting the system time during a run cannot distort a
// measurement.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A photo-like picture (gradients with fine detail), encoded by cjpeg at quality 90.
bool makeJpeg(const fs::path& jpeg) {
    const fs::path ppm = jpeg.parent_path() / "source.ppm";
    std::FILE* file = std::fopen(ppm.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    // One row of binary RGB, three bytes a pixel and no padding, as P6 expects; the single buffer
    // is refilled for each row.
    std::vector<unsigned char> row(width * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The exclusive or with the row's low four bits roughens a smooth ramp: at x = 2000, y
            // = 5 it is 127 ^ 5 = 122.
            row[3 * x] = static_cast<unsigned char>((x * 255 / width) ^ (y & 15));
            row[3 * x + 1] = static_cast<unsigned char>(y * 255 / height);
            // The cast keeps the value modulo 256, which makes a diagonal sawtooth: x + y = 37
            // gives 259, stored as 3.
            row[3 * x + 2] = static_cast<unsigned char>((x + y) * 7);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    // Closing flushes the buffered rows, so cjpeg, a separate process, finds the whole picture on
    // disk.
    std::fclose(file);
    const std::string command = "cjpeg -quality 90 -outfile '" + jpeg.string() + "' '" + ppm.string() + "'";
    // Zero needs both a shell that started and a cjpeg that succeeded; a machine without cjpeg
    // ends up here as false.
    return std::system(command.c_str()) == 0;
}

// Each step needs the one before it, and the first failure gives false. On success the window and
// its current context stay open, since the texture loads in main need them.
bool openGlWindow() {
    if (!platform::initVideo()) return false;
    platform::PixelFormat format;
    platform::NativeWindow* window = platform::createWindow("bench", 0, 0, 64, 64, platform::WindowStyle::Overlapped,
                                                            false, false, format, nullptr);
    if (!window) return false;
    platform::GLContextHandle context = platform::createGLContext(window);
    return context && platform::makeContextCurrent(window, context);
}

}  // namespace

int main(int, char** argv) {
    // The variable marks the second start: if the wrapper still provides no DISPLAY, the program
    // carries on without a window instead of starting itself forever.
    if (!std::getenv("DISPLAY") && !std::getenv("QZ_BENCH_UNDER_XVFB")) {
        setenv("QZ_BENCH_UNDER_XVFB", "1", 1);
        const std::string wrapper = std::string(QZ_SOURCE_DIR) + "/tests/support/with-xvfb.sh";
        // On success execl replaces this process and never returns, so the lines after it run only
        // on failure.
        execl("/bin/bash", "bash", wrapper.c_str(), argv[0], static_cast<char*>(nullptr));
        std::perror("with-xvfb.sh");
        return 1;
    }
    engineSettings = new EngineSettings();
    const ScratchFolder folder("textures");
    const fs::path jpeg = folder.path() / "picture.jpg";
    if (!makeJpeg(jpeg)) {
        std::fprintf(stderr, "cannot make the JPEG with cjpeg\n");
        return 1;
    }
    // The process id keeps two runs at the same time from writing to one file.
    const std::string output = "/dev/shm/qzbench-textures-" + std::to_string(getpid()) + ".ppm";
    const std::string djpeg = "djpeg -outfile '" + output + "' '" + jpeg.string() + "'";

    // Best of several rounds, alternating, with the JPEG in the page cache for both.
    double ownBest = 1e30, toolBest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        ImageData image = jpgLoader.loadFile(Path("picture.jpg"));
        ownBest = std::min(ownBest, secondsSince(start));
        // Checked outside the timed part; a failed or wrongly sized decode ends the run before its
        // time can be reported.
        if (!image.loaded || image.width != width || image.height != height) {
            std::fprintf(stderr, "the reader failed: %s\n", image.error.c_str());
            return 1;
        }
        freePixels(image.pixels);

        // This time includes starting the shell and djpeg as well as writing the picture.
        start = std::chrono::steady_clock::now();
        const int status = std::system(djpeg.c_str());
        toolBest = std::min(toolBest, secondsSince(start));
        // Removed before the status is looked at, so a failed djpeg leaves no partial picture in
        // memory either.
        std::remove(output.c_str());
        if (status != 0) {
            std::fprintf(stderr, "djpeg failed\n");
            return 1;
        }
    }
    const double megapixels = double(width) * height / 1e6;
    std::printf("picture        %d x %d (%.1f Mpixel)\n", width, height, megapixels);
    std::printf("engine reader  %8.1f Mpixel/s\n", megapixels / ownBest);
    std::printf("djpeg to shm   %8.1f Mpixel/s\n", megapixels / toolBest);

    if (openGlWindow()) {
        // Needs the context that openGlWindow has just made current.
        loadExtensions(hardware);
        double uploadBest = 1e30;
        for (int i = 0; i < 2; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const int texture = loadTexture(Path("picture.jpg"));
            uploadBest = std::min(uploadBest, secondsSince(start));
            if (texture == -1) {
                std::fprintf(stderr, "loadTexture failed: %s\n", imageDataOf(-1).error.c_str());
                return 1;
            }
        }
        std::printf("load + mipmapped upload %8.1f Mpixel/s\n", megapixels / uploadBest);
    } else {
        // Having no window is not an error: the decode result below is still printed.
        std::printf("load + mipmapped upload: no GL window\n");
    }

    // Time over time, so higher is better for the engine: djpeg at 0.09 s against 0.10 s gives
    // 0.9, within the target of 0.8, while 0.12 s gives 0.75 and misses it.
    const double ratio = toolBest / ownBest;
    bench::printResult("JPEG decode 4000x3000", bench::number(megapixels / ownBest, 1, "Mpixel/s"),
                       "djpeg to /dev/shm " + bench::number(megapixels / toolBest, 1, "Mpixel/s"), ratio,
                       bench::atLeast(ratio, 0.8));
    return 0;
}
