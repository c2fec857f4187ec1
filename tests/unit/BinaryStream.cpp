/*
 * Checks the binary reader and writer byte by byte, for strings, numbers, spans and long runs,
 * over memory and over real files. The reader tests mostly feed a hand-written or patterned buffer
 * and compare value, position and ok() after a step. Where a file is involved, the same steps also
 * run on a memory reader or writer, whose result is the reference. A failure sticks to its stream,
 * so a step expected to fail comes last on its reader or gets a fresh one. The writer tests go on
 * to a nearly full disk, where an error may show as late as flush().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SmallDisk.h"
#include "levelfile/BinaryStream.h"
#include "platform/FileReplacement.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The writer has no file behind it, so data() holds exactly the bytes of this one string.
Bytes written(const std::string& text) {
    BinaryWriter out;
    writeBinaryString(out, text);
    return out.data();
}

// The stored length counts the text without its closing zero: "ab" takes 4 + 2 + 1 = 7 bytes. An
// empty string has no closing zero, so it is the 4 length bytes alone.
TEST(BinaryString, WritesLengthTextAndZeroExceptWhenEmpty) {
    EXPECT_EQ(written(""), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(written("ab"), (Bytes{2, 0, 0, 0, 'a', 'b', 0}));
    EXPECT_EQ(binaryStringSize(""), 4);
    EXPECT_EQ(binaryStringSize("ab"), 7);
}

TEST(BinaryString, ReadsUpToTheFirstZeroAndMovesPastAllBytes) {
    // The end is set by the stored length, not by where the text stops. With length 3 and bytes a,
    // 0, c, 0 the text is "a", yet the position moves to 4 + 3 + 1 = 8, so that the next field is
    // read from the right place.
    struct Case {
        Bytes bytes;
        std::string text;
        uint64_t end;
    } cases[] = {
        {{0, 0, 0, 0, 'x'}, "", 4},
        {{2, 0, 0, 0, 'a', 'b', 0, 'x'}, "ab", 7},
        {{3, 0, 0, 0, 'a', 0, 'c', 0}, "a", 8},
        {{1, 0, 0, 0, 'q', 'r'}, "qr", 6},  // without its zero the text runs to the last byte
    };
    for (const Case& c : cases) {
        BinaryReader in(c.bytes.data(), c.bytes.size());
        // Starting from "old" shows that even an empty string overwrites what the caller had.
        std::string text = "old";
        EXPECT_TRUE(readBinaryString(in, text).ok());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(in.position(), c.end);
    }
}

// A refused length must also leave the text empty, not at its old value. In the fourth case length
// 2 needs 4 + 2 + 1 = 7 bytes and the data has 6.
TEST(BinaryString, LengthsTheDataCannotHoldFailTheStream) {
    const Bytes cases[] = {
        {0xFF, 0xFF, 0xFF, 0xFF},              // -1
        {0, 0, 0, 0x80},                       // most negative
        {0xFF, 0xFF, 0xFF, 0x7F, 'a'},         // two gigabytes claimed
        {2, 0, 0, 0, 'a', 'b'},                // the closing zero is missing
        {1, 0},                                // the length itself is short
    };
    for (const Bytes& bytes : cases) {
        BinaryReader in(bytes.data(), bytes.size());
        std::string text = "old";
        EXPECT_FALSE(readBinaryString(in, text).ok());
        EXPECT_EQ(text, "");
    }
}

// The reads take 4 + 2 + 4 = 10 of the 11 bytes, leaving one for an i32 that needs four. The
// float's bytes 00 00 80 3F are 0x3F800000, which is 1.0f. After the failure remaining() reports
// 0, although one byte was never consumed.
TEST(BinaryReader, NumbersAreLittleEndianAndAShortReadYieldsZeroAndSticks) {
    const Bytes bytes = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x07};
    BinaryReader in(bytes.data(), bytes.size());
    EXPECT_EQ(in.u32(), 0x12345678u);
    EXPECT_EQ(in.i16(), -2);
    EXPECT_EQ(in.f32(), 1.0f);
    EXPECT_EQ(in.remaining(), 1u);
    EXPECT_EQ(in.i32(), 0);  // three bytes short
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.u8(), 0);  // the failure sticks even where a byte is left
    EXPECT_EQ(in.remaining(), 0u);
}

// With 100 bytes, 25 items of 4 just fit and 26 need 104. INT64_MAX items of 64 bytes give a
// product that does not fit in 64 bits, so the check has to hold without relying on that product.
// Items of size 0 fit in whatever number.
TEST(BinaryReader, SeekSkipAndCountChecksStayInsideTheData) {
    const Bytes bytes(100, 1);
    struct Case {
        const char* what;
        bool (*step)(BinaryReader&);
        bool ok;
    } cases[] = {
        {"seek to the end", [](BinaryReader& in) { return in.seek(100); }, true},
        {"seek past the end", [](BinaryReader& in) { return in.seek(101); }, false},
        {"skip all", [](BinaryReader& in) { return in.skip(100); }, true},
        {"skip past", [](BinaryReader& in) { return in.skip(~0ull); }, false},
        {"25 words", [](BinaryReader& in) { return in.canHold(25, 4); }, true},
        {"26 words", [](BinaryReader& in) { return in.canHold(26, 4); }, false},
        {"negative count", [](BinaryReader& in) { return in.canHold(-1, 4); }, false},
        {"huge count", [](BinaryReader& in) { return in.canHold(INT64_MAX, 64); }, false},
        {"empty items", [](BinaryReader& in) { return in.canHold(1000, 0); }, true},
    };
    // Each case needs a new reader because a failed step sticks. A refused canHold() also fails
    // the stream, so a caller may test either its result or ok().
    for (const Case& c : cases) {
        BinaryReader in(bytes.data(), bytes.size());
        EXPECT_EQ(c.step(in), c.ok) << c.what;
        EXPECT_EQ(in.ok(), c.ok) << c.what;
    }
}

TEST(BinaryReader, FileReadsMatchMemoryReadsAcrossBufferSeams) {
    // Large enough for several internal windows and a direct large read.
    Bytes bytes(300000);
    // i * 13 alone repeats every 256 bytes. Adding i >> 8 makes neighbouring 256-byte stretches
    // differ, so data taken from a nearby wrong place does not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + (i >> 8));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("junk", file);  // the reader starts at the file's current position
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Moving past the 4 junk bytes makes them invisible to the reader: size() below leaves them
    // out, and seek() counts from here. C also requires a reposition between writing and reading
    // the same stream.
    std::fseek(file, 4, SEEK_SET);

    BinaryReader fromFile(file);
    BinaryReader fromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(fromFile.size(), bytes.size());
    // Word reads that straddle window edges, a seek back, a large block, the tail.
    for (int i = 0; i < 40000; ++i) ASSERT_EQ(fromFile.u32(), fromMemory.u32());
    // The float covers bytes 65533 to 65536 and so crosses the 64 KiB mark. The word reads had
    // already reached byte 160000, which makes this a seek backwards.
    fromFile.seek(65533);
    fromMemory.seek(65533);
    EXPECT_EQ(fromFile.f32(), fromMemory.f32());
    Bytes a(150000), b(150000);
    EXPECT_TRUE(fromFile.bytes(a.data(), a.size()));
    EXPECT_TRUE(fromMemory.bytes(b.data(), b.size()));
    EXPECT_EQ(a, b);
    fromFile.seek(bytes.size() - 2);
    EXPECT_EQ(fromFile.u16(), uint16_t(bytes[bytes.size() - 2] | bytes.back() << 8));
    EXPECT_EQ(fromFile.u8(), 0);
    EXPECT_FALSE(fromFile.ok());
    std::fclose(file);
}

TEST(BinaryReader, SpansShowTheBytesInPlaceAndStopAtTheEnd) {
    Bytes bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 9));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    BinaryReader fromFile(file);
    BinaryReader fromMemory(bytes.data(), bytes.size());
    for (BinaryReader* in : {&fromFile, &fromMemory}) {
        // Inside a window, across a window's end, larger than a window, then the tail.
        uint64_t at = 0;
        // The counts add up to 200000, the whole buffer, so the span(1) after the loop has nothing
        // left to show. The second one runs from 10 to 65540.
        for (uint64_t count : {10u, 65530u, 100000u, 34460u}) {
            const uint8_t* span = in->span(count);
            ASSERT_NE(span, nullptr) << at;
            EXPECT_TRUE(std::equal(span, span + count, bytes.begin() + long(at))) << at;
            at += count;
            EXPECT_EQ(in->position(), at);
        }
        EXPECT_EQ(in->span(1), nullptr);
        EXPECT_FALSE(in->ok());
    }
    std::fclose(file);
}

// A span reader given a run reader takes long byte runs through it, at the run's offset,
// and reads everything shorter from the span; a run the reader refuses fails the stream.
TEST(BinaryReader, LongRunsGoThroughTheRunReader) {
    Bytes bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + (i >> 8));
    // Each request is noted before it is served or refused, so the test can tell which reads went
    // through the callback.
    struct Source {
        const Bytes* bytes;
        std::vector<std::pair<uint64_t, uint64_t>> runs;  // offset, count
        bool refuse = false;
    } source{&bytes, {}};
    const auto read = [](const void* context, uint64_t offset, void* out, uint64_t count) {
        // The context arrives as a pointer to const. Casting that away is allowed because source
        // itself is not const.
        auto* s = static_cast<Source*>(const_cast<void*>(context));
        s->runs.emplace_back(offset, count);
        if (s->refuse) return false;
        std::copy_n(s->bytes->begin() + long(offset), count, static_cast<uint8_t*>(out));
        return true;
    };
    BinaryReader in(bytes.data(), bytes.size());
    in.readLongRunsWith(read, &source);
    Bytes small(100), large(200000);
    ASSERT_TRUE(in.skip(7) && in.bytes(small.data(), small.size()) && in.bytes(large.data(), large.size()));
    EXPECT_TRUE(std::equal(small.begin(), small.end(), bytes.begin() + 7));
    EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + 107));
    // The offset is 7 skipped bytes plus the 100 of the small read. That small read is absent from
    // the list, since it came from the span.
    EXPECT_EQ(source.runs, (std::vector<std::pair<uint64_t, uint64_t>>{{107, 200000}}));
    EXPECT_EQ(in.position(), 200107u);
    // Past the end nothing is asked of the reader.
    EXPECT_FALSE(in.bytes(large.data(), large.size()));
    EXPECT_EQ(source.runs.size(), 1u);

    BinaryReader refused(bytes.data(), bytes.size());
    source.refuse = true;
    refused.readLongRunsWith(read, &source);
    EXPECT_FALSE(refused.bytes(large.data(), large.size()));
    EXPECT_FALSE(refused.ok());
}

// One set of steps fills both writers, so a difference can come only from how the bytes reach the
// file.
TEST(BinaryWriter, FileWriterWritesWhatTheMemoryWriterHolds) {
    auto fill = [](BinaryWriter& out) {
        out.u8(1);
        out.i16(-2);
        out.u32(0xA1B2C3D4);
        out.f32(-0.5f);
        out.zeros(3);
        for (int i = 0; i < 1100000; ++i) out.i32(i);  // passes several blocks
        // room() returns the place of the next 900000 bytes, which the caller fills directly; they
        // count as written.
        uint8_t* run = out.room(900000);                // made in place, in a new block: it does not fit
        for (int i = 0; i < 900000; ++i) run[i] = uint8_t(i * 13);
        const Bytes block(5000000, 9);  // written around the blocks
        out.bytes(block.data(), block.size());
        writeBinaryString(out, "end");
    };
    BinaryWriter memory;
    fill(memory);
    {
        platform::FileReplacement file("written.bin");
        BinaryWriter toFile(file);
        fill(toFile);
        EXPECT_EQ(toFile.position(), memory.data().size());
        EXPECT_TRUE(toFile.flush());
        EXPECT_TRUE(file.commit());
    }
    std::ifstream in("written.bin", std::ios::binary);
    const Bytes back{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(back, memory.data());
    // These 14 bytes are 1 + 2 + 4 + 4 for the numbers and 3 zeros, low byte first. -0.5f is
    // 0xBF000000, hence 0, 0, 0, 0xBF.
    EXPECT_EQ((Bytes(memory.data().begin(), memory.data().begin() + 14)),
              (Bytes{1, 0xFE, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0xBF, 0, 0, 0}));
    std::filesystem::remove("written.bin");
}

TEST(BinaryWriter, AFailedFileWriteIsReported) {
    const SmallDisk disk(256 * 1024);
    if (!disk.ready()) GTEST_SKIP() << disk.reason();
    disk.fill();
    platform::FileReplacement small(disk.folder() + "/small.bin");
    BinaryWriter out(small);
    // The result of zeros() is not checked here; flush() is where the failure has to be known.
    out.zeros(100000);
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(small.error(), "no space left on device");
    // Full blocks are written while the next ones fill; their failure shows by the flush.
    platform::FileReplacement large(disk.folder() + "/large.bin");
    BinaryWriter blocks(large);
    for (int i = 0; i < 3000000; ++i) blocks.u32(uint32_t(i));
    // room() must give 100 writable bytes even if an earlier block has already failed, since the
    // caller writes to them without a check.
    blocks.room(100)[99] = 1;
    EXPECT_FALSE(blocks.flush());
    EXPECT_FALSE(blocks.ok());
    // The position counts what the writer was given, not what reached the disk: 3000000 * 4 + 100.
    EXPECT_EQ(blocks.position(), 12000100u);
    EXPECT_FALSE(large.commit());
    // A file that could not even be begun fails the writer from the start.
    platform::FileReplacement none("no/such/folder/x.bin");
    BinaryWriter refused(none);
    EXPECT_FALSE(refused.ok());
}

}  // namespace
