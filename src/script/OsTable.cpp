#include "script/OsTable.h"

#include <cstdlib>
#include <vector>

#include "core/GLWindow.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "core/TextUtils.h"
#include "platform/OsInfo.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

std::string osNameText = "windows";
std::string osVersionText;

std::string osVersionName(int major, int minor) {
    if (major == 5 && minor == 1) return "xp";
    if (major == 5 && minor == 0) return "2000";
    if (major == 4 && minor == 0) return "nt";
    if (major == 4 && minor == 90) return "me";
    if (major == 4 && minor == 10) return "98";
    return intToString(major) + "." + intToString(minor);
}

int osFolderExists(lua_State* L) {
    ScriptArgs args(L);
    std::string_view text;
    if (!oneTextArgument(args, text)) return 0;
    pushBoolean(L, System::get().folderExists(Path(std::string(text))));
    return 1;
}

int osFileExists(lua_State* L) {
    ScriptArgs args(L);
    std::string_view text;
    if (!oneTextArgument(args, text)) return 0;
    pushBoolean(L, System::get().fileExists(Path(std::string(text))));
    return 1;
}

int osMkdir(lua_State* L) {
    ScriptArgs args(L);
    std::string_view text;
    if (!oneTextArgument(args, text)) return 0;
    System::get().makeFolder(Path(std::string(text)));
    return 0;
}

namespace {

// Builds the table of names under Script::pushProtected.
int pushFileNames(lua_State* L) {
    const auto* files = static_cast<const std::vector<Path>*>(lua_touserdata(L, 1));
    lua_createtable(L, static_cast<int>(files->size()), 0);
    for (size_t i = 0; i < files->size(); ++i) {
        const std::string& name = (*files)[i].text;
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

}  // namespace

int osFolderContents(lua_State* L) {
    std::vector<Path> files;
    {
        ScriptArgs args(L);
        std::string_view text;
        if (!oneTextArgument(args, text)) return 0;
        files = System::get().listFolder(Path(std::string(text)));
    }
    return Script::instance().pushProtected(L, pushFileNames, &files) ? 1 : 0;
}

namespace {

// A finalizer called os.exit() while the state closed at the end.
bool exitAskedAtEnd = false;

}  // namespace

namespace {

int endRunFrom(lua_State* running, int status) {
    // What waits is made, then every finalizer runs, while the engine is whole: the statics and
    // thread-locals the exit handlers destroy (the OBJ reader's list, caches, logs) go only
    // after the state.
    Script::closeAtEnd(running);
    // The windows and their GL contexts end before the exit handlers: the driver frees its own
    // state in them, and a GL call from a later static destructor (a font's release) would
    // reach that freed state. With no context current, those releases leave the names alone.
    destroyGLWindow(glWindow);
    releaseProbeWindow();
    return exitAskedAtEnd ? 0 : status;
}

}  // namespace

int endRun(int status) { return endRunFrom(nullptr, status); }

int osExit(lua_State* L) {
    // While the run ends (a request made at the end, a finalizer of the end's close), the
    // script code that asked ends here, and the end goes on.
    if (Script::instance().luaState == nullptr || Script::ending()) {
        exitAskedAtEnd = true;
        return Script::endFinalizerQuietly(L);
    }
    std::exit(endRunFrom(L, 0));
}

int osExecute(lua_State* L) {
    ScriptArgs args(L);
    ScriptMessages& messages = ScriptMessages::instance();
    if (args.count() != 2) {
        messages.add("os.execute Error, there should be two arguments");
        return 0;
    }
    if (!args[1].isString()) {
        messages.add("os.execute Error, incorrect arguments, bad type, first argument should be a string");
        return 0;
    }
    if (!args[2].isString()) {
        messages.add("os.execute Error, incorrect arguments, bad type, second argument should be a string");
        return 0;
    }
    // The launch starts the program directly; no shell ever reads these texts.
    std::string result =
        System::get().shellOpen(std::string(args[1].text()), std::string(args[2].text()), "");
    if (!result.empty()) messages.add("ERROR EXECUTING: " + result);
    return 0;
}

int osTime(lua_State* L) {
    pushDouble(L, static_cast<double>(System::get().currentTime()));
    return 1;
}

int osError(lua_State* L) {
    ScriptArgs args(L);
    std::string_view text;
    if (!oneTextArgument(args, text)) return 0;
    reportError(std::string(text));
    return 0;
}

void registerOsTable() {
    Script& script = Script::instance();
    script.doString("osClock=os.clock");

    ScriptVariable* os = script.addTable("os");
    os->addFunction(script, "folderExists", osFolderExists);
    os->addFunction(script, "fileExists", osFileExists);
    os->addFunction(script, "mkdir", osMkdir);
    os->addFunction(script, "folderContents", osFolderContents);
    os->addFunction(script, "exit", osExit);
    os->addFunction(script, "execute", osExecute);
    os->addFunction(script, "time", osTime);
    os->addFunction(script, "error", osError);
    os->addString(script, "name", &osNameText);
    os->addString(script, "version", &osVersionText);

    platform::OsVersion version = platform::osVersion();
    osVersionText = osVersionName(version.major, version.minor);

    Logger& log = Logs::instance();
    log.write("OS:Windows");
    log.writeString("MAJORVERSION:" + intToString(version.major));
    log.writeString("MINORVERSION:" + intToString(version.minor));
    log.writeString("VERSION:" + osVersionText);

    script.doString("os.clock=osClock");
    script.doString("osClock=nil");
}
