// Audio through OpenAL's wave-file backend with a pool of four sources: what the mix
// holds, and a source handed from one sound to another.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestDevice.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"

namespace {

// The written mix: the 16-bit samples after the file's 44-byte header.
std::vector<int16_t> mixSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return samples;
}

int peak(const std::vector<int16_t>& samples) {
    int most = 0;
    for (int16_t s : samples) most = std::max(most, std::abs(static_cast<int>(s)));
    return most;
}

void waitRealTime(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        audioFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void handOverAndHearTheMix() {
    {
        std::ofstream conf("alsoft.conf");
        conf << "[general]\nsources = 4\nfrequency = 22050\nchannels = stereo\nsample-type = int16\n"
                "[wave]\nfile = mix.wav\n";
    }
    setenv("ALSOFT_CONF", "alsoft.conf", 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    unsetenv("QZ_NO_AUDIO_DEVICE");
    ASSERT_TRUE(Audio::init(audioDriver()));
    audioDriver().audio = true;

    // Four WAV sounds take the four sources; a stream then finds none left.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(WavWriter::writeTone("tone" + std::to_string(i) + ".wav", 1, 22050, 16, 4.0));
    ASSERT_TRUE(writeOggTone("stream.ogg", 1, 22050, 4.0));
    int ids[4];
    for (int i = 0; i < 4; ++i) ids[i] = Audio::loadFile(Path("tone" + std::to_string(i) + ".wav"));
    const int streamId = Audio::loadFile(Path("stream.ogg"));
    ASSERT_GE(streamId, 0);
    AudioObject& stream = soundAt(streamId);
    EXPECT_FALSE(stream.hasSource);
    ASSERT_EQ(audio.sources.size(), 4u);

    for (int id : ids) soundAt(id).startPlayback();
    waitRealTime(200);
    AudioObject& first = soundAt(ids[0]);
    EXPECT_EQ(sourceInt(first, AL_SOURCE_STATE), AL_PLAYING);

    ScriptMessageMark mark;
    mark.mark();
    stream.startPlayback();
    EXPECT_EQ(mark.since(), std::vector<std::string>{"ERROR: out of AL sources!"});
    EXPECT_EQ(stream.slot, 0);
    EXPECT_EQ(audio.owners[0], streamId);
    EXPECT_FALSE(first.hasSource);
    EXPECT_TRUE(first.playing);  // frozen: it plays again once it takes a slot
    // The source now carries the stream's queue, not the first sound's buffer.
    EXPECT_EQ(sourceInt(stream, AL_BUFFERS_QUEUED), 2);
    EXPECT_NE(sourceInt(stream, AL_BUFFER), static_cast<int>(first.buffer));
    waitRealTime(200);
    EXPECT_EQ(sourceInt(stream, AL_SOURCE_STATE), AL_PLAYING);

    // Back the other way: the playing stream's source goes to the first sound, whose
    // buffer it then plays.
    first.stopPlayback();
    mark.mark("back");
    first.startPlayback();
    EXPECT_EQ(mark.since(), std::vector<std::string>{"ERROR: out of AL sources!"});
    EXPECT_FALSE(stream.hasSource);
    EXPECT_EQ(sourceInt(first, AL_BUFFER), static_cast<int>(first.buffer));
    EXPECT_EQ(sourceInt(first, AL_SOURCE_STATE), AL_PLAYING);

    for (int id : ids) soundAt(id).stopPlayback();
    // Closing the device completes the file.
    Audio::shutdown();
    const std::vector<int16_t> mix = mixSamples("mix.wav");
    ASSERT_GT(mix.size(), 22050u / 4);
    EXPECT_GT(peak(mix), 1000);
}

}  // namespace

// The audio library reads its settings (the source count, the wave file) once per process:
// this device runs in a process of its own, so that no other test's device shapes it.
TEST(AudioWaveDevice, HandOverStopsTheHolderAndTheMixIsHeard) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            handOverAndHearTheMix();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
