#include "levelfile/LevelReader.h"

#include "core/Path.h"

std::string corruptLevelMessage(const std::string& file) {
    return "level file truncated or corrupt: '" + file + "'";
}

bool readLevelTag(BinaryReader& in, const std::string& fileName, int& version, std::string& error) {
    char tag[4] = {};
    if (!in.bytes(tag, 4)) return false;
    const std::string tagText(tag, 4);
    if ((tagText != "QZL1" && tagText != "QZL2") || extensionOf(fileName) != "qzl") {
        // The tag as text ends at a zero byte, as the four bytes would print.
        error = "unknown level format :" + std::string(tagText.c_str());
        return false;
    }
    version = tag[3] == '2' ? 2 : 1;
    return in.skip(256);
}

bool readLevelCounts(BinaryReader& in, LevelHeader& header) {
    header.textureCount = in.u32();
    header.materialCount = in.u32();
    header.lightmapCount = in.u32();
    header.objectCount = in.u32();
    header.textureBlock = in.u32();
    header.materialBlock = in.u32();
    header.lightmapBlock = in.u32();
    header.objectBlock = in.u32();
    if (!in.ok()) return false;
    // The loader makes one entry per counted record before it reads a block, so a count
    // is held to what the block's offset table can hold.
    const std::pair<uint32_t, uint32_t> blocks[] = {{header.textureBlock, header.textureCount},
                                                    {header.materialBlock, header.materialCount},
                                                    {header.lightmapBlock, header.lightmapCount},
                                                    {header.objectBlock, header.objectCount}};
    for (const auto& [offset, count] : blocks) {
        if (count == 0) continue;
        if (offset > in.size() || count > (in.size() - offset) / 4) {
            in.fail();
            return false;
        }
    }
    return true;
}

bool readLevelHeader(BinaryReader& in, const std::string& fileName, LevelHeader& header, std::string& error) {
    return readLevelTag(in, fileName, header.version, error) && readLevelCounts(in, header);
}

bool readOffsetTable(BinaryReader& in, uint32_t blockOffset, uint32_t count, std::vector<uint32_t>& offsets) {
    offsets.clear();
    if (count == 0) return in.ok();
    if (!in.seek(blockOffset) || !in.canHold(count, 4)) return false;
    offsets.resize(count);
    for (uint32_t& offset : offsets) {
        offset = in.u32();
        if (offset >= in.size()) in.fail();
    }
    return in.ok();
}
