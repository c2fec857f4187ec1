#include "script/Md5Functions.h"

#include <fstream>
#include <string>
#include <vector>

#include "core/MD5.h"
#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "platform/FileSystem.h"
#include "script/Script.h"

int scriptMd5(lua_State* L) {
    // The argument list keeps texts only up to their first zero byte; the digest covers
    // the whole Lua string, so its bytes are taken before the stack is read.
    std::string bytes;
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING) {
        size_t length = 0;
        const char* data = lua_tolstring(L, 1, &length);
        bytes.assign(data, length);
    }
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (!hasOneStringArgument(args)) return 0;

    MD5 md5;
    // update takes a 32-bit length: feed longer strings in pieces.
    const size_t piece = 0x40000000;
    for (size_t offset = 0; offset < bytes.size(); offset += piece) {
        size_t n = bytes.size() - offset < piece ? bytes.size() - offset : piece;
        md5.update(bytes.data() + offset, static_cast<uint32_t>(n));
    }
    md5.finalize();
    pushString(L, md5.hex_digest());
    return 1;
}

int scriptMd5File(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (!hasOneStringArgument(args)) return 0;

    const std::string& text = args[0].stringValue;
    Path path;
    path.setRelative(text);
    std::string resolved = platform::resolveForReading(path.absolute());
    // A folder opens as a stream on this system; it is not a file to digest.
    std::ifstream file;
    if (platform::fileExists(resolved)) file.open(resolved, std::ios::binary);
    if (!file.is_open()) {
        ScriptMessages::instance().add("Error, file '" + text + "' not found");
        return 0;
    }

    MD5 md5;
    std::vector<char> chunk(1 << 16);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::streamsize got = file.gcount();
        if (got > 0) md5.update(chunk.data(), static_cast<uint32_t>(got));
    }
    if (file.bad()) {
        ScriptMessages::instance().add("Error, file '" + text + "' not found");
        return 0;
    }
    md5.finalize();
    pushString(L, md5.hex_digest());
    return 1;
}

bool registerMd5Functions() {
    Script& script = Script::instance();
    script.registerFunction("md5", scriptMd5);
    script.registerFunction("md5File", scriptMd5File);
    return true;
}
