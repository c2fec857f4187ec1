/*
 * Builds picture libraries byte by byte and checks how their tables are parsed and how pictures
 * are found in them. The parser tests write such bytes to a file and hand the open stream to the
 * parser, while the fixture's tests load whole libraries and then look pictures up by name.
 * Lookups take no store argument, so the fixture binds one of its own for each test. A failed
 * lookup returns -1, and the reason can be read from the image record under that same key.
 */
#include "render/images/TextureLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GlTestWindow.h"
#include "ImageTestFiles.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "render/images/ImageStore.h"
#include "render/images/Textures.h"

using imagetest::Bytes;

namespace {

// Writes the lowest byte first whatever the host's byte order: 1000 becomes E8 03 00 00.
void append32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A library file: the magic, 256 free bytes, the entry table and the entries' data. Each
// entry's end offset is the running total of the data sizes unless given.
Bytes library(const std::vector<std::pair<std::string, Bytes>>& entries, const char* magic = "QZT1",
              std::vector<uint32_t> ends = {}) {
    // The filler is not zero, so a parser reading the free bytes by mistake would not see a
    // plausible empty table. The entry count follows at byte 260 and the table at 264.
    Bytes out(260, 0xAB);
    std::copy(magic, magic + 4, out.begin());
    append32(out, static_cast<uint32_t>(entries.size()));
    Bytes data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].first;
        // The stored length leaves out the closing zero byte. An empty name has neither characters
        // nor that zero.
        append32(out, static_cast<uint32_t>(name.size()));
        if (!name.empty()) {
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0);
        }
        data.insert(data.end(), entries[i].second.begin(), entries[i].second.end());
        // End offsets count from the start of the data, not of the file: sizes of 1000 and 500
        // give 1000 and 1500. Given ends replace these one by one, which is how the damaged tables
        // are made.
        append32(out, i < ends.size() ? ends[i] : static_cast<uint32_t>(data.size()));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Goes through a real picture file so that the entry holds properly encoded bytes; the file stays
// in the working directory under its name.
Bytes picture(const std::string& name, int width, int height, std::vector<unsigned char> colour) {
    texturetest::writePicture(name, width, height, std::move(colour));
    return imagetest::readFile(name);
}

LibraryParse parse(const Bytes& bytes, TextureLibrary& result) {
    imagetest::writeFile("parse.qzt", bytes);
    std::FILE* file = std::fopen("parse.qzt", "rb");
    const LibraryParse outcome = parseTextureLibrary(file, result);
    // The parser leaves the stream open, so closing it is up to the caller.
    std::fclose(file);
    return outcome;
}

}  // namespace

TEST(TextureLibraryFile, EntryStartsFollowTheTable) {
    TextureLibrary lib;
    ASSERT_EQ(parse(library({{"a.bmp", Bytes(1000)}, {"b.tga", Bytes(500)}}), lib), LibraryParse::Ok);
    EXPECT_EQ(lib.names, (std::vector<std::string>{"a.bmp", "b.tga"}));
    // These are the ends of the entries; an entry's start has to be worked out from the table's
    // size and the end before it.
    EXPECT_EQ(lib.offsets, (std::vector<uint32_t>{1000, 1500}));
    EXPECT_EQ(libraryEntryStart(lib, 0), 292u);  // 264 + (10 + 4) + (10 + 4)
    // The table ends at 292 and the first entry's 1000 bytes follow it.
    EXPECT_EQ(libraryEntryStart(lib, 1), 1292u);

    TextureLibrary empty;
    EXPECT_EQ(parse(library({{"", Bytes(8)}}), empty), LibraryParse::Ok);
    // 264 for the header, 4 for the name length and 4 for the end offset.
    EXPECT_EQ(libraryEntryStart(empty, 0), 272u);  // an empty name takes 4 bytes
}

