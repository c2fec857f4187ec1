// The methods of a video panel's script table: each reads its arguments, finds its panel
// through the table's name in the current Level, calls the panel and pushes the result.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "script/ScriptResults.h"
#include "ui/VideoPanel.h"

namespace {

using Args = std::vector<ScriptVariable>;

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// The current Level's video panel named by a method's own table, or null.
VideoPanel* panelOf(const ScriptVariable& table) {
    const ScriptVariable* name = table.findChild("name");
    if (!name || !name->isString() || !currentLevel || !currentLevel->videoPanelMap.contains(name->stringValue))
        return nullptr;
    return currentLevel->videoPanelMap.get(name->stringValue);
}

// Slot and parameter numbers arrive as doubles and are truncated; far-out values are
// clamped first, so they stay out of range instead of overflowing.
int numberOf(const ScriptVariable& argument) {
    const double value = argument.value.number;
    if (!(value > -1.0e9)) return -1000000000;
    if (value > 1.0e9) return 1000000000;
    return static_cast<int>(value);
}

// The checks shared by the methods taking a slot: the count, the table and the slot.
// `method` is the name in the messages ("VideoPanel::frame").
bool slotCallValid(const Args& args, const std::string& method, size_t least, size_t most) {
    if (args.size() < least || args.size() > most) {
        report(method + " Error: Bad number of arguments");
        return false;
    }
    if (!args[0].isTable()) {
        report(method + " error: bad arguments, should be accessed as a class");
        return false;
    }
    if (!args[1].isNumber()) {
        report(method + " error: bad arguments, first argument should be a number");
        return false;
    }
    return true;
}

// frame and fps: the value of a slot, or a new one for it.
int valueMethod(lua_State* L, const std::string& method, float (VideoPanel::*get)(int),
                void (VideoPanel::*set)(int, float)) {
    const Args args = Script::instance().getMethodArgs(L);
    if (!slotCallValid(args, method, 2, 3)) return 0;
    if (args.size() == 3 && !args[2].isNumber()) {
        report(method + " error: bad arguments, second argument should be a string");
        return 0;
    }
    VideoPanel* panel = panelOf(args[0]);
    if (!panel) return 0;
    if (args.size() == 2) {
        pushFloat(L, (panel->*get)(numberOf(args[1])));
        return 1;
    }
    (panel->*set)(numberOf(args[1]), static_cast<float>(args[2].value.number));
    return 0;
}

}  // namespace

int VideoPanel::scriptLoad(lua_State* L) {
    const Args args = Script::instance().getMethodArgs(L);
    if (!slotCallValid(args, "VideoPanel::load", 3, 3)) return 0;
    if (!args[2].isString()) {
        report("VideoPanel::load error: bad arguments, second argument should be a string");
        return 0;
    }
    if (VideoPanel* panel = panelOf(args[0])) panel->loadSlot(numberOf(args[1]), args[2].stringValue);
    return 0;
}

int VideoPanel::scriptShader(lua_State* L) {
    const Args args = Script::instance().getMethodArgs(L);
    if (args.size() != 2) {
        report("VideoPanel::shader Error: Bad arguments");
        return 0;
    }
    if (!args[0].isTable() || !args[1].isString()) {
        report("VideoPanel::shader error: bad arguments");
        return 0;
    }
    if (VideoPanel* panel = panelOf(args[0])) panel->setShader(args[1].stringValue);
    return 0;
}

int VideoPanel::scriptAutoplay(lua_State* L) {
    const Args args = Script::instance().getMethodArgs(L);
    if (!slotCallValid(args, "VideoPanel::autoplay", 3, 3)) return 0;
    if (!args[2].isBoolean()) {
        report("VideoPanel::autoplay error: bad arguments, second argument should be a string");
        return 0;
    }
    if (VideoPanel* panel = panelOf(args[0])) panel->setAutoplay(numberOf(args[1]), args[2].value.boolean);
    return 0;
}

namespace {

// Reads (slot) or sets (slot, x, y, z, w) a shader parameter; true when it was read into
// `value`. A call with one number sets nothing.
bool shaderParameterCall(const Args& args, Vector4& value) {
    const std::string method = "VideoPanel::shaderparameter";
    if (args.size() != 2 && args.size() != 3 && args.size() != 6) {
        report(method + " Error: Bad number of arguments");
        return false;
    }
    if (!slotCallValid(args, method, 2, 6)) return false;
    if (args.size() == 3) return false;
    if (args.size() == 6) {
        for (size_t i = 2; i < 6; ++i)
            if (!args[i].isNumber()) {
                report(method + " error: bad arguments, second argument should be a double");
                return false;
            }
    }
    VideoPanel* panel = panelOf(args[0]);
    if (!panel) return false;
    const int index = numberOf(args[1]);
    if (args.size() == 6) {
        panel->setShaderParameter(index, Vector4(static_cast<float>(args[2].value.number),
                                                 static_cast<float>(args[3].value.number),
                                                 static_cast<float>(args[4].value.number),
                                                 static_cast<float>(args[5].value.number)));
        return false;
    }
    value = panel->getShaderParameter(index);
    return true;
}

}  // namespace

// The table is pushed after the arguments are gone (see ScriptResults.h).
int VideoPanel::scriptShaderParameter(lua_State* L) {
    Vector4 v;
    if (!shaderParameterCall(Script::instance().getMethodArgs(L), v)) return 0;
    pushNumberTable(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}});
    return 1;
}

int VideoPanel::scriptFrame(lua_State* L) {
    return valueMethod(L, "VideoPanel::frame", &VideoPanel::getFrame, &VideoPanel::setFrame);
}

int VideoPanel::scriptFps(lua_State* L) {
    return valueMethod(L, "VideoPanel::fps", &VideoPanel::getFps, &VideoPanel::setFps);
}
