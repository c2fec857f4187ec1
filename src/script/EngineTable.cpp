#include "script/EngineTable.h"

#include <string>
#include <vector>

#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "render/Hardware.h"
#include "script/Script.h"

namespace {

// Functions that take no arguments still read them, so the stack is left empty.
void dropArguments(lua_State* L) { Script::instance().getArgs(L); }

}  // namespace

int engineReloadScript(lua_State* L) {
    dropArguments(L);
    Script::instance().reloadScript();
    return 0;
}

int enginePause(lua_State* L) {
    dropArguments(L);
    engineSettings->paused = true;
    return 0;
}

int engineResume(lua_State* L) {
    dropArguments(L);
    engineSettings->paused = false;
    return 0;
}

int engineDisableSync(lua_State* L) {
    dropArguments(L);
    Script::instance().disableSync();
    return 0;
}

int engineEnableSync(lua_State* L) {
    dropArguments(L);
    Script::instance().enableSync();
    return 0;
}

int engineNothing(lua_State* L) {
    dropArguments(L);
    return 0;
}

int engineSaveFramebuffer(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 1) {
        ScriptMessages::instance().add("saveframebuffer args error");
        return 0;
    }
    // A value that is not a string has no text, so nothing is captured.
    engineSettings->framebufferPath.setRelative(args[0].isString() ? args[0].stringValue
                                                                   : std::string());
    return 0;
}

int engineWindowApply(lua_State* L) {
    dropArguments(L);
    EngineSettings& s = *engineSettings;
    // Before the first window the start-up makes the requested values current itself.
    if (!glWindow.created) return 0;
    if (s.width == s.requestedWidth && s.height == s.requestedHeight &&
        s.bitDepth == s.requestedBitDepth && s.windowed == s.requestedWindowed)
        return 0;

    int w = s.requestedWidth;
    int h = s.requestedHeight;
    int bits = s.requestedBitDepth;
    if (!s.requestedWindowed) {
        DisplayMode mode = validateScreenMode(w, h, bits);
        w = mode.width;
        h = mode.height;
        bits = mode.bitsPerPixel;
    }
    applyWindowSettings(w, h, bits, !s.requestedWindowed);
    s.width = w;
    s.height = h;
    s.bitDepth = bits;
    s.windowed = s.requestedWindowed;
    return 0;
}

