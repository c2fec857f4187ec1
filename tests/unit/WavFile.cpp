#include "media/WavFile.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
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

TEST(WavFile, PcmFormatsAndLengthFromFramesAndRate) {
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
    EXPECT_EQ(stereo.frames, 44100u);

    // The length is the frames over the rate, whatever byte rate the chunk claims (here none,
    // and one four times too high), with the samples read or not.
    for (const int64_t byteRate : {int64_t{0}, int64_t{4 * 16000}, int64_t{-1}}) {
        const auto file = WavWriter().fmt(1, 8000, 16, 1, byteRate).data(WavWriter::tone(1, 8000, 16, 1.5)).build();
        for (const bool withSamples : {true, false}) {
            const WavFile wav = read(file, withSamples);
            EXPECT_EQ(wav.frames, 12000u) << byteRate;
            EXPECT_FLOAT_EQ(wav.length(), 1.5f) << byteRate << " " << withSamples;
        }
    }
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

TEST(WavFile, FloatSamplesBecome16BitPcm) {
    // Full scale is 1: beyond it clips, NaN is silence.
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, std::nanf(""), 0.25f};
    const std::vector<int16_t> expected = {0, 16384, -16384, 32767, -32767, 32767, -32767, 0, 8192};
    const WavFile mono = read(WavWriter().fmt(1, 48000, 32, 3).data(WavWriter::floats(values)).build());
    EXPECT_TRUE(mono.unsupported.empty()) << mono.unsupported;
    EXPECT_EQ(mono.format, AL_FORMAT_MONO16);
    EXPECT_EQ(mono.frequency, 48000);
    EXPECT_EQ(mono.dataBytes, values.size() * 4);
    ASSERT_EQ(mono.samples.size(), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(static_cast<int16_t>(mono.samples[2 * i] | (mono.samples[2 * i + 1] << 8)), expected[i]) << i;

    // Stereo: whole frames of two floats, whatever the block align says; the length is
    // those frames over the rate.
    const auto stereoData = WavWriter::floats({0.5f, -0.5f, 1.0f, -1.0f, 0.5f});
    const WavFile stereo = read(WavWriter().fmt(2, 8000, 32, 3, 64000, 3).data(stereoData).build());
    EXPECT_TRUE(stereo.unsupported.empty()) << stereo.unsupported;
    EXPECT_EQ(stereo.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(stereo.samples.size(), 8u);
    EXPECT_EQ(stereo.frames, 2u);
    EXPECT_FLOAT_EQ(stereo.length(), 2.0f / 8000.0f);
    EXPECT_FLOAT_EQ(read(WavWriter().fmt(2, 8000, 32, 3, 64000, 3).data(stereoData).build(), false).length(),
                    2.0f / 8000.0f);

    // The last format chunk before the data says what the data is.
    const WavFile later = read(WavWriter().fmt(2, 8000, 16).fmt(1, 48000, 32, 3).data(WavWriter::floats(values)).build());
    EXPECT_EQ(later.format, AL_FORMAT_MONO16);
    EXPECT_EQ(later.frequency, 48000);
    EXPECT_EQ(later.samples, mono.samples);
    const WavFile earlier = read(WavWriter().fmt(1, 48000, 32, 3).fmt(1, 8000, 8).data(bytesOf(6)).build());
    EXPECT_EQ(earlier.format, AL_FORMAT_MONO8);
    EXPECT_EQ(earlier.samples, bytesOf(6));
}

TEST(WavFile, EveryEncodingIsTakenOrRefusedByName) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* unsupported;  // empty: the data is taken
        int32_t format;
    };
    const auto pcm = WavWriter::subFormat(1);
    const auto ieeeFloat = WavWriter::subFormat(3);
    const std::array<uint8_t, 16> ambisonic = {0x01, 0, 0, 0, 0x21, 0x07, 0xD3, 0x11,
                                               0x86, 0x44, 0xC8, 0xC1, 0xCA, 0, 0, 0};
    const auto data = bytesOf(48, 0);
    const Case cases[] = {
        {"PCM 8", WavWriter().fmt(1, 8000, 8).data(data).build(), "", AL_FORMAT_MONO8},
        {"PCM 16", WavWriter().fmt(2, 8000, 16).data(data).build(), "", AL_FORMAT_STEREO16},
        {"PCM 24", WavWriter().fmt(1, 8000, 24).data(data).build(), "24-bit samples are not supported", 0},
        {"PCM 32", WavWriter().fmt(1, 8000, 32).data(data).build(), "32-bit samples are not supported", 0},
        {"float 32", WavWriter().fmt(1, 8000, 32, 3).data(data).build(), "", AL_FORMAT_MONO16},
        {"float 64", WavWriter().fmt(1, 8000, 64, 3).data(data).build(), "64-bit float samples are not supported", 0},
        {"float in 3 channels", WavWriter().fmt(3, 8000, 32, 3).data(data).build(), "3 channels are not supported", 0},
        {"extensible PCM 8", WavWriter().extensibleFmt(2, 8000, 8, pcm).data(data).build(), "", AL_FORMAT_STEREO8},
        {"extensible PCM 16", WavWriter().extensibleFmt(1, 8000, 16, pcm).data(data).build(), "", AL_FORMAT_MONO16},
        {"extensible PCM 24", WavWriter().extensibleFmt(2, 8000, 24, pcm).data(data).build(),
         "24-bit samples are not supported", 0},
        {"extensible float", WavWriter().extensibleFmt(2, 8000, 32, ieeeFloat).data(data).build(), "", AL_FORMAT_STEREO16},
        {"extensible PCM in 6 channels", WavWriter().extensibleFmt(6, 8000, 16, pcm).data(data).build(),
         "6 channels are not supported", 0},
        {"extensible mu-law", WavWriter().extensibleFmt(1, 8000, 8, WavWriter::subFormat(7)).data(data).build(),
         "mu-law samples (format 0x0007) are not supported", 0},
        {"extensible of another family", WavWriter().extensibleFmt(1, 8000, 16, ambisonic).data(data).build(),
         "extensible samples of sub-format {00000001-0721-11d3-8644-c8c1ca000000} are not supported", 0},
        {"extensible without its sub-format", WavWriter().fmt(1, 8000, 16, 0xFFFE).data(data).build(),
         "an extensible format chunk without its sub-format is not supported", 0},
        {"extensible declaring too few extra bytes", WavWriter().extensibleFmt(1, 8000, 16, pcm, 0).data(data).build(),
         "an extensible format chunk without its sub-format is not supported", 0},
        {"ADPCM", WavWriter().fmt(1, 8000, 4, 2).data(data).build(), "ADPCM samples (format 0x0002) are not supported", 0},
        {"A-law", WavWriter().fmt(1, 8000, 8, 6).data(data).build(), "A-law samples (format 0x0006) are not supported", 0},
        {"an unknown tag", WavWriter().fmt(1, 8000, 16, 0x1234).data(data).build(),
         "samples of format 0x1234 are not supported", 0},
    };
    for (const Case& c : cases) {
        const WavFile wav = read(c.file);
        EXPECT_EQ(wav.unsupported, c.unsupported) << c.what;
        if (c.unsupported[0] == '\0') {
            EXPECT_EQ(wav.format, c.format) << c.what;
            EXPECT_EQ(wav.frequency, 8000) << c.what;
            EXPECT_FALSE(wav.samples.empty()) << c.what;
        } else {
            EXPECT_TRUE(wav.samples.empty()) << c.what;
        }
        // The walk without samples says the same.
        EXPECT_EQ(read(c.file, false).unsupported, c.unsupported) << c.what;
    }
}

