// 3D particle emitters: 100 emitters of 1,000 particles each for 1,000 frames. The update
// (ageing, jitter, motion and rebirth) is compared with a plain loop that adds each
// particle's velocity to its position over the same 100,000 particles, in the same run and
// interleaved with it in blocks of frames. The three draws (line streaks through a buffer
// object, sprites, points) are timed per particle in a small window, each frame finished
// before its clock stops. The figures are the best block or frame, which a busy machine
// disturbs least; the means over all frames go to the log.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "core/Random.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"
#include "render/objects/ObjectDraw.h"
#include "scene/objects/Particle.h"

namespace {

constexpr int emitterCount = 100;
constexpr int particlesPerEmitter = 1000;
constexpr int frames = 1000;
// Update and reference take turns in blocks of this many frames.
constexpr int block = 10;
constexpr double particles = double(emitterCount) * particlesPerEmitter;
constexpr float timeStep = 1.0f;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double nanosecondsPerParticle(double seconds, int frameCount) { return seconds * 1e9 / (particles * frameCount); }

// Time over all frames and of the best block of frames.
struct Timing {
    double total = 0.0;
    double best = 1e300;
    int perBlock = 1;

    void add(double seconds) {
        total += seconds;
        best = std::min(best, seconds);
    }
    double meanNs() const { return nanosecondsPerParticle(total, frames); }
    double bestNs() const { return nanosecondsPerParticle(best, perBlock); }
};

// A grid of 10 x 10 emitters on the ground plane, each raining with some jitter, so that
// every path of the update runs: motion, jitter on all three axes and rebirth.
std::vector<std::unique_ptr<Particle>> makeEmitters() {
    std::vector<std::unique_ptr<Particle>> emitters;
    for (int i = 0; i < emitterCount; ++i) {
        auto e = std::make_unique<Particle>();
        e->number = particlesPerEmitter;
        e->pos = Vector3(static_cast<float>(i % 10) * 12.0f - 54.0f, 20.0f, static_cast<float>(i / 10) * 12.0f - 54.0f);
        e->area = Vector3(10.0f, 2.0f, 10.0f);
        e->velocity = Vector3(0.0f, -0.2f, 0.0f);
        e->velocityRandom = Vector3(0.02f, -0.1f, 0.02f);
        e->velocityJitterAmp = Vector3(0.01f, 0.01f, 0.01f);
        e->velocityJitterFreq = Vector3(0.5f, 0.2f, 0.5f);
        e->scale = Vector3(2.0f, -1.0f, 0.0f);
        e->colorRandom = Vector4(0.0f, 0.5f, 1.0f, 0.0f);
        emitters.push_back(std::move(e));
    }
    return emitters;
}

// A small grey sprite image, made directly: the benchmark times the draw, not the loader.
int makeSpriteTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<unsigned char> pixels(8 * 8 * 4, 200);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return static_cast<int>(name);
}

// Looking down on the grid from above, so that every emitter is in view.
void setCamera() {
    glViewport(0, 0, glWindow.width, glWindow.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -80.0f);
    glRotatef(60.0f, 1.0f, 0.0f, 0.0f);
}

}  // namespace

int main() {
    ScratchFolder scratch("particles");
    if (!bench::openGlWindow("particles", 256, 256)) return 1;

    randomState.seed(2024);
    std::vector<std::unique_ptr<Particle>> emitters = makeEmitters();
    for (auto& e : emitters) e->advance(timeStep);  // the first call makes the pools
    // A warm-up of one lifetime, so that births and deaths are spread over the frames.
    for (int f = 0; f < 200; ++f)
        for (auto& e : emitters) e->advance(timeStep);

    Timing update, plain;
    update.perBlock = plain.perBlock = block;
    for (int done = 0; done < frames; done += block) {
        auto start = Clock::now();
        for (int f = 0; f < block; ++f)
            for (auto& e : emitters) e->advance(timeStep);
        update.add(secondsSince(start));

        start = Clock::now();
        for (int f = 0; f < block; ++f)
            for (auto& e : emitters)
                for (Particle::Item& p : e->items) p.pos += p.velocity * timeStep;
        plain.add(secondsSince(start));
    }
    // Keeps the reference loop's work observable.
    double sink = 0.0;
    for (auto& e : emitters) sink += e->items.front().pos.x;

    // One draw kind for all frames, the update running between frames off the clock.
    const auto drawTime = [&](const std::function<void(Particle&)>& setUp) {
        for (auto& e : emitters) setUp(*e);
        setCamera();
        Timing timing;
        for (int f = 0; f < frames; ++f) {
            for (auto& e : emitters) e->advance(timeStep);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            const auto start = Clock::now();
            for (auto& e : emitters) renderParticle(hardware, *e, nullptr);
            glFinish();
            timing.add(secondsSince(start));
        }
        return timing;
    };
    const bool buffers = hardware.vbo;
    const Timing lines = drawTime([](Particle& e) { e.type = "lines"; });
    const int sprite = makeSpriteTexture();
    const Timing sprites = drawTime([sprite](Particle& e) {
        e.type = "sprite";
        e.texture = sprite;
    });
    const Timing points = drawTime([](Particle& e) { e.type = "points"; });

    const double ratio = update.best / plain.best;
    std::printf("particles benchmark: %d emitters of %d particles, %d frames (%g)\n", emitterCount,
                particlesPerEmitter, frames, sink);
    std::printf("ns per particle and frame  best    mean\n");
    const auto row = [](const char* what, const Timing& t) {
        std::printf("%-22s %9.3f %9.3f\n", what, t.bestNs(), t.meanNs());
    };
    row("update", update);
    row("plain motion", plain);
    row(buffers ? "lines (buffer object)" : "lines (immediate)", lines);
    row("sprites", sprites);
    row("points", points);

    bench::printResult("update per particle per frame", bench::number(update.bestNs(), 3, "ns"),
                       "plain velocity add " + bench::number(plain.bestNs(), 3, "ns"), ratio,
                       bench::atMost(ratio, 5.0));
    const bench::Target none{"none", true};
    bench::printResult(std::string("lines draw per particle per frame") + (buffers ? "" : " (no buffer objects)"),
                       bench::number(lines.bestNs(), 3, "ns"), "none", 0, none);
    bench::printResult("sprites draw per particle per frame", bench::number(sprites.bestNs(), 3, "ns"), "none", 0,
                       none);
    bench::printResult("points draw per particle per frame", bench::number(points.bestNs(), 3, "ns"), "none", 0,
                       none);

    GLuint texture = static_cast<GLuint>(sprite);
    glDeleteTextures(1, &texture);
    emitters.clear();
    destroyGLWindow(glWindow);
    return 0;
}
