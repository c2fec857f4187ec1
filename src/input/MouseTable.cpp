/*
 * Exposes the global `mouse` to scripts as the table "mouse": flags as booleans, points and colour
 * as child tables of floats, and a function that loads the cursor picture. The bindings are
 * addresses inside `mouse`, the fields Mouse::update writes each frame.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "core/ScriptMessages.h"
#include "input/CursorWork.h"
#include "input/Mouse.h"
#include "script/Script.h"

namespace {

// mouse.load(file): the software cursor's picture, through the renderer's loader.
int mouseLoad(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.empty() || !(args[0].isString() || args[0].isNumber())) {
        ScriptMessages::instance().add("mouse.load args error");
        return 0;
    }
    std::string file = args[0].stringValue;
    if (args[0].isNumber()) {
        // As the script language writes numbers as text.
        char text[32];
        // With 14 significant digits, 12.0 becomes "12" and 0.5 stays "0.5"; the longest result,
        // with sign, point and exponent, fits the 32 bytes.
        std::snprintf(text, sizeof text, "%.14g", args[0].value.number);
        file = text;
    }
    const auto load = cursorWork().loadPicture;
    // An unset loader and a failed load give the same message, and the script gets no return
    // value.
    if (!load || !load(file)) ScriptMessages::instance().add("Error loading file '" + file + "'");
    return 0;
}

void bindPoint(Script& script, ScriptVariable* table, const char* name, Vector2& point) {
    ScriptVariable* child = table->addTable(script, name);
    if (!child) return;
    child->addFloat(script, "x", &point.x);
    child->addFloat(script, "y", &point.y);
}

}  // namespace

bool registerMouseTable() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("mouse");
    if (!table) return true;
    Mouse& m = mouse;
    table->addFunction(script, "load", mouseLoad);
    // A change to "virtual" takes effect at the next Mouse::update, which then hides or shows the
    // system cursor.
    const std::pair<const char*, bool*> flags[] = {
        {"virtual", &m.virtualMode}, {"l", &m.l},         {"lUp", &m.lUp},
        {"lDown", &m.lDown},         {"lDouble", &m.lDouble}, {"r", &m.r},
        {"rUp", &m.rUp},             {"rDown", &m.rDown}, {"m", &m.m},
        {"mUp", &m.mUp},             {"mDown", &m.mDown}, {"wheelUp", &m.wheelUp},
        {"wheelDown", &m.wheelDown}, {"visible", &m.visible},
    };
    for (const auto& [name, address] : flags) table->addBool(script, name, address);
    if (ScriptVariable* color = table->addTable(script, "color")) {
        color->addFloat(script, "r", &m.color.r);
        color->addFloat(script, "g", &m.color.g);
        color->addFloat(script, "b", &m.color.b);
        color->addFloat(script, "a", &m.color.a);
    }
    // A position written by a script lasts until the next update, except in full screen with
    // virtual mode on, where movement is added to it.
    bindPoint(script, table, "pos", m.pos);
    bindPoint(script, table, "posPercent", m.posPercent);
    bindPoint(script, table, "change", m.change);
    bindPoint(script, table, "changePercent", m.changePercent);
    return true;
}