TEST(WavFile, ExtensibleChunksCutShortStayWithinTheFile) {
    // The file ends inside the sub-format: the walk ends there and nothing is taken.
    std::vector<uint8_t> file = WavWriter().extensibleFmt(1, 8000, 16, WavWriter::subFormat(1)).build();
    file.resize(file.size() - 10);
    const WavFile cut = read(file);
    EXPECT_EQ(cut.format, AL_FORMAT_MONO16);
    EXPECT_EQ(cut.frequency, 22050);
    EXPECT_TRUE(cut.samples.empty());

    // A chunk declaring 18 bytes whose body is a whole extensible one: the sub-format after
    // the declared size belongs to the next chunk and is not read.
    const WavFile declaredShort = read(
        WavWriter().extensibleFmt(1, 8000, 16, WavWriter::subFormat(1), 22, 18).data(bytesOf(8)).build());
    EXPECT_EQ(declaredShort.unsupported, "an extensible format chunk without its sub-format is not supported");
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

    // Samples come in whole blocks.
    EXPECT_EQ(read(WavWriter().fmt(2, 8000, 16).data(bytesOf(7)).build()).samples.size(), 4u);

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

// Layouts OpenAL refuses (it takes a positive rate and whole frames of its format) are marked
// by the reader, so that a load without a device refuses them as one with a device does.
TEST(WavFile, LayoutsNoDeviceCouldPlayAreRefusedByName) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* unsupported;  // empty: the data is taken
        uint64_t frames;          // of the data taken
    };
    const auto pcm = WavWriter::subFormat(1);
    const auto data = bytesOf(48, 0);
    const Case cases[] = {
        {"16-bit mono, block align 3", WavWriter().fmt(1, 8000, 16, 1, -1, 3).data(data).build(),
         "a block align of 3 bytes leaves a partial frame of 16-bit mono samples (2 bytes a frame)", 0},
        {"16-bit stereo, block align 2", WavWriter().fmt(2, 8000, 16, 1, -1, 2).data(data).build(),
         "a block align of 2 bytes leaves a partial frame of 16-bit stereo samples (4 bytes a frame)", 0},
        {"16-bit stereo, block align 6", WavWriter().fmt(2, 8000, 16, 1, -1, 6).data(data).build(),
         "a block align of 6 bytes leaves a partial frame of 16-bit stereo samples (4 bytes a frame)", 0},
        {"8-bit stereo, block align 1", WavWriter().fmt(2, 8000, 8, 1, -1, 1).data(data).build(),
         "a block align of 1 byte leaves a partial frame of 8-bit stereo samples (2 bytes a frame)", 0},
        {"12-bit mono (played as 16), block align 1", WavWriter().fmt(1, 8000, 12, 1, -1, 1).data(data).build(),
         "a block align of 1 byte leaves a partial frame of 16-bit mono samples (2 bytes a frame)", 0},
        {"extensible 16-bit stereo, block align 0",
         [&] {
             auto file = WavWriter().extensibleFmt(2, 8000, 16, pcm).data(data).build();
             file[12 + 8 + 12] = 0;  // the block align field of the format chunk
             return file;
         }(),
         "a block align of 0 bytes is not supported", 0},
        {"8-bit mono, block align 0", WavWriter().fmt(1, 8000, 8, 1, -1, 0).data(data).build(),
         "a block align of 0 bytes is not supported", 0},
        {"PCM at 0 Hz", WavWriter().fmt(1, 0, 16).data(data).build(), "a sample rate of 0 Hz is not supported", 0},
        {"float at 0 Hz", WavWriter().fmt(2, 0, 32, 3).data(data).build(), "a sample rate of 0 Hz is not supported", 0},
        {"extensible at 0 Hz", WavWriter().extensibleFmt(1, 0, 16, pcm).data(data).build(),
         "a sample rate of 0 Hz is not supported", 0},
        {"a rate beyond an int", WavWriter().fmt(1, 0x80000000u, 8).data(data).build(),
         "a sample rate of 2147483648 Hz is not supported", 0},
        {"PCM in 0 channels", WavWriter().fmt(0, 8000, 16, 1, -1, 2).data(data).build(), "0 channels are not supported", 0},
        {"float in 0 channels", WavWriter().fmt(0, 8000, 32, 3).data(data).build(), "0 channels are not supported", 0},
        {"extensible in 0 channels", WavWriter().extensibleFmt(0, 8000, 16, pcm).data(data).build(),
         "0 channels are not supported", 0},
        // The encoding is named before the layout.
        {"24-bit at 0 Hz", WavWriter().fmt(1, 0, 24).data(data).build(), "24-bit samples are not supported", 0},
        // Blocks of whole frames play, every frame of them.
        {"16-bit mono, block align 4", WavWriter().fmt(1, 8000, 16, 1, -1, 4).data(bytesOf(46)).build(), "", 22},
        {"8-bit mono, block align 3", WavWriter().fmt(1, 8000, 8, 1, -1, 3).data(bytesOf(47)).build(), "", 45},
        {"16-bit stereo, block align 8", WavWriter().fmt(2, 8000, 16, 1, -1, 8).data(data).build(), "", 12},
        {"float stereo, block align 3 (floats are taken whole)", WavWriter().fmt(2, 8000, 32, 3, -1, 3).data(data).build(),
         "", 6},
        {"the highest rate", WavWriter().fmt(1, 0x7FFFFFFFu, 8).data(data).build(), "", 48},
    };
    for (const Case& c : cases) {
        for (const bool withSamples : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (withSamples ? ", with samples" : ", header walk"));
            const WavFile wav = read(c.file, withSamples);
            EXPECT_EQ(wav.unsupported, c.unsupported);
            if (c.unsupported[0] != '\0') {
                EXPECT_TRUE(wav.samples.empty());
                continue;
            }
            EXPECT_EQ(wav.frames, c.frames);
            const size_t frameBytes = (wav.format == AL_FORMAT_MONO8 ? 1 : wav.format == AL_FORMAT_STEREO16 ? 4 : 2);
            EXPECT_EQ(wav.samples.size(), withSamples ? c.frames * frameBytes : 0u);
            EXPECT_GT(wav.frequency, 0);
        }
    }
    // A later playable format chunk clears the mark; a later refused one sets it.
    EXPECT_TRUE(read(WavWriter().fmt(1, 0, 16).fmt(1, 8000, 16).data(bytesOf(4)).build()).unsupported.empty());
    EXPECT_EQ(read(WavWriter().fmt(1, 8000, 16).data(bytesOf(4)).fmt(1, 8000, 16, 1, -1, 1).build()).unsupported,
              "a block align of 1 byte leaves a partial frame of 16-bit mono samples (2 bytes a frame)");
}

