#include "media/WavFile.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "WavWriter.h"

namespace {

WavFile read(const std::vector<uint8_t>& bytes, bool withSamples = true) {
    std::vector<uint8_t> copy = bytes;
    std::FILE* file = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "rb");
    EXPECT_NE(file, nullptr);
    WavFile wav = readWav(file, withSamples);
    std::fclose(file);
    return wav;
}

std::vector<uint8_t> bytesOf(size_t count, uint8_t value = 7) { return std::vector<uint8_t>(count, value); }

struct FormatCase {
    uint16_t channels;
    uint16_t bits;
    int32_t format;
};

}  // namespace

TEST(WavFile, PcmFormatsAndLengthFromTheByteRate) {
    const FormatCase cases[] = {
        {1, 8, AL_FORMAT_MONO8},
        {1, 16, AL_FORMAT_MONO16},
        {1, 12, AL_FORMAT_MONO16},  // any other width counts as 16 bits
        {2, 8, AL_FORMAT_STEREO8},
        {2, 16, AL_FORMAT_STEREO16},
    };
    for (const FormatCase& c : cases) {
        const auto samples = WavWriter::tone(c.channels, 44100, c.bits == 8 ? 8 : 16, 1.0);
        const WavFile wav = read(WavWriter().fmt(c.channels, 44100, c.bits == 8 ? 8 : 16).data(samples).build());
        // The format chunk declares the width under test; the data is the tone's.
        const WavFile declared = read(WavWriter().fmt(c.channels, 44100, c.bits).data(samples).build());
        EXPECT_EQ(declared.format, c.format) << c.channels << " channels, " << c.bits << " bits";
        EXPECT_EQ(wav.frequency, 44100);
        EXPECT_EQ(wav.samples, samples);
        EXPECT_TRUE(wav.unsupported.empty());
    }
    // One second of 16-bit stereo is one second long, not four.
    const WavFile stereo = read(WavWriter().fmt(2, 44100, 16).data(WavWriter::tone(2, 44100, 16, 1.0)).build(), false);
    EXPECT_FLOAT_EQ(stereo.length(), 1.0f);
    EXPECT_TRUE(stereo.samples.empty());
    EXPECT_EQ(stereo.dataBytes, 176400u);
}

TEST(WavFile, MissingChunksGiveTheDefaults) {
    // No format chunk: the data is not taken and the defaults stand.
    const WavFile noFmt = read(WavWriter().data(bytesOf(100)).build());
    EXPECT_EQ(noFmt.format, AL_FORMAT_MONO16);
    EXPECT_EQ(noFmt.frequency, 22050);
    EXPECT_TRUE(noFmt.samples.empty());
    EXPECT_EQ(noFmt.length(), 0.0f);
    EXPECT_FALSE(noFmt.loop);

    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'R', 'I', 'F', 'F', 8, 0}}) {
        const WavFile truncated = read(bytes);
        EXPECT_EQ(truncated.format, AL_FORMAT_MONO16);
        EXPECT_EQ(truncated.frequency, 22050);
        EXPECT_TRUE(truncated.samples.empty());
    }
}

TEST(WavFile, NonPcmDataIsNotTaken) {
    // A float format (tag 3) after a PCM one: format and rate stay, the data is skipped.
    const WavFile wav =
        read(WavWriter().fmt(2, 8000, 16).fmt(1, 48000, 32, 3).data(bytesOf(64)).build());
    EXPECT_EQ(wav.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(wav.frequency, 8000);
    EXPECT_TRUE(wav.samples.empty());
    EXPECT_TRUE(wav.unsupported.empty());
}

TEST(WavFile, SamplerLoopAndPaddedChunks) {
    EXPECT_TRUE(read(WavWriter().smpl(1).fmt(1, 8000, 8).data(bytesOf(4)).build()).loop);
    EXPECT_FALSE(read(WavWriter().smpl(0).fmt(1, 8000, 8).data(bytesOf(4)).build()).loop);

    // Odd chunks are followed by a pad byte: the chunks after them are still found.
    const WavFile padded = read(WavWriter()
                                    .chunk("LIST", bytesOf(3))
                                    .fmt(1, 8000, 8)
                                    .chunk("junk", bytesOf(5))
                                    .data(bytesOf(9, 200))
                                    .smpl(2)
                                    .build());
    EXPECT_EQ(padded.format, AL_FORMAT_MONO8);
    EXPECT_EQ(padded.frequency, 8000);
    EXPECT_EQ(padded.samples, bytesOf(9, 200));
    EXPECT_TRUE(padded.loop);
}

TEST(WavFile, MalformedSizesStayWithinTheFile) {
    // A data size beyond the file takes what the file holds.
    const WavFile longData = read(WavWriter().fmt(1, 8000, 16).chunk("data", bytesOf(10), 1 << 30).build());
    EXPECT_EQ(longData.samples.size(), 10u);
    EXPECT_EQ(longData.dataBytes, 10u);

    // Samples come in whole blocks; a block align of 0 counts as 1.
    EXPECT_EQ(read(WavWriter().fmt(2, 8000, 16).data(bytesOf(7)).build()).samples.size(), 4u);
    EXPECT_EQ(read(WavWriter().fmt(2, 8000, 16, 1, -1, 0).data(bytesOf(7)).build()).samples.size(), 7u);

    // No byte rate: no length, rather than a division by zero.
    EXPECT_EQ(read(WavWriter().fmt(1, 8000, 16, 1, 0).data(bytesOf(16)).build()).length(), 0.0f);

    // A RIFF size of 0 or all ones (left by streaming writers) does not hide the chunks.
    for (uint32_t riff : {0u, 0xFFFFFFFFu}) {
        const WavFile wav = read(WavWriter().fmt(1, 11025, 8).data(bytesOf(6)).riffSize(riff).build());
        EXPECT_EQ(wav.frequency, 11025) << riff;
        EXPECT_EQ(wav.samples.size(), 6u) << riff;
    }

    // A format chunk too short for its fields is skipped, not read from the next chunk.
    const WavFile shortFmt = read(WavWriter().chunk("fmt ", bytesOf(8, 0xFF)).data(bytesOf(6)).build());
    EXPECT_EQ(shortFmt.format, AL_FORMAT_MONO16);
    EXPECT_EQ(shortFmt.frequency, 22050);

    // A chunk claiming 4 GiB ends the walk at the end of the file.
    const WavFile huge = read(WavWriter().fmt(1, 8000, 8).chunk("big ", bytesOf(4), 0xFFFFFFF0).data(bytesOf(4)).build());
    EXPECT_EQ(huge.frequency, 8000);
    EXPECT_TRUE(huge.samples.empty());
}

TEST(WavFile, UnplayablePcmIsMarked) {
    EXPECT_EQ(read(WavWriter().fmt(1, 8000, 24).data(bytesOf(6)).build()).unsupported,
              "24-bit samples are not supported");
    EXPECT_EQ(read(WavWriter().fmt(6, 8000, 16).data(bytesOf(12)).build()).unsupported,
              "6 channels are not supported");
    // A later playable format chunk clears the mark.
    EXPECT_TRUE(read(WavWriter().fmt(1, 8000, 24).fmt(1, 8000, 16).data(bytesOf(4)).build()).unsupported.empty());
}
