#pragma once

// The engine's program files, copied into "shaders/" below the test's working folder,
// where the engine looks for them.

#include <filesystem>

#include "GlTestWindow.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"

inline void installShippedShaders() {
    namespace fs = std::filesystem;
    fs::create_directories("shaders");
    fs::copy(QZ_SHADER_DIR, "shaders", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The GL test window with the extension entry points, `flags` (the record a test's managers
// use) holding the driver's shader objects and buffer objects with both program stages on,
// and the shipped programs in place; `load` (the start-up steps the test needs) runs once per
// process. False without a GL context.
template <typename Load>
bool programsReady(Hardware& flags, Load load) {
    if (!gltest::ready()) return false;
    gltest::loadExtensionsOnce();
    flags.glsl = hardware.glsl;
    flags.vbo = hardware.vbo;
    flags.fragmentProgram = flags.vertexProgram = true;
    static const bool installed = [&] {
        installShippedShaders();
        load();
        return true;
    }();
    return installed;
}