TEST(WavFile, AFormatChunkAfterTheDataLeavesTheDataAsItWasRead) {
    // 7 frames of 8-bit mono at 8000 Hz, then a chunk describing 16-bit stereo at 11025 Hz: the
    // device is given the 7 bytes as 8-bit mono, which it takes, and the length is theirs.
    const auto file = WavWriter().fmt(1, 8000, 8).data(bytesOf(7)).fmt(2, 11025, 16).build();
    for (const bool withSamples : {true, false}) {
        const WavFile wav = read(file, withSamples);
        EXPECT_TRUE(wav.unsupported.empty()) << wav.unsupported;
        EXPECT_EQ(wav.format, AL_FORMAT_MONO8);
        EXPECT_EQ(wav.frequency, 8000);
        EXPECT_EQ(wav.frames, 7u);
        EXPECT_FLOAT_EQ(wav.length(), 7.0f / 8000.0f);
        EXPECT_EQ(wav.samples.size(), withSamples ? 7u : 0u);
    }
    // Without data, the last format chunk stands, as before.
    const WavFile noData = read(WavWriter().fmt(1, 8000, 8).fmt(2, 11025, 16).build());
    EXPECT_EQ(noData.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(noData.frequency, 11025);
    EXPECT_EQ(noData.length(), 0.0f);
}
