#include "script/Md5Functions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/MD5.h"
#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "platform/FileSystem.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

constexpr size_t digestLength = 32;

// Both digest helpers keep every object with a destructor (arguments, stream, buffers)
// inside their own frame, and return before the result is pushed: pushing a string may
// run a finalizer that raises, and the error must not jump over those objects.

// The digest of the one text argument; false after the argument error.
bool textDigest(lua_State* L, char (&digest)[digestLength + 1]) {
    ScriptArgs args(L);
    std::string_view upToZero;
    if (!oneTextArgument(args, upToZero)) return false;
    // The argument's text stops at its first zero byte; the digest covers the whole string.
    size_t length = 0;
    const char* data = lua_tolstring(L, 1, &length);
    const std::string_view bytes(data, length);

    MD5 md5;
    // update takes a 32-bit length: feed longer strings in pieces.
    const size_t piece = 0x40000000;
    for (size_t offset = 0; offset < bytes.size(); offset += piece) {
        size_t n = bytes.size() - offset < piece ? bytes.size() - offset : piece;
        md5.update(bytes.data() + offset, static_cast<uint32_t>(n));
    }
    md5.finalize();
    md5.hex_digest().copy(digest, digestLength);
    return true;
}

// The digest of the file the one text argument names; false after a reported error. Only a
// plain file is read (a device or a pipe may never end), through the one open of a file to
// read, so that a file that cannot be read says why ("permission denied", "a folder, not a
// file"), where "not found" alone named no cause.
bool fileDigest(lua_State* L, char (&digest)[digestLength + 1]) {
    ScriptArgs args(L);
    std::string_view argument;
    if (!oneTextArgument(args, argument)) return false;

    const std::string text(argument);
    Path path;
    path.setRelative(text);
    std::uint64_t size = 0;
    std::string cause;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path.osName(), size, cause),
                                                               std::fclose);
    const auto refuse = [&](const std::string& why) {
        ScriptMessages::instance().add("Error, file '" + text + "' not found: " + why);
        return false;
    };
    if (!file) return refuse(cause);

    MD5 md5;
    std::vector<char> chunk(1 << 16);
    // The file as it was at the open: bytes another program appends meanwhile are not read.
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        const std::size_t got = std::fread(chunk.data(), 1, want, file.get());
        if (got > 0) md5.update(chunk.data(), static_cast<uint32_t>(got));
        if (got < want) {
            if (std::ferror(file.get())) return refuse(platform::systemError(errno));
            break;
        }
        left -= got;
    }
    md5.finalize();
    md5.hex_digest().copy(digest, digestLength);
    return true;
}

}  // namespace

int scriptMd5(lua_State* L) {
    char digest[digestLength + 1] = {};
    if (!textDigest(L, digest)) return 0;
    lua_pushlstring(L, digest, digestLength);
    return 1;
}

int scriptMd5File(lua_State* L) {
    char digest[digestLength + 1] = {};
    if (!fileDigest(L, digest)) return 0;
    lua_pushlstring(L, digest, digestLength);
    return 1;
}

void registerMd5Functions() {
    Script& script = Script::instance();
    script.registerFunction("md5", scriptMd5);
    script.registerFunction("md5File", scriptMd5File);
}
