// The getPos method of a curve's script table.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/objects/Curve.h"
#include "script/Script.h"
#include "script/ScriptResults.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

std::string nameOf(const ScriptVariable& table) {
    const ScriptVariable* name = table.findChild("name");
    return name && name->isString() ? name->stringValue : std::string();
}

}  // namespace

int Curve::getPos(lua_State* L) {
    Vector3 p;
    {
        const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
        if (args.size() != 2) {
            report("Curve error: bad arguments, should be 2 arguments");
            return 0;
        }
        if (!args[0].isTable()) {
            report("Curve error: bad arguments, should be accessed as a class");
            return 0;
        }
        const std::string name = nameOf(args[0]);
        if (!args[1].isNumber()) {
            report("Curve error: bad arguments");
            return 0;
        }
        const float t = static_cast<float>(args[1].value.number);
        if (!currentLevel || !currentLevel->curveMap.contains(name)) {
            report("Curve error: the curve '" + name + "' doesn't exist.");
            return 0;
        }
        p = currentLevel->curveMap.get(name)->positionAt(t);
    }
    pushNumberTable(L, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
    return 1;
}
