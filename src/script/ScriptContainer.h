#pragma once

#include <optional>
#include <string_view>

// A script container file: the four bytes "QZS1", 256 bytes nobody reads, then the chunk
// (Lua source or a precompiled chunk) to the end of the file.
constexpr std::string_view scriptContainerMagic = "QZS1";

bool isScriptContainer(std::string_view file);

// The chunk of a container's bytes; nothing when they are not a container or too short to
// hold the 256 unread bytes. The chunk may be empty.
std::optional<std::string_view> scriptContainerChunk(std::string_view file);
