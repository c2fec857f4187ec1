#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levelfile/BinaryStream.h"

// Readers of the parts of a level file. They turn bytes into values and records and touch
// no Level, no GL and no script: the loader places what they return.
//
// A reader returns false on failure. Then either `error` holds the line the file's content
// earned (a refused tag, a bad texture size), or `error` is empty and the stream has
// failed: a length, count or offset did not fit the file, which the caller reports with
// corruptLevelMessage. Every length, count and offset is checked against the file's size
// before anything is allocated for it.

// The main-log line for a file whose lengths, counts or offsets do not fit its size.
std::string corruptLevelMessage(const std::string& file);

struct LevelHeader {
    int version = 2;
    uint32_t textureCount = 0;
    uint32_t materialCount = 0;
    uint32_t lightmapCount = 0;
    uint32_t objectCount = 0;
    uint32_t textureBlock = 0;
    uint32_t materialBlock = 0;
    uint32_t lightmapBlock = 0;
    uint32_t objectBlock = 0;
};

constexpr uint32_t levelHeaderSize = 292;

// Reads the tag; QZL1 or QZL2 with the extension exactly "qzl" of `fileName`, else
// "unknown level format :" + the tag. Skips the reserved bytes.
bool readLevelTag(BinaryReader& in, const std::string& fileName, int& version, std::string& error);
// Reads the four counts and four block offsets that follow the tag and its reserved
// bytes; every block's offset table must lie inside the file.
bool readLevelCounts(BinaryReader& in, LevelHeader& header);
// Both of the above.
bool readLevelHeader(BinaryReader& in, const std::string& fileName, LevelHeader& header, std::string& error);

// The offset table of a block: `count` offsets at `blockOffset`, each inside the file.
bool readOffsetTable(BinaryReader& in, uint32_t blockOffset, uint32_t count, std::vector<uint32_t>& offsets);
