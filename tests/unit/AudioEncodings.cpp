// Every WAV encoding, and an Ogg Vorbis stream, through audio.load and the sound methods, on
// each kind of device: OpenAL's null backend, its wave-file backend, no device at all, and the
// machine's default device where it has one.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestDevice.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"
#include "script/Script.h"

namespace {

constexpr uint32_t rate = 8000;
constexpr double seconds = 2.0;

struct Encoding {
    const char* file;
    uint16_t channels;
    uint16_t bits;
    uint16_t tag;        // 1 PCM, 3 float; 0 a sub-format of another family
    bool extensible;
    const char* refusal;  // empty: it plays
    int playedBits;       // of the samples the device is given
    int32_t blockAlign = -1;        // as the format chunk says it; -1: the true one
    uint32_t fileRate = rate;       // as the format chunk says it
};

const Encoding encodings[] = {
    {"pcm8.wav", 1, 8, 1, false, "", 8},
    {"pcm16.wav", 2, 16, 1, false, "", 16},
    {"pcm24.wav", 1, 24, 1, false, "24-bit samples are not supported", 0},
    {"pcm32.wav", 2, 32, 1, false, "32-bit samples are not supported", 0},
    {"float32.wav", 1, 32, 3, false, "", 16},
    {"extensible16.wav", 2, 16, 1, true, "", 16},
    {"extensible24.wav", 1, 24, 1, true, "24-bit samples are not supported", 0},
    {"extensiblefloat.wav", 2, 32, 3, true, "", 16},
    {"extensibleother.wav", 1, 16, 0, true,
     "extensible samples of sub-format {00000001-0721-11d3-8644-c8c1ca000000} are not supported", 0},
    // Layouts OpenAL refuses: the reader refuses them first, with a device or without.
    {"align3.wav", 1, 16, 1, false,
     "a block align of 3 bytes leaves a partial frame of 16-bit mono samples (2 bytes a frame)", 0, 3},
    {"rate0.wav", 2, 16, 1, false, "a sample rate of 0 Hz is not supported", 0, -1, 0},
    {"nochannels.wav", 0, 16, 1, false, "0 channels are not supported", 0, 2},
};

void writeEncoding(const Encoding& e) {
    // Ambisonic B-format PCM: PCM samples, but not of the family the plain tags stand for.
    const std::array<uint8_t, 16> otherFamily = {0x01, 0, 0, 0, 0x21, 0x07, 0xD3, 0x11,
                                                 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0, 0, 0};
    WavWriter writer;
    if (e.extensible)
        writer.extensibleFmt(e.channels, rate, e.bits, e.tag == 0 ? otherFamily : WavWriter::subFormat(e.tag));
    else
        writer.fmt(e.channels, e.fileRate, e.bits, e.tag, -1, e.blockAlign);
    ASSERT_TRUE(writer.data(WavWriter::tone(e.channels, rate, e.bits, seconds, 440.0, e.tag == 3)).write(e.file));
}

bool run(const std::string& text) { return Script::instance().doString(text); }

void registerAudioTable() {
    if (evalScript("type(audio)") != "table") Audio::registerScript();
}

float offsetOf() { return std::stof(evalScript("s:offset()")); }

// What a script sees of each encoding: a refusal that names the file and its encoding, or a
// sound whose every method works and whose offset advances while it plays, through the
// device (`withDevice`) or on the clock.
void playEveryEncoding(bool withDevice) {
    registerAudioTable();
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.file);
        writeEncoding(e);
        const size_t slots = audio.sources.size();
        ScriptMessageMark mark;
        mark.mark(e.file);
        ASSERT_TRUE(run(std::string("s = audio.load('") + e.file + "')"));
        if (e.refusal[0] != '\0') {
            EXPECT_EQ(evalScript("s"), "nil");
            EXPECT_EQ(mark.since(), (std::vector<std::string>{"audio error: could not load file '" +
                                                                std::string(e.file) + "', " + e.refusal,
                                                            "error loading"}));
            EXPECT_EQ(audio.sources.size(), slots);
            continue;
        }
        ASSERT_EQ(evalScript("type(s)"), "table");
        AudioObject& sound = soundAt(std::stoi(evalScript("s.id")));
        if (withDevice) {
            // The device holds every sample, in the width it plays.
            EXPECT_FALSE(sound.clocked);
            ALint size = 0, bits = 0, channels = 0;
            alGetBufferi(sound.buffer, AL_SIZE, &size);
            alGetBufferi(sound.buffer, AL_BITS, &bits);
            alGetBufferi(sound.buffer, AL_CHANNELS, &channels);
            EXPECT_EQ(bits, e.playedBits);
            EXPECT_EQ(channels, e.channels);
            EXPECT_EQ(size, static_cast<ALint>(seconds * rate) * e.channels * e.playedBits / 8);
            EXPECT_EQ(audio.sources.size(), slots + 1);
        } else {
            EXPECT_TRUE(sound.clocked);
            EXPECT_FLOAT_EQ(sound.clockLength, static_cast<float>(seconds));
        }
        // The length the script sees is the sound's, with a device or without.
        EXPECT_EQ(evalScript("s:length()"), "2");

