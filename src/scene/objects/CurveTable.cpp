// The getPos method of a curve's script table.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "scene/objects/Curve.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

namespace {

// Every failure in getPos goes through here as a message, and the script carries on.
void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

int Curve::getPos(lua_State* L) {
    Vector3 p;
    {
        ScriptArgs args(L);
        // In a call such as curve:getPos(0.5) the curve's own table is argument 1 and 0.5 is
        // argument 2, so the count is 2.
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
        const auto found = methodObject(args, &Level::curveMap);
        if (!found.object) {
            report("Curve error: the curve '" + std::string(found.name) + "' doesn't exist.");
            return 0;
        }
        // Sampling takes whole turns off a t above 1, so 2.25 gives the point at 0.25, while a
        // negative t gives the point at 0.
        p = found.object->positionAt(*currentLevel, static_cast<float>(args[2].number()));
    }
    pushNumberTable(L, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
    return 1;
}
