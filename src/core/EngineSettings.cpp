/*
 * Gives the settings record its start values and tracks which texture level is in force. Current
 * and requested values start out equal, so nothing counts as a pending change until a script or
 * the command line alters one.
 */
#include "core/EngineSettings.h"

// Null until the record is created; setResolution tests for this and returns without storing
// anything.
EngineSettings* engineSettings = nullptr;

// The half sizes match the default window, 1024 by 768. Strings not listed here, such as levelPath
// and scriptPath, start empty.
EngineSettings::EngineSettings()
    : appliedTextureLevel(0),
      framebufferPath(std::string()),
      halfWidth(512),
      halfHeight(384),
      width(1024),
      height(768),
      requestedWidth(1024),
      requestedHeight(768),
      bitDepth(32),
      requestedBitDepth(32),
      logDroppedFrames(true),
      windowed(true),
      requestedWindowed(true),
      wireframe(false),
      widescreenOn(true),
      widescreenRatio(16.0f / 9.0f),
      glowOn(true),
      glowExposure(5.0f),
      glowSize(1.0f),
      glowSamples(1.0f),
      glowAlpha(1.0f),
      glowPanels(false),
      blurOn(false),
      blurSize(1.0f),
      blurAlpha(1.0f),
      sceneGraph(true),
      normals(false),
      drawImplicit(false),
      drawbb(false),
      drawbbDistance(0.0f),
      water("best"),
      reflect("best"),
      environmentMaps("best"),
      optimize("modern"),
      pipeline("static"),
      displacement(true),
      paused(false),
      pauseFps(10.0f),
      limitFps(0.0f),
      minimumHardwareDebug(false),
      title("3d Application"),
      frustumDebug(false),
      pickerOn(false),
      pickerClipNear(0.0f),
      pickerClipFar(80.0f),
      pickerDraw(""),
      edition("professional"),
      developer(false),
      version("2.7.5"),
      loadProgressive(true),
      textureLevel(0) {
    sunPos.x = sunPos.y = sunPos.z = 0.0f;
    sunColor.x = sunColor.y = sunColor.z = sunColor.w = 1.0f;
    pickerPos.x = pickerPos.y = 0.0f;
    pickerScale.x = pickerScale.y = 10.0f;
}

void EngineSettings::applyTextureLevel() { appliedTextureLevel = textureLevel; }

bool EngineSettings::textureLevelChanged() const { return appliedTextureLevel != textureLevel; }

// Level 0 stands for textures not yet adjusted: with textureLevel 2 the next textureLevelChanged
// is true again, with textureLevel 0 it stays false.
void EngineSettings::resetTextureLevel() { appliedTextureLevel = 0; }
