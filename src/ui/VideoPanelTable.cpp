// The methods of a video panel's script table: each reads its arguments, finds its panel
// through the table's name in the current Level, calls the panel and pushes the result.
#include "core/ScriptMessages.h"
#include "render/device/ShaderManager.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"
#include "ui/VideoPanel.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// The manager of the last setVideoPanelShaders; the application's outlives its script state.
ShaderManager* panelShaders = nullptr;

// The current Level's video panel named by a method's own table, or null.
VideoPanel* panelOf(ScriptArgs& args) { return methodObject(args, &Level::videoPanelMap).object; }

// Slot and parameter numbers arrive as doubles and are truncated; far-out values are
// clamped first, so they stay out of range instead of overflowing.
int numberOf(const ScriptValue& argument) {
    const double value = argument.number();
    if (!(value > -1.0e9)) return -1000000000;
    if (value > 1.0e9) return 1000000000;
    return static_cast<int>(value);
}

// The checks shared by the methods taking a slot: the count, the table and the slot.
// `method` is the name in the messages ("VideoPanel::frame").
bool slotCallValid(ScriptArgs& args, const std::string& method, int least, int most) {
    if (args.count() < least || args.count() > most) {
        report(method + " Error: Bad number of arguments");
        return false;
    }
    if (!args[1].isTable()) {
        report(method + " error: bad arguments, should be accessed as a class");
        return false;
    }
    if (!args[2].isNumber()) {
        report(method + " error: bad arguments, first argument should be a number");
        return false;
    }
    return true;
}

// frame and fps: the value of a slot, or a new one for it.
int valueMethod(lua_State* L, const std::string& method, float (VideoPanel::*get)(int),
                void (VideoPanel::*set)(int, float)) {
    ScriptArgs args(L);
    if (!slotCallValid(args, method, 2, 3)) return 0;
    if (args.count() == 3 && !args[3].isNumber()) {
        report(method + " error: bad arguments, second argument should be a string");
        return 0;
    }
    VideoPanel* panel = panelOf(args);
    if (!panel) return 0;
    if (args.count() == 2) {
        pushFloat(L, (panel->*get)(numberOf(args[2])));
        return 1;
    }
    (panel->*set)(numberOf(args[2]), static_cast<float>(args[3].number()));
    return 0;
}

}  // namespace

void setVideoPanelShaders(ShaderManager& manager) { panelShaders = &manager; }

int VideoPanel::scriptLoad(lua_State* L) {
    ScriptArgs args(L);
    if (!slotCallValid(args, "VideoPanel::load", 3, 3)) return 0;
    if (!args[3].isString()) {
        report("VideoPanel::load error: bad arguments, second argument should be a string");
        return 0;
    }
    if (VideoPanel* panel = panelOf(args)) panel->loadSlot(numberOf(args[2]), std::string(args[3].text()));
    return 0;
}

int VideoPanel::scriptShader(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report("VideoPanel::shader Error: Bad arguments");
        return 0;
    }
    if (!args[1].isTable() || !args[2].isString()) {
        report("VideoPanel::shader error: bad arguments");
        return 0;
    }
    if (!panelShaders) return 0;
    if (VideoPanel* panel = panelOf(args)) panel->setShader(*panelShaders, std::string(args[2].text()));
    return 0;
}

int VideoPanel::scriptAutoplay(lua_State* L) {
    ScriptArgs args(L);
    if (!slotCallValid(args, "VideoPanel::autoplay", 3, 3)) return 0;
    if (!args[3].isBoolean()) {
        report("VideoPanel::autoplay error: bad arguments, second argument should be a string");
        return 0;
    }
    if (VideoPanel* panel = panelOf(args)) panel->setAutoplay(numberOf(args[2]), args[3].boolean());
    return 0;
}

namespace {

// Reads (slot) or sets (slot, x, y, z, w) a shader parameter; true when it was read into
// `value`. A call with one number sets nothing.
bool shaderParameterCall(lua_State* L, Vector4& value) {
    ScriptArgs args(L);
    const std::string method = "VideoPanel::shaderparameter";
    if (args.count() != 2 && args.count() != 3 && args.count() != 6) {
        report(method + " Error: Bad number of arguments");
        return false;
    }
    if (!slotCallValid(args, method, 2, 6)) return false;
    if (args.count() == 3) return false;
    if (args.count() == 6) {
        for (int i = 3; i <= 6; ++i)
            if (!args[i].isNumber()) {
                report(method + " error: bad arguments, second argument should be a double");
                return false;
            }
    }
    VideoPanel* panel = panelOf(args);
    if (!panel) return false;
    const int index = numberOf(args[2]);
    if (args.count() == 6) {
        panel->setShaderParameter(index, Vector4(static_cast<float>(args[3].number()),
                                                 static_cast<float>(args[4].number()),
                                                 static_cast<float>(args[5].number()),
                                                 static_cast<float>(args[6].number())));
        return false;
    }
    value = panel->getShaderParameter(index);
    return true;
}

}  // namespace

// The table is pushed after the arguments are gone (see ScriptResults.h).
int VideoPanel::scriptShaderParameter(lua_State* L) {
    Vector4 v;
    if (!shaderParameterCall(L, v)) return 0;
    pushNumberTable(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}});
    return 1;
}

int VideoPanel::scriptFrame(lua_State* L) {
    return valueMethod(L, "VideoPanel::frame", &VideoPanel::getFrame, &VideoPanel::setFrame);
}

int VideoPanel::scriptFps(lua_State* L) {
    return valueMethod(L, "VideoPanel::fps", &VideoPanel::getFps, &VideoPanel::setFps);
}
