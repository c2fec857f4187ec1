// The getPos method of a curve's script table.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/objects/Curve.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

int Curve::getPos(lua_State* L) {
    Vector3 p;
    {
        ScriptArgs args(L);
        if (args.count() != 2) {
            report("Curve error: bad arguments, should be 2 arguments");
            return 0;
        }
        if (!args[1].isTable()) {
            report("Curve error: bad arguments, should be accessed as a class");
            return 0;
        }
        if (!args[2].isNumber()) {
            report("Curve error: bad arguments");
            return 0;
        }
        Level* level = currentLevel;
        const Curve* curve = level ? args.identified<Curve>(1, level) : nullptr;
        if (!curve) {
            const std::string_view name = args.name();
            curve = level ? level->curveMap.find(name) : nullptr;
            if (!curve) {
                report("Curve error: the curve '" + std::string(name) + "' doesn't exist.");
                return 0;
            }
        }
        p = curve->positionAt(*level, static_cast<float>(args[2].number()));
    }
    pushNumberTable(L, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
    return 1;
}
