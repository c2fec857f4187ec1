#pragma once

#include <string>

#include "core/Path.h"
#include "core/Vector.h"

// The one record of engine-wide settings. The engine script table binds most fields by
// address, so a script assignment is in force at once and every subsystem reads the
// record through `engineSettings`.
class EngineSettings {
public:
    EngineSettings();

    // The renderer brings every texture to `textureLevel` when the two levels differ,
    // then records it here; a level load resets it so new textures are brought too.
    void applyTextureLevel();
    bool textureLevelChanged() const;
    void resetTextureLevel();

    int appliedTextureLevel;
    Path framebufferPath;  // set by engine.saveFramebuffer, emptied after the capture

    // Half size: where the mouse is held in full screen.
    int halfWidth;
    int halfHeight;

    // Current window size, kept equal to the client size by the window procedure.
    int width;
    int height;
    // What the script asks for; made current before the first window, later only by
    // engine.window.apply.
    int requestedWidth;
    int requestedHeight;
    int bitDepth;
    int requestedBitDepth;

    Vector3 sunPos;
    Vector4 sunColor;  // script names r, g, b, a

    bool logDroppedFrames;
    bool windowed;
    bool requestedWindowed;
    bool wireframe;
    bool widescreenOn;
    float widescreenRatio;

    bool glowOn;
    float glowExposure;
    float glowSize;
    float glowSamples;
    float glowAlpha;
    bool glowPanels;

    bool blurOn;
    float blurSize;
    float blurAlpha;

    bool sceneGraph;
    bool normals;
    bool drawImplicit;
    bool drawbb;
    float drawbbDistance;
    std::string drawbbSolo;
    std::string normalsSolo;

    // Quality texts: "best", "good" or "bad". `water` is also engine.renderer.quality.
    std::string water;
    std::string reflect;
    std::string environmentMaps;
    std::string optimize;
    std::string pipeline;
    bool displacement;

    bool paused;
    float pauseFps;
    float limitFps;
    bool minimumHardwareDebug;

    std::string levelPath;
    std::string scriptPath;
    std::string title;
    bool frustumDebug;

    bool pickerOn;
    float pickerClipNear;
    float pickerClipFar;
    Vector2 pickerPos;
    Vector2 pickerScale;
    std::string pickerDraw;

    std::string edition;
    bool developer;
    std::string version;
    bool loadProgressive;
    int textureLevel;
};

// Created by the entry function before anything else and never freed.
extern EngineSettings* engineSettings;
