#pragma once

#include <string>

#include "core/System.h"

// The one capability record of the graphics driver and the audio start.
struct Hardware {
    bool fragmentProgram = false;
    bool vertexProgram = false;
    bool glsl = false;
    bool audio = false;
    bool vbo = false;
    std::string vendor;
    double textureMemoryUsed = 0.0;

    // Needs the window's current GL context. Always true.
    static bool detect();
    static void applyMinimumHardwareDebug();
};

extern Hardware hardware;

// The hardware and hardwarehack tables. Always true.
bool registerHardwareTables();

// The display mode nearest to the request among the offered modes.
DisplayMode validateScreenMode(int width, int height, int bitsPerPixel);
