/*
 * Gives scripts the `engine` table and three timing globals, by pairing names with C functions and
 * with the addresses of engine variables. registerEngineTable lists the pairs, and EntryAdder
 * picks the adder that fits each target's type. Most settings are bound directly, but the window's
 * are bound to requested values, which engineWindowApply compares with those in force and makes
 * current. The C functions return no results to the script.
 */
#include "script/EngineTable.h"

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

int engineReloadScript(lua_State*) {
    Script::instance().reloadScript();
    return 0;
}

int enginePause(lua_State*) {
    engineSettings->paused = true;
    return 0;
}

// Pausing is a plain flag, not a count: one resume ends any number of pauses.
int engineResume(lua_State*) {
    engineSettings->paused = false;
    return 0;
}

int engineDisableSync(lua_State*) {
    Script::instance().disableSync();
    return 0;
}

int engineEnableSync(lua_State*) {
    Script::instance().enableSync();
    return 0;
}

// Stands behind several names in the table (leakDump, sync, syncTo, syncFrom), so that a script
// calling them goes on without an error and nothing happens.
int engineNothing(lua_State*) { return 0; }

// Only records the path in the settings; no pixels are read during the call. Any argument count
// other than one is reported and leaves the earlier path in place.
int engineSaveFramebuffer(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        ScriptMessages::instance().add("saveframebuffer args error");
        return 0;
    }
    // A value that is not a string has no text, so nothing is captured.
    engineSettings->framebufferPath.setRelative(std::string(args[1].text()));
    return 0;
}

// Scripts first write the requested size, depth and mode, then call this once, so that several
// changes reach the window together. The values in force change only after the window has accepted
// them.
int engineWindowApply(lua_State*) {
    EngineSettings& s = *engineSettings;
    // Before the first window the start-up makes the requested values current itself.
    if (!glWindow.created) return 0;
    // With nothing changed the window is left alone, so a script may call apply repeatedly without
    // setting it up again.
    if (s.width == s.requestedWidth && s.height == s.requestedHeight &&
        s.bitDepth == s.requestedBitDepth && s.windowed == s.requestedWindowed)
        return 0;

    // Worked on as copies, since full screen may replace them with the mode that
    // validateScreenMode returns, while a windowed request goes on with the size as asked.
    int w = s.requestedWidth;
    int h = s.requestedHeight;
    int bits = s.requestedBitDepth;
    if (!s.requestedWindowed) {
        ScreenMode mode = validateScreenMode(w, h, bits);
        w = mode.width;
        h = mode.height;
        bits = mode.bitsPerPixel;
    }
    // The last argument is true for full screen, the opposite sense of the windowed setting.
    if (!applyWindowSettings(w, h, bits, !s.requestedWindowed)) {
        // A size the display cannot hold was refused: the window is as it was, and the
        // script reads back the size in force rather than the one that never took effect.
        s.requestedWidth = s.width;
        s.requestedHeight = s.height;
        return 0;
    }
    // Records what was applied, not what was asked: if validation turned 1000x700 into 1024x768,
    // width and height become 1024 and 768.
    s.width = w;
    s.height = h;
    s.bitDepth = bits;
    s.windowed = s.requestedWindowed;
    return 0;
}

namespace {

// One entry of a table: a C function, or an engine variable whose type picks the adder.
struct Entry {
    const char* name;
    // Holds the variable's address, not its value, so the variable must stay where it is for as
    // long as scripts can use the table. A setting of a type not listed here does not compile as
    // an entry.
    std::variant<lua_CFunction, bool*, int*, float*, double*, std::string*> target;
};

// Called by std::visit with the entry's target, so overload resolution chooses the adder. A type
// added to Entry's variant needs an overload here too, or the visit does not compile.
struct EntryAdder {
    Script& script;
    ScriptVariable* table;
    const char* name;
    // reloadScript runs the script's own code, as at its top level: it holds no busy scope.
    void operator()(lua_CFunction function) const {
        table->addFunction(script, name, function,
                           function == engineReloadScript ? EngineFunctionKind::Script : EngineFunctionKind::Work);
    }
    void operator()(bool* address) const { table->addBool(script, name, address); }
    void operator()(int* address) const { table->addInt(script, name, address); }
    void operator()(float* address) const { table->addFloat(script, name, address); }
    void operator()(double* address) const { table->addDouble(script, name, address); }
    void operator()(std::string* address) const { table->addString(script, name, address); }
};

// Adds the entries in their order, which is also the order pairs lists the variables in.
void addEntries(Script& script, ScriptVariable* table, std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) std::visit(EntryAdder{script, table, entry.name}, entry.target);
}

}  // namespace

