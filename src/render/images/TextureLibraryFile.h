#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Path.h"

// One loaded texture library file (magic QZT1): its entries' names and end offsets, in
// file order, and the file, relative to the working directory.
struct TextureLibrary {
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
    Path path;

    // Reads a library's entry table and appends the library; false, with the message in the
    // script messages, for a missing or malformed file.
    static bool load(Path path);
};

enum class LibraryParse { Ok, BadMagic, Malformed };

// What is wrong with a file that parsed as other than Ok, in a few words.
const char* libraryParseProblem(LibraryParse outcome);

// The entry table of a library from a file positioned at its start, with no other state:
// every count, name length and offset is checked against the bytes the file holds, and the
// end offsets must increase. The library is filled only on Ok.
LibraryParse parseTextureLibrary(std::FILE* file, TextureLibrary& library);

// Where entry `index` starts in the library file: the size of the header and entry table
// plus the previous entry's end offset.
uint64_t libraryEntryStart(const TextureLibrary& library, std::size_t index);