TEST(TextureLibraryFile, MalformedTablesAreRefused) {
    Bytes negativeName = library({{"a.bmp", Bytes(10)}});
    // Bytes 264 to 267 hold the first name's length; all ones read as -1 when signed.
    negativeName[264] = 0xFF, negativeName[265] = 0xFF, negativeName[266] = 0xFF, negativeName[267] = 0xFF;
    Bytes hugeCount = library({{"a.bmp", Bytes(10)}});
    // Sets the three low bytes only, giving 16777215 entries: a positive number, so it has to be
    // refused for exceeding the file and not for its sign.
    hugeCount[260] = hugeCount[261] = hugeCount[262] = 0xFF;
    Bytes truncated = library({{"a.bmp", Bytes(10)}, {"b.bmp", Bytes(10)}});
    // The first entry takes bytes 264 to 277, so the cut at 280 leaves two of the four bytes of
    // the second name's length.
    truncated.resize(280);
    // Two bytes cannot hold the magic, while five hold it but not the count, hence the different
    // outcomes. Ends of 10 and 5 would give the second entry a negative size, and 10 and 10 a size
    // of zero.
    const struct {
        const char* name;
        Bytes bytes;
        LibraryParse expected;
    } cases[] = {
        {"bad magic", library({{"a.bmp", Bytes(10)}}, "QZT2"), LibraryParse::BadMagic},
        {"short file", Bytes{'Q', 'Z'}, LibraryParse::BadMagic},
        {"no count", Bytes{'Q', 'Z', 'T', '1', 0}, LibraryParse::Malformed},
        {"negative name length", negativeName, LibraryParse::Malformed},
        {"count beyond the file", hugeCount, LibraryParse::Malformed},
        {"table cut short", truncated, LibraryParse::Malformed},
        {"offsets going back", library({{"a.bmp", Bytes(10)}, {"b.bmp", Bytes(10)}}, "QZT1", {10, 5}),
         LibraryParse::Malformed},
        {"an empty entry", library({{"a.bmp", Bytes(10)}, {"b.bmp", Bytes(10)}}, "QZT1", {10, 10}),
         LibraryParse::Malformed},
        {"data beyond the file", library({{"a.bmp", Bytes(10)}}, "QZT1", {5000}), LibraryParse::Malformed},
    };
    for (const auto& c : cases) {
        TextureLibrary lib;
        EXPECT_EQ(parse(c.bytes, lib), c.expected) << c.name;
        // Nothing of a refused table may remain, not even entries that were read before the
        // damage.
        EXPECT_TRUE(lib.names.empty()) << c.name;
    }
}

class Libraries : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        messages.mark();
    }
    ScriptMessageMark messages;
    Hardware driver;
    ImageStore store{driver};
    // Declared last so that it is undone first, while the store it refers to still exists.
    ImageStoreBinding bound{store};
};

TEST_F(Libraries, LoadFailuresAreReportedAndAppendNothing) {
    EXPECT_FALSE(TextureLibrary::load(Path("none.qzt")));
    EXPECT_EQ(messages.newest(),
              "error, library file " + Path("none.qzt").absolute() + " not found: no such file or directory");
    imagetest::writeFile("two.qzt", library({{"a.bmp", Bytes(10)}}, "QZT2"));
    EXPECT_FALSE(TextureLibrary::load(Path("two.qzt")));
    EXPECT_EQ(messages.newest(), "error, bad file two.qzt (not a texture library: it does not start with QZT1)");
    // The end offset claims 99 bytes where only 10 follow the table.
    imagetest::writeFile("cut.qzt", library({{"a.bmp", Bytes(10)}}, "QZT1", {99}));
    EXPECT_FALSE(TextureLibrary::load(Path("cut.qzt")));
    EXPECT_EQ(messages.newest(), "error, bad file cut.qzt (its table of pictures is cut short or damaged)");
    EXPECT_EQ(libraryCount(), 0);
}

