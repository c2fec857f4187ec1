#include "render/device/Hardware.h"

#include <GL/gl.h>

#include <cstdlib>

#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "core/Logger.h"
#include "script/LuaHelpers.h"
#include "script/Script.h"

Hardware hardware;

std::string vendorClass(const std::string& glVendor) {
    if (glVendor.compare(0, 6, "NVIDIA") == 0) return "nvidia";
    if (glVendor.compare(0, 3, "ATI") == 0) return "ati";
    return "unknown";
}

bool rasterizesOnCpu(const std::string& glRenderer) {
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (glRenderer.find(name) != std::string::npos) return true;
    return false;
}

namespace {

std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// The index "[<key as a quoted string literal>]" of a table path. Built by appending: the
// insert at the front of "[" + text is what GCC's overlap check misreads.
std::string indexText(const std::string& key) {
    std::string text = "[";
    text += luaQuoted(key);
    text += ']';
    return text;
}

// Whether hardware.compatibility<path> holds `key`. The answer comes back through the bound
// hardwarehack.slowTextureLevel; it is set to "missing" first, so a test that fails in the
// script state (an entry replaced by a non-table) falls back to the "all" key.
bool compatibilityHas(Hardware& hardware, const std::string& path, const std::string& key) {
    hardware.hack.slowTextureLevel = true;
    Script::instance().doString("hardwarehack.slowTextureLevel = (hardware.compatibility" + path +
                                indexText(key) + " == nil)");
    return !hardware.hack.slowTextureLevel;
}

}  // namespace

bool Hardware::multisampled() {
    if (sampleBuffers < 0) {
        GLint buffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        sampleBuffers = buffers;
    }
    return sampleBuffers > 0;
}

void Hardware::detect() {
    Logger& log = Logs::channel(LogChannel::Renderer);
    const std::string glVendor = glText(GL_VENDOR);
    const std::string glRenderer = glText(GL_RENDERER);
    const std::string glVersion = glText(GL_VERSION);
    this->vendor = vendorClass(glVendor);  // the local `vendor` below is the table key
    softwareRasterizer = rasterizesOnCpu(glRenderer);

    GLint lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    sampleBuffers = -1;
    log.writeString("VENDOR:" + glVendor);
    log.writeString("RENDERER:" + glRenderer);
    log.writeString("VERSION:" + glVersion);
    log.writeString("MAX_LIGHTS:" + std::to_string(lights));

    // The driver texts are only ever table keys, passed as quoted string literals.
    const std::string os = compatibilityHas(*this, "", "windows") ? "windows" : "all";
    const std::string osPath = indexText(os);
    const std::string vendor = compatibilityHas(*this, osPath, glVendor) ? glVendor : "all";
    const std::string vendorPath = osPath + indexText(vendor);
    const std::string renderer = compatibilityHas(*this, vendorPath, glRenderer) ? glRenderer : "all";
    const std::string entry = "hardware.compatibility" + vendorPath + indexText(renderer);
    log.writeString("['" + os + "']['" + vendor + "']['" + renderer + "']");

    static const char* const fields[] = {
        "slowTextureLevel", "shaders",   "mixer1_hardware_vp", "mixer2_hardware_vp",
        "mixer3_hardware_vp", "mixer1_fp", "mixer2_fp",          "mixer3_fp",
    };
    for (const char* field : fields)
        Script::instance().doString(std::string("hardwarehack.") + field + " = " + entry + "." + field);

    if (!hack.shaders) {
        fragmentProgram = false;
        vertexProgram = false;
        glsl = false;
    }
    log.write(fragmentProgram ? "FRAGMENT PROGRAM SUPPORT" : "FRAGMENT PROGRAM DISABLED");
}

void Hardware::applyMinimumHardwareDebug() {
    if (!engineSettings || !engineSettings->minimumHardwareDebug) return;
    Logs::channel(LogChannel::Renderer)
        .write("Minimum Hardware Debug enabled, all extensions have been DISABLED");
    glsl = false;
    vertexProgram = false;
    fragmentProgram = false;
    vbo = false;
}
