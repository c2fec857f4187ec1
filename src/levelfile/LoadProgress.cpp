#include "levelfile/LoadProgress.h"

#include <GL/gl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "platform/Sanitizers.h"
#include "platform/Window.h"
#include "render/images/Textures.h"
#include "script/Script.h"
#include "ui/Layer2d.h"

namespace {

// The state of the last setLoadProgressLayer; the application's outlives every load.
Layer2dState* progressLayer = nullptr;

void show(double fraction) {
    if (!engineSettings || !engineSettings->loadProgressive) return;
    const bool gl = glContextReady();
    if (gl) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The fraction itself, pushed as a number: no script text is made for it.
    Script::instance().callFunctionIfAny("loadProgress", fraction);
    if (gl) {
        // The panels show, but no click handler runs: the frame's own pick runs them.
        if (progressLayer) drawLayer2d(*progressLayer);
        if (glWindow.hWnd) platform::swapBuffers(glWindow.hWnd);
    }
}

}  // namespace

void setLoadProgressLayer(Layer2dState& layer) { progressLayer = &layer; }

void LoadProgress::plan(int64_t steps) {
    planned_ = std::max<int64_t>(steps, 0);
    made_ = 0;
    phase_ = 0;
}

void LoadProgress::step() {
    ++made_;
    if (++phase_ < 5) return;
    phase_ = 0;
    // The planned last step, and any past it, wait for the end: only it shows 1.
    if (made_ < planned_) show(double(made_) / double(planned_));
}

void LoadProgress::complete() {
#ifdef QZ_ADDRESS_SANITIZER
    if (made_ != planned_) {
        std::fprintf(stderr,
                     "engine check failed: a level load completed with %" PRId64 " progress steps of the %" PRId64
                     " it planned\n",
                     made_, planned_);
        std::abort();
    }
#endif
    phase_ = 0;
    show(1.0);
}
