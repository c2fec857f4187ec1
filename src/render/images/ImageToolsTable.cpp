#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "render/images/ImageTools.h"
#include "script/Script.h"

int imageToolsThumbnail(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 3) return ScriptMessages::instance().add("Error, incorrect arguments"), 0;
    if (!args[0].isString() || !args[1].isString() || !args[2].isNumber())
        return ScriptMessages::instance().add("Error, incorrect arguments, bad type"), 0;
    makeThumbnail(args[1].stringValue, clampedInt(args[2].value.number), Path(args[0].stringValue));
    return 0;
}

int imageToolsBmpAToTga(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 5) return ScriptMessages::instance().add("Error, incorrect arguments"), 0;
    if (!args[0].isNumber() || !args[1].isNumber() || !args[2].isNumber() || !args[3].isString() ||
        !args[4].isString())
        return ScriptMessages::instance().add("Error, incorrect arguments, bad type"), 0;
    if (!convertBmpAToTga(float(args[0].value.number), float(args[1].value.number), float(args[2].value.number),
                          args[3].stringValue, args[4].stringValue))
        ScriptMessages::instance().add("error writing image");
    return 0;
}

bool registerImageToolsTable() {
    Script& script = Script::instance();
    if (ScriptVariable* table = script.addTable("imageTools")) {
        table->addFunction(script, "thumbnail", imageToolsThumbnail);
        table->addFunction(script, "bmpAToTga", imageToolsBmpAToTga);
    }
    return true;
}