TEST_F(Libraries, EntriesAreFoundByTheirExactNameTheLastLibraryWinning) {
    const Bytes red = picture("red.bmp", 16, 8, {255, 0, 0});
    const Bytes wide = picture("wide.bmp", 32, 8, {0, 255, 0});
    const Bytes tga = picture("alpha.tga", 8, 8, {1, 2, 3, 4});
    imagetest::writeFile("first.qzt", library({{"textures/wall.bmp", red}, {"textures/a.tga", tga}}));
    // The two wall pictures differ in width, 16 against 32, so the width alone tells which library
    // answered.
    imagetest::writeFile("second.qzt", library({{"textures/wall.bmp", wide}, {"textures/WALL.BMP", red}}));
    ASSERT_TRUE(TextureLibrary::load(Path("first.qzt")));
    ASSERT_TRUE(TextureLibrary::load(Path("second.qzt")));
    EXPECT_EQ(libraryAt(0).path.text, "first.qzt");

    const int wall = loadTextureFromLibraries(Path("textures/wall.bmp"));
    ASSERT_GT(wall, 0);
    EXPECT_EQ(imageDataOf(wall).width, 32);  // the later library's entry
    const int alpha = loadTextureFromLibraries(Path("textures/a.tga"));
    ASSERT_GT(alpha, 0);
    EXPECT_EQ(imageDataOf(alpha).bytesPerPixel, 4u);

    // The ending is compared in lower case inside libraries, while the plain loader refuses it.
    EXPECT_GT(loadTextureFromLibraries(Path("textures/WALL.BMP")), 0);
    EXPECT_EQ(loadTexture(Path("textures/WALL.BMP")), -1);

    // Separators are compared as they stand: a backslash does not match the slash in the stored
    // name.
    EXPECT_EQ(loadTextureFromLibraries(Path("textures\\wall.bmp")), -1);
    EXPECT_FALSE(loadImageInfoFromLibraries(Path("textures/none.bmp")).loaded);

    const ImageData info = loadImageInfoFromLibraries(Path("textures/wall.bmp"));
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.width, 32);
    // An information lookup fills in the size but hands out no pixels.
    EXPECT_EQ(info.pixels, nullptr);

    const int padded = loadPaddedTextureFromLibraries(Path("textures/wall.bmp"));
    ASSERT_GT(padded, 0);
    // The picture's 8 rows sit in a texture 16 rows high, so the coordinate is 0.5 - 1 = -0.5.
    EXPECT_FLOAT_EQ(imageDataOf(padded).texCoords[1].y, 8.0f / 16.0f - 1.0f);
    // Names that were not found, and the ending the plain loader refused, produced no script
    // message.
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(Libraries, UnknownEndingsAndDamagedEntriesLeaveTheirErrorUnderMinusOne) {
    // Loading a library checks its table, not its pictures. Twenty bytes of 7 are a valid entry
    // but no bitmap, so the fault shows only when the picture is asked for.
    imagetest::writeFile("odd.qzt", library({{"pic.png", Bytes(20)}, {"bad.bmp", Bytes(20, 7)}}));
    ASSERT_TRUE(TextureLibrary::load(Path("odd.qzt")));
    EXPECT_EQ(loadTextureFromLibraries(Path("pic.png")), -1);
    EXPECT_EQ(imageDataOf(-1).error, "unknown file type '.png'");
    EXPECT_EQ(loadImageInfoFromLibraries(Path("pic.png")).error, "unknown file type '.png'");
    // Drops the record left by the unknown ending, so it cannot be taken for the damaged bitmap's.
    store.textureImageMap[-1] = ImageData();
    EXPECT_EQ(loadTextureFromLibraries(Path("bad.bmp")), -1);
    EXPECT_FALSE(imageDataOf(-1).loaded);

    // A library file removed after loading is not read.
    std::remove("odd.qzt");
    EXPECT_EQ(loadTextureFromLibraries(Path("bad.bmp")), -1);
}
