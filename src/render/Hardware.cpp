#include "render/Hardware.h"

#include "script/Script.h"

Hardware hardware;

// Seam: no driver identification or compatibility overrides yet.
bool Hardware::detect() {
    return true;
}

// Seam: the debug switch is not honoured yet.
void Hardware::applyMinimumHardwareDebug() {}

// Seam: empty tables.
bool registerHardwareTables() {
    Script& script = Script::instance();
    return script.addTable("hardware") != nullptr && script.addTable("hardwarehack") != nullptr;
}

// Seam: the request is taken as offered.
DisplayMode validateScreenMode(int width, int height, int bitsPerPixel) {
    return DisplayMode{width, height, bitsPerPixel, 0};
}
