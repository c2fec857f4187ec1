/*
 * Checks how a level file's header and its offset tables are read, using files built in memory and
 * read through a BinaryReader over their bytes. readLevelHeader yields counts and block positions,
 * and readOffsetTable turns one such pair into the positions of that block's records. A header can
 * fail in two ways: an unknown tag or file ending gives an error text, while numbers the file
 * cannot hold leave the text empty and the reader failed. Bad files are made by overwriting single
 * 32-bit fields of a well-formed one, or by cutting it short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LevelFileBuilder.h"
#include "levelfile/BinaryStream.h"
#include "levelfile/LevelReader.h"

namespace {

using qzl::Bytes;

// Tag and file ending have to fit together, and both are matched by exact case: "QZL2" with
// "a.QZL" is refused, as is "qzl2" with "a.qzl". The refusal quotes the tag even when the ending
// is at fault.
TEST(LevelHeader, TagAndExtensionDecideTheVersionOrTheRefusal) {
    struct Case {
        const char* tag;
        const char* file;
        int version;  // 0: refused
    } cases[] = {
        {"QZL1", "a.qzl", 1},          {"QZL2", "levels/a.qzl", 2}, {"QZL2", "a.QZL", 0},
        {"QZL2", "a.qzl.bak", 0},      {"QZL3", "a.qzl", 0},        {"QZT1", "a.qzl", 0},
        {"qzl2", "a.qzl", 0},
    };
    for (const Case& c : cases) {
        qzl::LevelFile file;
        file.tag = c.tag;
        const Bytes bytes = file.bytes();
        BinaryReader in(bytes.data(), bytes.size());
        LevelHeader header;
        std::string error;
        const bool ok = readLevelHeader(in, c.file, header, error);
        EXPECT_EQ(ok, c.version != 0) << c.tag << " " << c.file;
        if (ok) {
            EXPECT_EQ(header.version, c.version);
            EXPECT_EQ(in.position(), levelHeaderSize);
        } else {
            EXPECT_EQ(error, std::string("unknown level format :") + c.tag);
        }
    }
}

TEST(LevelHeader, CountsAndOffsetsOfAWrittenFile) {
    qzl::LevelFile file(1);
    file.textures = {qzl::Texture::stored(2, 2, 3)};
    file.materials = {qzl::Material::named("a"), qzl::Material::named("b")};
    file.objects = {qzl::Object::mesh("m", 0, qzl::triangle(3))};
    qzl::Layout layout;
    const Bytes bytes = file.bytes(&layout);
    BinaryReader in(bytes.data(), bytes.size());
    LevelHeader h;
    std::string error;
    ASSERT_TRUE(readLevelHeader(in, "x.qzl", h, error));
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ((std::vector<uint32_t>{h.textureCount, h.materialCount, h.lightmapCount, h.objectCount}),
              (std::vector<uint32_t>{1, 2, 0, 1}));
    EXPECT_EQ((std::vector<uint32_t>{h.textureBlock, h.materialBlock, h.lightmapBlock, h.objectBlock}),
              (std::vector<uint32_t>{layout.textureBlock, layout.materialBlock, layout.lightmapBlock,
                                     layout.objectBlock}));
    std::vector<uint32_t> offsets;
    ASSERT_TRUE(readOffsetTable(in, h.materialBlock, h.materialCount, offsets));
    EXPECT_EQ(offsets, layout.materials);
}

// A header whose tables the file cannot hold fails before any entry is made for them.
TEST(LevelHeader, CountsAndOffsetsBeyondTheFileAreCorrupt) {
    qzl::LevelFile good(2);
    good.materials = {qzl::Material::named("a")};
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"texture count", 260, 0x40000000},
        {"object count", 272, 0xFFFFFFFF},
        {"material count one past the table", 264, 0},  // patched below to the room + 1
        {"material block past the end", 280, 0x7FFFFFF0},
    };
    // Taken by value, because the entry with value 0 gets its real count worked out inside the
    // loop.
    for (Case c : cases) {
        Bytes bytes = good.bytes();
        // Table entries take 4 bytes and the header 292, so this is one entry more than the rest
        // of the file could hold. With 298 bytes after the header, 74 entries fit and the count
        // becomes 75.
        if (c.value == 0) c.value = uint32_t((bytes.size() - 292) / 4 + 1);
        qzl::LevelFile::patchU32(bytes, c.at, c.value);
        BinaryReader in(bytes.data(), bytes.size());
        LevelHeader h;
        std::string error;
        EXPECT_FALSE(readLevelHeader(in, "x.qzl", h, error)) << c.what;
        EXPECT_EQ(error, "") << c.what;
        EXPECT_FALSE(in.ok()) << c.what;
    }
    const Bytes whole = good.bytes();
    // Cut at 280, the header lacks its last 12 bytes: the material, lightmap and object block
    // positions.
    const Bytes truncated(whole.begin(), whole.begin() + 280);
    BinaryReader in(truncated.data(), truncated.size());
    LevelHeader h;
    std::string error;
    EXPECT_FALSE(readLevelHeader(in, "x.qzl", h, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(corruptLevelMessage("levels/x.qzl"), "level file truncated or corrupt: 'levels/x.qzl'");
}

TEST(LevelHeader, OffsetTableEntriesMustPointIntoTheFile) {
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("a"), qzl::Material::named("b")};
    qzl::Layout layout;
    Bytes bytes = file.bytes(&layout);
    std::vector<uint32_t> offsets;
    {
        BinaryReader in(bytes.data(), bytes.size());
        EXPECT_TRUE(readOffsetTable(in, layout.objectBlock, 0, offsets));  // empty block: nothing read
        EXPECT_TRUE(offsets.empty());
    }
    // The second entry gets the file's size, the smallest position that is already outside the
    // file, so this checks the exact edge of the range.
    qzl::LevelFile::patchU32(bytes, layout.materialBlock + 4, uint32_t(bytes.size()));
    BinaryReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(readOffsetTable(in, layout.materialBlock, 2, offsets));
}

}  // namespace