bool registerEngineTable() {
    Script& script = Script::instance();
    EngineSettings& s = *engineSettings;

    script.addFloat("time", &profiler.timeFactor);
    script.addFloat("fps", &profiler.fps);
    script.addFloat("frameTime", &profiler.frameTime);

    ScriptVariable* engine = script.addTable("engine");
    engine->addFunction(script, "reloadScript", engineReloadScript);
    engine->addFunction(script, "pause", enginePause);
    engine->addFunction(script, "resume", engineResume);
    engine->addFunction(script, "leakDump", engineNothing);
    engine->addFunction(script, "sync", engineNothing);
    engine->addFunction(script, "disableSync", engineDisableSync);
    engine->addFunction(script, "enableSync", engineEnableSync);
    engine->addFunction(script, "syncTo", engineNothing);
    engine->addString(script, "edition", &s.edition);
    engine->addString(script, "version", &s.version);
    engine->addBool(script, "developer", &s.developer);
    engine->addFunction(script, "syncFrom", engineNothing);
    engine->addString(script, "title", &s.title);
    engine->addBool(script, "minimumHardwareDebug", &s.minimumHardwareDebug);
    engine->addBool(script, "sceneGraph", &s.sceneGraph);
    engine->addFloat(script, "drawbbDistance", &s.drawbbDistance);
    engine->addString(script, "drawbbSolo", &s.drawbbSolo);
    engine->addBool(script, "frustumDebug", &s.frustumDebug);
    engine->addString(script, "optimize", &s.optimize);
    engine->addBool(script, "logDroppedFrames", &s.logDroppedFrames);
    engine->addBool(script, "loadProgressive", &s.loadProgressive);
    engine->addFunction(script, "saveFramebuffer", engineSaveFramebuffer);
    engine->addFloat(script, "frame", &profiler.frameCount);

    ScriptVariable* renderer = engine->addTable(script, "renderer");
    renderer->addString(script, "quality", &s.water);
    renderer->addString(script, "pipeline", &s.pipeline);

    engine->addBool(script, "displacement", &s.displacement);
    engine->addString(script, "water", &s.water);
    engine->addString(script, "reflect", &s.reflect);
    engine->addString(script, "environmentMaps", &s.environmentMaps);
    engine->addBool(script, "wireframe", &s.wireframe);
    engine->addBool(script, "drawbb", &s.drawbb);
    engine->addBool(script, "drawImplicit", &s.drawImplicit);
    engine->addBool(script, "normals", &s.normals);
    engine->addString(script, "normalsSolo", &s.normalsSolo);
    engine->addInt(script, "textureLevel", &s.textureLevel);
    engine->addFloat(script, "pauseFps", &s.pauseFps);
    engine->addFloat(script, "limitFps", &s.limitFps);

    ScriptVariable* widescreen = engine->addTable(script, "widescreen");
    widescreen->addBool(script, "on", &s.widescreenOn);
    widescreen->addFloat(script, "ratio", &s.widescreenRatio);

    ScriptVariable* window = engine->addTable(script, "window");
    window->addFunction(script, "apply", engineWindowApply);
    window->addBool(script, "windowed", &s.requestedWindowed);
    ScriptVariable* size = window->addTable(script, "size");
    size->addInt(script, "x", &s.requestedWidth);
    size->addInt(script, "y", &s.requestedHeight);
    window->addInt(script, "bitDepth", &s.requestedBitDepth);

    ScriptVariable* glow = engine->addTable(script, "glow");
    glow->addBool(script, "on", &s.glowOn);
    glow->addFloat(script, "exposure", &s.glowExposure);
    glow->addFloat(script, "size", &s.glowSize);
    glow->addFloat(script, "samples", &s.glowSamples);
    glow->addFloat(script, "alpha", &s.glowAlpha);
    glow->addBool(script, "panels", &s.glowPanels);

    ScriptVariable* blur = engine->addTable(script, "blur");
    blur->addBool(script, "on", &s.blurOn);
    blur->addFloat(script, "size", &s.blurSize);
    blur->addFloat(script, "alpha", &s.blurAlpha);

    ScriptVariable* sun = engine->addTable(script, "sun");
    ScriptVariable* sunPos = sun->addTable(script, "pos");
    sunPos->addFloat(script, "x", &s.sunPos.x);
    sunPos->addFloat(script, "y", &s.sunPos.y);
    sunPos->addFloat(script, "z", &s.sunPos.z);
    ScriptVariable* sunColor = sun->addTable(script, "color");
    sunColor->addFloat(script, "r", &s.sunColor.x);
    sunColor->addFloat(script, "g", &s.sunColor.y);
    sunColor->addFloat(script, "b", &s.sunColor.z);
    sunColor->addFloat(script, "a", &s.sunColor.w);

    ScriptVariable* picker = engine->addTable(script, "picker");
    ScriptVariable* pickerPos = picker->addTable(script, "pos");
    pickerPos->addFloat(script, "x", &s.pickerPos.x);
    pickerPos->addFloat(script, "y", &s.pickerPos.y);
    ScriptVariable* pickerScale = picker->addTable(script, "scale");
    pickerScale->addFloat(script, "x", &s.pickerScale.x);
    pickerScale->addFloat(script, "y", &s.pickerScale.y);
    ScriptVariable* pickerClip = picker->addTable(script, "clip");
    pickerClip->addFloat(script, "near", &s.pickerClipNear);
    pickerClip->addFloat(script, "far", &s.pickerClipFar);
    picker->addString(script, "draw", &s.pickerDraw);
    picker->addBool(script, "on", &s.pickerOn);
    return true;
}
