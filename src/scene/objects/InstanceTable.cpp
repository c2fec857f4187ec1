// The link method of an instance's script table.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "scene/objects/Instance.h"
#include "script/ScriptArgs.h"

int Instance::link(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        ScriptMessages::instance().add("link error, bad args");
        return 0;
    }
    // A self table that names no instance of the current Level links nothing.
    if (Instance* instance = methodObject(args, &Level::instanceMap).object)
        instance->linkObject(*currentLevel, std::string(args[2].text()));
    return 0;
}