// engineSettings must already exist, because the addresses of its fields are taken here.
void registerEngineTable() {
    Script& script = Script::instance();
    EngineSettings& s = *engineSettings;

    // Added to the script itself rather than to `engine`, so scripts read these as plain globals.
    script.addFloat("time", &profiler.timeFactor);
    script.addFloat("fps", &profiler.fps);
    script.addFloat("frameTime", &profiler.frameTime);

    ScriptVariable* engine = script.addTable("engine");
    addEntries(script, engine,
               {{"reloadScript", engineReloadScript}, {"pause", enginePause}, {"resume", engineResume},
                {"leakDump", engineNothing}, {"sync", engineNothing}, {"disableSync", engineDisableSync},
                {"enableSync", engineEnableSync}, {"syncTo", engineNothing}, {"edition", &s.edition},
                {"version", &s.version}, {"developer", &s.developer}, {"syncFrom", engineNothing},
                {"title", &s.title}, {"minimumHardwareDebug", &s.minimumHardwareDebug},
                {"sceneGraph", &s.sceneGraph}, {"drawbbDistance", &s.drawbbDistance},
                {"drawbbSolo", &s.drawbbSolo}, {"frustumDebug", &s.frustumDebug}, {"optimize", &s.optimize},
                {"logDroppedFrames", &s.logDroppedFrames}, {"loadProgressive", &s.loadProgressive},
                {"saveFramebuffer", engineSaveFramebuffer}, {"frame", &profiler.frameCount}});
    // quality is a second name of `water`.
    addEntries(script, engine->addTable(script, "renderer"), {{"quality", &s.water}, {"pipeline", &s.pipeline}});
    // Holds `water` itself, the same address as renderer.quality, so a write through either name
    // shows in both.
    addEntries(script, engine,
               {{"displacement", &s.displacement}, {"water", &s.water}, {"reflect", &s.reflect},
                {"environmentMaps", &s.environmentMaps}, {"wireframe", &s.wireframe}, {"drawbb", &s.drawbb},
                {"drawImplicit", &s.drawImplicit}, {"normals", &s.normals}, {"normalsSolo", &s.normalsSolo},
                {"textureLevel", &s.textureLevel}, {"pauseFps", &s.pauseFps}, {"limitFps", &s.limitFps}});
    addEntries(script, engine->addTable(script, "widescreen"),
               {{"on", &s.widescreenOn}, {"ratio", &s.widescreenRatio}});

    // The fields below are the requested values: with a width of 800 in force, writing 1024 to
    // size.x leaves the window at 800 until apply is called.
    ScriptVariable* window = engine->addTable(script, "window");
    addEntries(script, window, {{"apply", engineWindowApply}, {"windowed", &s.requestedWindowed}});
    addEntries(script, window->addTable(script, "size"), {{"x", &s.requestedWidth}, {"y", &s.requestedHeight}});
    // A call of its own keeps bitDepth after `size` in the order of adding; moving it into the
    // first list would put it before.
    addEntries(script, window, {{"bitDepth", &s.requestedBitDepth}});

    addEntries(script, engine->addTable(script, "glow"),
               {{"on", &s.glowOn}, {"exposure", &s.glowExposure}, {"size", &s.glowSize},
                {"samples", &s.glowSamples}, {"alpha", &s.glowAlpha}, {"panels", &s.glowPanels}});
    addEntries(script, engine->addTable(script, "blur"),
               {{"on", &s.blurOn}, {"size", &s.blurSize}, {"alpha", &s.blurAlpha}});

    ScriptVariable* sun = engine->addTable(script, "sun");
    addEntries(script, sun->addTable(script, "pos"), {{"x", &s.sunPos.x}, {"y", &s.sunPos.y}, {"z", &s.sunPos.z}});
    // The colour is a four-part vector, so r, g, b and a stand for its x, y, z and w.
    addEntries(script, sun->addTable(script, "color"),
               {{"r", &s.sunColor.x}, {"g", &s.sunColor.y}, {"b", &s.sunColor.z}, {"a", &s.sunColor.w}});

    ScriptVariable* picker = engine->addTable(script, "picker");
    addEntries(script, picker->addTable(script, "pos"), {{"x", &s.pickerPos.x}, {"y", &s.pickerPos.y}});
    addEntries(script, picker->addTable(script, "scale"), {{"x", &s.pickerScale.x}, {"y", &s.pickerScale.y}});
    addEntries(script, picker->addTable(script, "clip"), {{"near", &s.pickerClipNear}, {"far", &s.pickerClipFar}});
    addEntries(script, picker, {{"draw", &s.pickerDraw}, {"on", &s.pickerOn}});
}
