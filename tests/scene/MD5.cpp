/*
 * Compares MD5 digests with fixed expected values, for input given at once, in random pieces and
 * past the 32-bit limit of the bit count. An object takes one or more updates, then finalize, and
 * only then yields its hex digest. Calls outside that order are reported on stderr and must leave
 * a finished digest as it was.
 */
#include "core/MD5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the digest of a text passed in a single update. The length is narrowed to 32 bits, so a
// text must stay below 4 GiB.
std::string digestOf(const std::string& text) {
    MD5 md5;
    md5.update(text.data(), static_cast<uint32_t>(text.size()));
    md5.finalize();
    return md5.hex_digest();
}

// Bytes with a pattern that differs in every position of a block.
std::vector<unsigned char> patternBytes(size_t size) {
    std::vector<unsigned char> bytes(size);
    // The values run 3, 10, 17 and so on, and repeat only after 256 bytes because 7 is odd. Four
    // neighbouring 64-byte blocks therefore differ, and a block that is skipped or swapped with
    // its neighbour changes the input.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

}  // namespace

TEST(MD5, KnownDigests) {
    struct Case {
        // A std::string rather than a C string, so that the length is kept for inputs that contain
        // zero bytes.
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        // The test suite of the MD5 definition.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundaries: the length field fits after the 0x80 byte
        // up to 55 bytes; from 56 on, padding spills into an extra block.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
        {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
        // Bytes with the high bit set must not be sign-extended.
        {std::string("\xff\x80\x00\x7f", 4), "f5a2d8b473a77f549ce577d866ec9506"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digestOf(c.input), c.digest) << "input length " << c.input.size();
    }
}

TEST(MD5, RandomPiecesGiveTheSameDigestAsOnePiece) {
    const std::vector<unsigned char> bytes = patternBytes(100000);
    const char* expected = "59f08777fcd1aa2b8e0c8f892cfaae09";

    MD5 whole;
    whole.update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    whole.finalize();
    // The single-piece digest has to be right first, or the comparisons below would say nothing
    // about splitting.
    ASSERT_EQ(whole.hex_digest(), expected);

    // A fixed seed, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 50; ++round) {
        // Mostly small pieces so that every buffer offset is met, with some long runs.
        std::uniform_int_distribution<size_t> smallPiece(0, 130), largePiece(0, 5000);
        MD5 pieces;
        size_t offset = 0;
        while (offset < bytes.size()) {
            // About one piece in four comes from the long range. Sizes start at 0, so empty
            // updates occur between the others.
            size_t size = (rng() % 4 == 0) ? largePiece(rng) : smallPiece(rng);
            // Cuts the last piece so that the pieces add up to exactly the whole input.
            size = std::min(size, bytes.size() - offset);
            pieces.update(bytes.data() + offset, static_cast<uint32_t>(size));
            offset += size;
        }
        pieces.finalize();
        ASSERT_EQ(pieces.hex_digest(), expected) << "round " << round;
    }
}

TEST(MD5, EmptyUpdateWithoutBytesChangesNothing) {
    MD5 md5;
    // A null pointer is accepted as long as the length is 0, both before and after real data.
    md5.update(nullptr, 0);
    md5.update("abc", 3);
    md5.update(nullptr, 0);
    md5.finalize();
    EXPECT_EQ(md5.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, BitCountCarriesIntoHighWord) {
    // 600 MiB of zero bytes: the bit count passes 2^32 after 512 MiB.
    const std::vector<unsigned char> zeros(1 << 20, 0);
    MD5 md5;
    // 600 * 2^20 bytes are 5,033,164,800 bits. The low word keeps 738,197,504 after the carry, and
    // without the 1 in the high word the padding and the digest would be different.
    for (int i = 0; i < 600; ++i) md5.update(zeros.data(), static_cast<uint32_t>(zeros.size()));
    md5.finalize();
    EXPECT_EQ(md5.hex_digest(), "e4d6540f99f187bab7d5e0f47e5969a9");
}

TEST(MD5, MisuseIsReportedAndKeepsTheDigest) {
    MD5 md5;
    testing::internal::CaptureStderr();
    // Before finalize there is no digest: the result is empty and the reason goes to stderr.
    EXPECT_EQ(md5.hex_digest(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n");

    md5.update("abc", 3);
    md5.finalize();

    testing::internal::CaptureStderr();
    // Both late calls are refused, each with its own message in call order, and the digest is
    // still that of "abc".
    md5.update("more", 4);
    md5.finalize();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MD5::update:  Can't update a finalized digest!\n"
              "MD5::finalize:  Already finalized this digest!\n");
    EXPECT_EQ(md5.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
}
