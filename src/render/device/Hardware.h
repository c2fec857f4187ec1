#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/GLWindow.h"
#include "core/System.h"

class ScriptVariable;

// Per-driver compatibility overrides, copied from hardware.compatibility by detect and
// bound by address to the script table hardwarehack.
struct HardwareHack {
    bool slowTextureLevel = false;  // apply texture levels by rebuilding textures
    bool shaders = false;           // false switches every program stage off
    std::string mixer1_hardware_vp;
    std::string mixer2_hardware_vp;
    std::string mixer3_hardware_vp;
    std::string mixer1_fp;
    std::string mixer2_fp;
    std::string mixer3_fp;
};

// The one capability record of the graphics driver and the audio start.
struct Hardware {
    ScriptVariable* scriptTable = nullptr;  // the table hardware
    HardwareHack hack;
    bool fragmentProgram = false;
    bool vertexProgram = false;
    bool glsl = false;
    bool audio = false;
    bool vbo = false;
    std::string vendor;               // "nvidia", "ati" or "unknown"
    bool softwareRasterizer = false;  // the GL rasterizes on the CPU
    // The window's sample buffers; -1 until multisampled() asks the GL.
    int sampleBuffers = 0;
    double textureMemoryUsed = 0.0;   // bytes of every texture upload; never lowered

    // Needs the window's current GL context and this record's hardware tables: identifies the
    // driver, logs it and applies the compatibility entry resolved for it.
    void detect();
    // Whether the window's framebuffer has sample buffers. detect() leaves the question to the
    // first draw that needs the answer: asked at the start, it made the GL set up the window's
    // buffers before the first frame did.
    bool multisampled();
    // With engine.minimumHardwareDebug on, switches every program stage and buffer objects off.
    void applyMinimumHardwareDebug();
};

// The application's record, handed down from its start.
extern Hardware hardware;

// "nvidia", "ati" or "unknown" for a GL_VENDOR text.
std::string vendorClass(const std::string& glVendor);
// Whether a GL_RENDERER text names a rasterizer that runs on the CPU.
bool rasterizesOnCpu(const std::string& glRenderer);

// The hardware and hardwarehack tables, bound to `hardware`, which outlives the script state.
void registerHardwareTables(Hardware& hardware);
