// The mouse table: the mouse record's fields, and mouse.load, which gives the cursor its picture.
#include <cstdio>
#include <string>

#include "core/ScriptMessages.h"
#include "input/Mouse.h"
#include "render/passes/CursorPicture.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

// mouse.load(file): the software cursor's picture.
int mouseLoad(lua_State* L) {
    // Failures are reported through ScriptMessages, and the script gets no return value in either
    // case, so it cannot tell from the call whether the picture loaded.
    ScriptArgs args(L);
    const ScriptValue first = args[1];
    if (!(first.isString() || first.isNumber())) {
        ScriptMessages::instance().add("mouse.load args error");
        return 0;
    }
    std::string file(first.text());
    // A number is formatted here with up to 14 significant digits, so 12 becomes "12" and 0.5
    // becomes "0.5". The longest such text fits well within the 32 characters.
    if (first.isNumber()) {
        // As the script language writes numbers as text.
        char text[32];
        std::snprintf(text, sizeof text, "%.14g", first.number());
        file = text;
    }
    std::string reason;
    if (!loadCursorPicture(file, reason))
        ScriptMessages::instance().add("Error loading file '" + file + "'" + (reason.empty() ? "" : ", " + reason));
    return 0;
}

// Hands over the addresses of the two coordinates, not their values, so point has to be the
// record's own field. If the child table cannot be made, only this point is left out.
void bindPoint(Script& script, ScriptVariable* table, const char* name, Vector2& point) {
    ScriptVariable* child = table->addTable(script, name);
    if (!child) return;
    child->addFloat(script, "x", &point.x);
    child->addFloat(script, "y", &point.y);
}

}  // namespace

// Binds the fields of the one global mouse record. Without the table nothing is bound, while a
// missing color table costs only the color entries.
void registerMouseTable() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("mouse");
    if (!table) return;
    Mouse& m = mouse;
    table->addFunction(script, "load", mouseLoad);
    // Pairs each script name with the address of its flag; a new boolean field needs just one more
    // entry here.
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
    bindPoint(script, table, "pos", m.pos);
    bindPoint(script, table, "posPercent", m.posPercent);
    bindPoint(script, table, "change", m.change);
    bindPoint(script, table, "changePercent", m.changePercent);
}
