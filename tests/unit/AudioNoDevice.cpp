// Audio with the device switched off: sounds load with their lengths and run on the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "AudioTestDevice.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"
#include "core/Logger.h"

namespace {

// Starts with no device and no sounds, and leaves audio so.
class AudioNoDevice : public ::testing::Test {
protected:
    void SetUp() override { resetAudio(); }
    void TearDown() override { resetAudio(); }
};

}  // namespace

TEST_F(AudioNoDevice, InitFailsAndSoundsStillLoad) {
    setenv("ALSOFT_DRIVERS", "null", 1);  // a device would open: only the switch stops it
    setenv("QZ_NO_AUDIO_DEVICE", "1", 1);
    EXPECT_FALSE(Audio::init(audioDriver()));
    EXPECT_FALSE(audioDriver().audio);
    EXPECT_FALSE(audio.initialised);
    const auto& lines = Logs::channel(LogChannel::Audio).getLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with("device not found!"); }));

    ASSERT_TRUE(WavWriter::writeTone("stereo.wav", 2, 44100, 16, 1.0));
    ASSERT_TRUE(writeOggTone("tone.ogg", 2, 22050, 1.5));
    ASSERT_TRUE(WavWriter::writeBytes("broken.ogg", std::vector<uint8_t>(64, 'x')));
    const int wav = Audio::loadFile(Path("stereo.wav"));
    const int ogg = Audio::loadFile(Path("tone.ogg"));
    ASSERT_GE(wav, 0);
    ASSERT_GE(ogg, 0);
    EXPECT_FLOAT_EQ(soundAt(wav).clockLength, 1.0f);
    EXPECT_NEAR(soundAt(ogg).clockLength, 1.5f, 0.01f);
    // What s:length() gives: the clock's length, as a device would give it.
    EXPECT_FLOAT_EQ(soundAt(wav).length, 1.0f);
    EXPECT_EQ(soundAt(ogg).length, soundAt(ogg).clockLength);
    EXPECT_FALSE(soundAt(ogg).streaming);
    EXPECT_TRUE(audio.sources.empty());

    ScriptMessageMark mark;
    mark.mark();
    EXPECT_EQ(Audio::loadFile(Path("broken.ogg")), -1);
    EXPECT_EQ(mark.since(), std::vector<std::string>{"audio error: could not open ogg stream 'broken.ogg': Not Vorbis data."});

    // The clock runs without a listener update; play, pause and offsets work on it.
    AudioObject& sound = soundAt(ogg);
    sound.startPlayback();
    audioFrames(30);
    EXPECT_NEAR(sound.getOffset(), 0.5f, 1e-4f);
    sound.pausePlayback();
    audioFrames(30);
    EXPECT_NEAR(sound.getOffset(), 0.5f, 1e-4f);
    sound.setOffset(1.25f);
    sound.rewindPlayback();
    EXPECT_EQ(sound.getOffset(), 0.0f);
    EXPECT_EQ(sound.stateName(), "");
}

TEST_F(AudioNoDevice, SoundsOfNoLengthStayOnTheClock) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("QZ_NO_AUDIO_DEVICE", "1", 1);
    ASSERT_FALSE(Audio::init(audioDriver()));
    // Files that load with no samples: an empty data chunk, no data chunk, no format chunk.
    const std::pair<const char*, WavWriter> files[] = {
        {"empty.wav", WavWriter().fmt(1, 8000, 16).data({})},
        {"nodata.wav", WavWriter().fmt(2, 8000, 8)},
        {"nofmt.wav", WavWriter().data(std::vector<uint8_t>(64, 1))},
    };
    for (const auto& [file, writer] : files) {
        ASSERT_TRUE(writer.write(file));
        const int id = Audio::loadFile(Path(file));
        ASSERT_GE(id, 0) << file;
        AudioObject& sound = soundAt(id);
        EXPECT_EQ(sound.clockLength, 0.0f) << file;
        EXPECT_EQ(sound.length, 0.0f) << file;

        // These went to OpenAL, which has no source for the sound and no context: the first
        // offset ended the run.
        ScriptMessageMark mark;
        mark.mark(file);
        sound.rewindPlayback();
        EXPECT_EQ(sound.getOffset(), 0.0f) << file;
        sound.loop = false;
        sound.startPlayback();
        EXPECT_EQ(sound.stateName(), "playing") << file;
        audioFrames(1);
        EXPECT_EQ(sound.stateName(), "") << file;
        sound.setOffset(0.5f);
        sound.pausePlayback();
        sound.stopPlayback();
        EXPECT_EQ(sound.getOffset(), 0.0f) << file;
        EXPECT_EQ(mark.since(), std::vector<std::string>{}) << file;
    }
    EXPECT_TRUE(audio.sources.empty());
}
