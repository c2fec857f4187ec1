/*
 * Exposes the thumbnail and alpha conversion to scripts as functions of the imageTools table. Each
 * checks the argument count, then the types, and only then converts the values and calls the image
 * code. Nothing is returned to the script; failures show up as script messages.
 */
#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "render/images/ImageTools.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

int imageToolsThumbnail(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 3) return ScriptMessages::instance().add("Error, incorrect arguments"), 0;
    if (!args[1].isString() || !args[2].isString() || !args[3].isNumber())
        return ScriptMessages::instance().add("Error, incorrect arguments, bad type"), 0;
    const std::string destination(args[2].text());
    std::string reason;
    // The script passes the source first and the destination second, the reverse of
    // makeThumbnail's order. A failure without a reason adds no message.
    if (!makeThumbnail(destination, clampedInt(args[3].number()), Path(std::string(args[1].text())), &reason) &&
        !reason.empty())
        ScriptMessages::instance().add("thumbnail error: " + reason);
    return 0;
}

int imageToolsBmpAToTga(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 5) return ScriptMessages::instance().add("Error, incorrect arguments"), 0;
    if (!args[1].isNumber() || !args[2].isNumber() || !args[3].isNumber() || !args[4].isString() ||
        !args[5].isString())
        return ScriptMessages::instance().add("Error, incorrect arguments, bad type"), 0;
    // This general message follows the more specific one convertBmpAToTga may already have added.
    if (!convertBmpAToTga(float(args[1].number()), float(args[2].number()), float(args[3].number()),
                          std::string(args[4].text()), std::string(args[5].text())))
        ScriptMessages::instance().add("error writing image");
    return 0;
}

void registerImageToolsTable() {
    Script& script = Script::instance();
    if (ScriptVariable* table = script.addTable("imageTools")) {
        table->addFunction(script, "thumbnail", imageToolsThumbnail);
        table->addFunction(script, "bmpAToTga", imageToolsBmpAToTga);
    }
}