        // The calls that ended the run: the first rewind, offset and play.
        ASSERT_TRUE(run("s:rewind()"));
        EXPECT_EQ(evalScript("s:offset()"), "0");
        ASSERT_TRUE(run("s:play()"));
        EXPECT_EQ(evalScript("s:state()"), "playing");
        if (withDevice) {
            EXPECT_TRUE(playUntil([] { return offsetOf() > 0.05f; })) << "the offset stays at " << offsetOf();
        } else {
            audioFrames(30);
            EXPECT_NEAR(offsetOf(), 0.5f, 1e-4f);
        }

        // A pause holds the offset; one set while paused is where it stands. The clock keeps
        // only whether a sound plays.
        ASSERT_TRUE(run("s:pause()"));
        EXPECT_EQ(evalScript("s:state()"), withDevice ? "paused" : "");
        const float paused = offsetOf();
        audioFrames(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(offsetOf(), paused);
        ASSERT_TRUE(run("s:offset(1.5)"));
        EXPECT_NEAR(offsetOf(), 1.5f, 1e-3f);

        ASSERT_TRUE(run("s:play() s:volume(0.5) s:pitch(2) s:pos(1, 2, 3) s:range(100)"));
        audioFrames(2);
        ASSERT_TRUE(run("s:stop()"));
        EXPECT_EQ(evalScript("s:state()"), withDevice ? "stopped" : "");
        ASSERT_TRUE(run("s:rewind()"));
        EXPECT_EQ(evalScript("s:offset()"), "0");
        EXPECT_EQ(evalScript("s:length()"), "2");
        EXPECT_EQ(mark.since(), std::vector<std::string>{});
    }

    // An Ogg Vorbis stream gives its length as well, decoded from the device or on the clock.
    ASSERT_TRUE(writeOggTone("stream.ogg", 2, 22050, 1.5));
    ScriptMessageMark mark;
    mark.mark("ogg");
    ASSERT_TRUE(run("s = audio.load('stream.ogg')"));
    ASSERT_EQ(evalScript("type(s)"), "table");
    EXPECT_EQ(soundAt(std::stoi(evalScript("s.id"))).clocked, !withDevice);
    EXPECT_NEAR(std::stof(evalScript("s:length()")), 1.5f, 0.01f);
    ASSERT_TRUE(run("s:play()"));
    audioFrames(2);
    ASSERT_TRUE(run("s:stop()"));
    EXPECT_NEAR(std::stof(evalScript("s:length()")), 1.5f, 0.01f);
    EXPECT_EQ(mark.since(), std::vector<std::string>{});
    ASSERT_TRUE(run("s = nil"));
}

class AudioEncodings : public ::testing::Test {
protected:
    void SetUp() override { resetAudio(); }
    void TearDown() override { resetAudio(); }
};

}  // namespace

TEST_F(AudioEncodings, OnTheNullBackend) {
    ASSERT_TRUE(openNullAudio());
    audioDriver().audio = true;
    playEveryEncoding(true);
}

TEST_F(AudioEncodings, WithoutADevice) {
    setenv("ALSOFT_DRIVERS", "null", 1);  // a device would open: only the switch stops it
    setenv("QZ_NO_AUDIO_DEVICE", "1", 1);
    ASSERT_FALSE(Audio::init(audioDriver()));
    playEveryEncoding(false);
}

// OpenAL's wave-file backend: a device that mixes into a file in the test's folder, opened as
// a sound card is. The library reads its settings once per process: a process of its own.
TEST_F(AudioEncodings, OnTheWaveBackend) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::ofstream("alsoft.conf") << "[wave]\nfile = mix.wav\n";
            setenv("ALSOFT_CONF", "alsoft.conf", 1);
            setenv("ALSOFT_DRIVERS", "wave", 1);
            unsetenv("QZ_NO_AUDIO_DEVICE");
            if (!Audio::init(audioDriver())) {
                ADD_FAILURE() << "the wave backend did not open";
                std::exit(1);
            }
            audioDriver().audio = true;
            playEveryEncoding(true);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The audio library reads which backends to try once per process: the default device is
// opened in a process of its own, which reports into this test's folder whether one opened.
TEST_F(AudioEncodings, OnTheDefaultDevice) {
    namespace fs = std::filesystem;
    // The process of its own runs this test again from the start, in a folder of its own.
    if (std::getenv("QZ_DEFAULT_DEVICE_REPORT") == nullptr)
        setenv("QZ_DEFAULT_DEVICE_REPORT", (fs::current_path() / "default-device.txt").c_str(), 1);
    const std::string report = std::getenv("QZ_DEFAULT_DEVICE_REPORT");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            unsetenv("QZ_NO_AUDIO_DEVICE");
            const bool opened = Audio::init(audioDriver());
            std::ofstream(report) << (opened ? "opened" : "none");
            if (opened) {
                audioDriver().audio = true;
                audio.masterVolume = 0.0f;  // a machine with speakers stays quiet
                playEveryEncoding(true);
            }
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("QZ_DEFAULT_DEVICE_REPORT");
    std::string outcome;
    std::ifstream(report) >> outcome;
    if (outcome == "none")
        GTEST_SKIP() << "no default sound device opens on this machine: that half is skipped "
                        "(WithoutADevice plays what the player then does)";
    EXPECT_EQ(outcome, "opened");
}
