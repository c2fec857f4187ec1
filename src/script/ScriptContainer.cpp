/*
 * Checks the magic and slices out the chunk as a view into the caller's bytes.
 */
#include "script/ScriptContainer.h"

namespace {
constexpr std::size_t unreadBytes = 256;
}

bool isScriptContainer(std::string_view file) { return file.substr(0, scriptContainerMagic.size()) == scriptContainerMagic; }

std::optional<std::string_view> scriptContainerChunk(std::string_view file) {
    const std::size_t offset = scriptContainerMagic.size() + unreadBytes;
    // At 259 bytes substr(260) would throw; at exactly 260 the chunk is empty.
    if (!isScriptContainer(file) || file.size() < offset) return std::nullopt;
    return file.substr(offset);
}
