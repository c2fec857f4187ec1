// Sounds on OpenAL's null backend: the pool, fades, ramps, range, streams and loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AudioTestDevice.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"
#include "core/Logger.h"

namespace {

// Matches `line` as a substring of any line the channel holds, so callers can leave out whatever
// surrounds the text. The search has no starting mark, unlike the script messages: a line logged
// earlier in the process and still held satisfies it too.
bool logHas(LogChannel channel, const std::string& line) {
    const auto& lines = Logs::channel(channel).getLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(line) != std::string::npos; });
}

// The audio state is reset once for the suite, while each test opens the null device again and
// sets a new message mark. The fixture has no tear-down, so sounds and settings of the shared
// `audio` object can outlast a test. Tests therefore count slots from the size they find, stop
// what they play and put a changed master volume back.
class AudioDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { resetAudio(); }
    void SetUp() override {
        ASSERT_TRUE(openNullAudio());
        // Set for each test because this flag decides whether a load gets an OpenAL source;
        // SoundsLoadedWithoutADeviceRunOnTheClock clears it around its own load.
        audioDriver().audio = true;
        messages.mark();
    }

    // A new sound from a tone file written for it; its id.
    int loadTone(const std::string& name, uint16_t channels = 1, double seconds = 1.0) {
        // EXPECT and not ASSERT, since a fatal assertion returns from its function without a value
        // and so cannot stand in one that returns an id.
        EXPECT_TRUE(WavWriter::writeTone(name, channels, 22050, 16, seconds));
        return Audio::loadFile(Path(name));
    }
    // Takes the length before the channel count, the other way round from loadTone. The file comes
    // from the `oggenc` program, so the tests that use this need it installed.
    int loadOgg(const std::string& name, double seconds, uint16_t channels = 1) {
        EXPECT_TRUE(writeOggTone(name, channels, 22050, seconds));
        return Audio::loadFile(Path(name));
    }

    ScriptMessageMark messages;
};

}  // namespace

TEST_F(AudioDevice, OpensOnTheNullBackend) {
    // From a fresh start: the device opens, and the context init checked is not kept while
    // no sound plays in it.
    resetAudio();
    // SetUp has already opened the device, but the reset above undid that, so opening and the
    // driver flag are both repeated here.
    ASSERT_TRUE(openNullAudio());
    audioDriver().audio = true;
    EXPECT_TRUE(audio.initialised);
    EXPECT_TRUE(logHas(LogChannel::Audio, "[Audio] init"));
    EXPECT_TRUE(logHas(LogChannel::Audio, "HARDWARESTRING:'No Output'"));
    EXPECT_TRUE(logHas(LogChannel::Audio, "HARDWAREVERSION:'1.1'"));
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    audio.masterVolume = 0.5f;
    audioFrames(1);  // the listener waits for the context
    EXPECT_EQ(audio.masterVolume, 0.5f);

    // The first sound makes the context with the listener model and the listener as set.
    const int id = loadTone("kept.wav");
    ASSERT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
    EXPECT_EQ(alGetFloat(AL_DOPPLER_FACTOR), audio.dopplerFactor);
    // Starts at a gain no listener can have, so a read that fails and writes nothing cannot pass
    // the check below.
    float gain = -1.0f;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
    audio.masterVolume = 1.0f;

    // A second engine start (after a full-screen switch) keeps the device, the context and
    // the sounds.
    const ALCcontext* context = alcGetCurrentContext();
    // The source name is taken before the second init. If init had rebuilt the context or dropped
    // the sound, the alIsSource check after it would fail.
    const uint32_t source = soundAt(id).source;
    ASSERT_TRUE(Audio::init(audioDriver()));
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_TRUE(alIsSource(source));
    soundAt(id).startPlayback();
    EXPECT_EQ(sourceInt(soundAt(id), AL_SOURCE_STATE), AL_PLAYING);
    soundAt(id).stopPlayback();
}

TEST_F(AudioDevice, EverySoundBringsAFreeSlotAndPlayingTakesIt) {
    // Sounds of earlier tests may still hold slots, so all slot numbers below are relative to this
    // count.
    const size_t before = audio.sources.size();
    int first = -1;
    for (int i = 0; i < 10; ++i) {
        const int id = loadTone("pool" + std::to_string(i) + ".wav");
        if (i == 0) first = id;
        EXPECT_EQ(soundAt(id).slot, static_cast<int32_t>(before) + i);
    }
    ASSERT_EQ(audio.sources.size(), before + 10);
    // A priority of 0 marks a slot as free: loading adds a slot but does not occupy it.
    for (size_t slot = before; slot < before + 10; ++slot) EXPECT_EQ(audio.priorities[slot], 0.0f);

    // Relies on ids being handed out one after another: the fourth sound loaded has id first + 3
    // and slot before + 3.
    AudioObject& third = soundAt(first + 3);
    third.startPlayback();
    EXPECT_EQ(audio.priorities[before + 3], 1.0f);
    EXPECT_EQ(third.slot, static_cast<int32_t>(before + 3));
    EXPECT_EQ(sourceInt(third, AL_SOURCE_STATE), AL_PLAYING);

    third.pausePlayback();
    // Pausing gives the slot up at once, although the source keeps its paused state; the next
    // start has to take a slot again.
    EXPECT_EQ(audio.priorities[before + 3], 0.0f);
    EXPECT_EQ(sourceInt(third, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_EQ(third.stateName(), "paused");
    third.startPlayback();
    third.stopPlayback();
    EXPECT_EQ(third.stateName(), "stopped");
    EXPECT_EQ(sourceInt(third, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(audio.priorities[before + 3], 0.0f);
}

TEST_F(AudioDevice, FadeToStopLowersTheGainLinearly) {
    AudioObject& sound = soundAt(loadTone("fade.wav"));
    sound.volume = 0.8f;
    sound.startPlayback();
    audioFrames(1);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.8f);

    // Set only after the start, because a fade time in force at startPlayback would make the sound
    // fade in. From here stopPlayback begins a fade and the sound counts as playing until it ends.
    sound.fadeTime = 2.0f;
    sound.stopPlayback();
    // Two seconds are 120 frames of 1/60 s. The first frame still has the full gain 0.8, frame 60
    // has 0.4 and frame 119 has 0.8 / 120, about 0.0067. The stop completes within that last
    // frame, so the gain read there is not yet 0.
    for (int frame = 0; frame < 120; ++frame) {
        EXPECT_EQ(sound.stateName(), "playing") << frame;
        audioFrames(1);
        EXPECT_NEAR(sourceGain(sound), 0.8f * (120 - frame) / 120.0f, 1e-4f) << frame;
    }
    EXPECT_EQ(sound.stateName(), "stopped");
    EXPECT_EQ(slotPriority(sound), 0.0f);
    EXPECT_EQ(sourceInt(sound, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(AudioDevice, FadesHandOverTheirProgress) {
    AudioObject& sound = soundAt(loadTone("fades.wav"));
    sound.fadeTime = 1.0f;
    sound.startPlayback();  // a fade-in from silence
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.0f);
    audioFrames(1);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.0f);
    // The first frame of a fade does not advance it, so 16 frames in all give 15/60 = 0.25. The 60
    // frames after that run past the end of the fade, and the gain stays at 1.
    audioFrames(15);
    EXPECT_NEAR(sourceGain(sound), 15.0f / 60.0f, 1e-4f);
    audioFrames(60);
    EXPECT_FLOAT_EQ(sourceGain(sound), 1.0f);

    // A fade to pause that reaches exactly 0 completes the pause; play() meanwhile does
    // nothing, as the sound is playing until the fade ends.
    sound.fadeTime = 0.25f;  // 15 frames
    sound.pausePlayback();
    // The slot is free as soon as the fade to pause begins, not when it ends.
    EXPECT_EQ(slotPriority(sound), 0.0f);
    audioFrames(7);
    sound.startPlayback();
    // With the 7 frames before, these make up the 15 of the fade. Had the start in between been
    // obeyed, the sound would not be paused here.
    audioFrames(8);
    EXPECT_EQ(sound.stateName(), "paused");
    EXPECT_EQ(sourceInt(sound, AL_SOURCE_STATE), AL_PAUSED);

    // Resuming fades in again.
    sound.startPlayback();
    audioFrames(1);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.0f);
    // With a fade time left, stopPlayback would only begin another fade and leave the sound
    // playing when the test ends.
    sound.fadeTime = 0.0f;
    sound.fadeIn = 0.0f;
    sound.stopPlayback();
}

TEST_F(AudioDevice, VolumeRampMovesTheGainWhileVolumeHoldsTheTarget) {
    AudioObject& sound = soundAt(loadTone("ramp.wav"));
    sound.startPlayback();
    audioFrames(1);
    sound.fadeTime = 2.0f;
    // As audio.load's volume method does it.
    sound.rampVolume = sound.volume;
    // The ramp runs from rampVolume to rampTarget over fadeTime, while `volume` already holds the
    // final value.
    sound.rampTarget = 0.0f;
    sound.volume = 0.0f;
    audioFrames(60);
    // 60 frames advance the ramp by 59 steps of 120, so the gain is 1 - 59/120, about 0.508.
    EXPECT_NEAR(sourceGain(sound), 1.0f - 59.0f / 120.0f, 1e-4f);
    EXPECT_EQ(sound.volume, 0.0f);
    audioFrames(61);
    // After 121 frames all 120 steps are done and the target goes back to -1, which means no ramp
    // is running. From the next frame the gain follows `volume` again.
    EXPECT_EQ(sound.rampTarget, -1.0f);
    audioFrames(1);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.0f);

    sound.fadeTime = 0.0f;
    // An out-of-range volume is accepted when set; the next frame clamps it and writes the clamped
    // value back.
    sound.volume = 1.7f;
    audioFrames(1);
    EXPECT_EQ(sound.volume, 1.0f);
    sound.stopPlayback();
}

TEST_F(AudioDevice, RangeScalesTheGainAndFreesTheSlotBeyondIt) {
    AudioObject& sound = soundAt(loadTone("range.wav"));
    sound.volume = 0.8f;
    sound.range = 10.0f;
    sound.position.set(0.0f, 2.5f, 0.0f);  // the listener stands at the origin
    sound.startPlayback();
    audioFrames(1);
    // At distance 2.5 of a range of 10 the factor is 1 - 2.5/10 = 0.75, which gives a gain of 0.6.
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.75f * 0.8f);
    EXPECT_EQ(slotPriority(sound), 1.0f);

    // A distance of 12 lies beyond the range of 10: the sound falls silent and frees its slot
    // without being stopped. Moving it back within range below takes a slot again with no new
    // start.
    sound.position.set(12.0f, 0.0f, 0.0f);
    audioFrames(1);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.0f);
    EXPECT_EQ(slotPriority(sound), 0.0f);

    // Directional: placed in 3D with the range as its distance limit; the gain is the volume.
    sound.directional = true;
    sound.position.set(0.0f, 0.0f, 4.0f);
    audioFrames(1);
    // Not scaled by 1 - 4/10, because OpenAL attenuates a placed source itself, from its position
    // and maximum distance. AL_GAIN reports only the source's own gain, without that attenuation.
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.8f);
    EXPECT_EQ(slotPriority(sound), 1.0f);
    float placed[3] = {0, 0, 0};
    alGetSourcefv(sound.source, AL_POSITION, placed);
    EXPECT_EQ(placed[2], 4.0f);
    float maxDistance = 0.0f;
    alGetSourcef(sound.source, AL_MAX_DISTANCE, &maxDistance);
    EXPECT_EQ(maxDistance, 10.0f);

    // Without a range a directional sound plays at the listener like any other.
    sound.range = 0.0f;
    audioFrames(1);
    alGetSourcefv(sound.source, AL_POSITION, placed);
    EXPECT_EQ(placed[2], 0.0f);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.8f);
    sound.stopPlayback();
}

TEST_F(AudioDevice, MasterVolumeIsClampedAndHeard) {
    loadTone("volume.wav");  // the listener is heard once a sound has made the context
    // One value above the range, one below and one inside it. The frame clamps the setting itself
    // as well as the listener's gain, so both are checked.
    for (const auto& [set, expected] : {std::pair{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}}) {
        audio.masterVolume = set;
        audioFrames(1);
        EXPECT_EQ(audio.masterVolume, expected);
        float gain = -1.0f;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_EQ(gain, expected);
    }
    // The master volume is shared by all sounds and would otherwise stay at 0.25 for the tests
    // that follow.
    audio.masterVolume = 1.0f;
}

TEST_F(AudioDevice, LoadingMessagesAndLengths) {
    const int wav = loadTone("twice.wav");
    EXPECT_FLOAT_EQ(soundAt(wav).length, 1.0f);
    EXPECT_FALSE(soundAt(wav).stereo);
    messages.mark("second load");
    const int again = Audio::loadFile(Path("twice.wav"));
    // The repeated load still succeeds and makes a separate sound with its own id; the message is
    // only a note.
    EXPECT_NE(again, wav);
    EXPECT_EQ(messages.since(), std::vector<std::string>{"NOTE: the file twice.wav was already loaded as another "
                                                         "audio object.  This is not an error, but may not be what was "
                                                         "intended"});
    messages.mark("third load");
    Audio::loadFile(Path("twice.wav"));
    // Two notes, collapsed into one entry with its count.
    ASSERT_EQ(messages.since().size(), 1u);
    EXPECT_TRUE(messages.since()[0].starts_with("NOTE: the file twice.wav"));
    EXPECT_TRUE(messages.since()[0].ends_with(" [X2]"));

    ASSERT_TRUE(writeOggTone("tone.ogg", 2, 22050, 1.5));
    // The same bytes under a name in capitals are refused, and load once renamed back: the type
    // comes from the extension, compared case-sensitively.
    ASSERT_EQ(std::rename("tone.ogg", "TONE.OGG"), 0);
    messages.mark("capitals");
    EXPECT_EQ(Audio::loadFile(Path("TONE.OGG")), -1);
    EXPECT_EQ(messages.since(), std::vector<std::string>{"audio error: unknown filetype 'OGG' for file 'TONE.OGG'"});
    EXPECT_TRUE(logHas(LogChannel::Audio, "[AudioObject] error: unknown filetype 'OGG' for file 'TONE.OGG'"));
    ASSERT_EQ(std::rename("TONE.OGG", "tone.ogg"), 0);
    const int ogg = Audio::loadFile(Path("tone.ogg"));
    ASSERT_GE(ogg, 0);
    EXPECT_NEAR(soundAt(ogg).length, 1.5f, 0.01f);
    EXPECT_TRUE(soundAt(ogg).stereo);

    messages.mark("missing");
    EXPECT_EQ(Audio::loadFile(Path("missing.wav")), -1);
    EXPECT_EQ(messages.since(), std::vector<std::string>{"audio error: file 'missing.wav' doesn't exist"});

    // Samples OpenAL cannot carry are refused, and leave no slot behind.
    const size_t slots = audio.sources.size();
    const size_t sounds = audio.objects.size();
    // 30 bytes are ten whole frames of 24-bit mono, so the sample size is the only reason to
    // refuse this file.
    ASSERT_TRUE(WavWriter().fmt(1, 8000, 24).data(std::vector<uint8_t>(30, 1)).write("deep.wav"));
    ASSERT_TRUE(writeOggTone("surround.ogg", 6, 22050, 0.2));
    ASSERT_TRUE(WavWriter::writeBytes("garbage.ogg", std::vector<uint8_t>(500, 'x')));
    messages.mark("refused");
    EXPECT_EQ(Audio::loadFile(Path("deep.wav")), -1);
    EXPECT_EQ(Audio::loadFile(Path("surround.ogg")), -1);
    EXPECT_EQ(Audio::loadFile(Path("garbage.ogg")), -1);
    EXPECT_EQ(messages.since(),
              (std::vector<std::string>{"audio error: could not load file 'deep.wav', 24-bit samples are not supported",
                                        "audio error: could not load file 'surround.ogg', 6 channels are not supported",
                                        "Could not open Ogg stream. Not Vorbis data."}));
    EXPECT_EQ(audio.sources.size(), slots);
    EXPECT_EQ(audio.objects.size(), sounds);

    // Layouts the device refuses (OpenAL: "Invalid Value") are refused by the reader first,
    // with the reason, as a load without a device refuses them.
    uint32_t probe = 0;
    // Buffers need a current context, which the sounds loaded earlier in this test have made.
    alGenBuffers(1, &probe);
    const uint8_t bytes[4] = {};
    // OpenAL keeps the first error until it is read, so an older one is cleared here; otherwise it
    // would be taken for the result of the next call.
    alGetError();
    alBufferData(probe, AL_FORMAT_MONO16, bytes, 3, 8000);  // a partial frame
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alBufferData(probe, AL_FORMAT_MONO16, bytes, 4, 0);  // no rate
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alDeleteBuffers(1, &probe);
    // 45 bytes are 15 whole blocks of the declared 3 bytes, so the file agrees with itself. In
    // 2-byte mono frames they leave one byte over, which is what the reader must notice. The next
    // file holds 22 whole frames, so only its rate is wrong.
    ASSERT_TRUE(WavWriter().fmt(1, 8000, 16, 1, -1, 3).data(std::vector<uint8_t>(45, 1)).write("align3.wav"));
    ASSERT_TRUE(WavWriter().fmt(1, 0, 16).data(std::vector<uint8_t>(44, 1)).write("rate0.wav"));
    messages.mark("layouts");
    EXPECT_EQ(Audio::loadFile(Path("align3.wav")), -1);
    EXPECT_EQ(Audio::loadFile(Path("rate0.wav")), -1);
    EXPECT_EQ(messages.since(),
              (std::vector<std::string>{"audio error: could not load file 'align3.wav', a block align of 3 bytes leaves "
                                        "a partial frame of 16-bit mono samples (2 bytes a frame)",
                                        "audio error: could not load file 'rate0.wav', a sample rate of 0 Hz is not "
                                        "supported"}));
    EXPECT_TRUE(logHas(LogChannel::Audio, "[AudioObject] Error loading file:rate0.wav, a sample rate of 0 Hz is not supported"));
    EXPECT_EQ(audio.sources.size(), slots);
    EXPECT_EQ(audio.objects.size(), sounds);
}

TEST_F(AudioDevice, ALoopingStreamShorterThanABufferFillsBoth) {
    // 0.3 s at 22050 Hz are 6615 mono frames, or 13230 bytes. Both buffers can be full only if
    // decoding goes back to the start of the file in the middle of a buffer.
    AudioObject& sound = soundAt(loadOgg("short.ogg", 0.3));
    ASSERT_TRUE(sound.streaming);
    sound.startPlayback();
    EXPECT_FALSE(sound.singleBuffer);
    EXPECT_EQ(sourceInt(sound, AL_BUFFERS_QUEUED), 2);
    for (uint32_t buffer : sound.streamBuffers) {
        int size = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        EXPECT_EQ(size, AudioObject::streamBufferSize);
    }
    audioFrames(1);
    EXPECT_EQ(sourceInt(sound, AL_SOURCE_STATE), AL_PLAYING);
    // The loop is made by decoding the file again. AL_LOOPING on the source would repeat the
    // queued buffers, and none would ever be reported as processed for refilling.
    EXPECT_EQ(sourceInt(sound, AL_LOOPING), AL_FALSE);
    sound.stopPlayback();
    audioFrames(1);
    EXPECT_EQ(sourceInt(sound, AL_BUFFERS_QUEUED), 0);
}

TEST_F(AudioDevice, AStreamWithoutLoopEndsAndWaitsForARewind) {
    AudioObject& sound = soundAt(loadOgg("once.ogg", 0.2));
    sound.loop = false;
    sound.startPlayback();
    // The whole sound fits in the first buffer and there is no loop to fill a second one, so just
    // one is queued.
    EXPECT_TRUE(sound.singleBuffer);
    EXPECT_EQ(sourceInt(sound, AL_BUFFERS_QUEUED), 1);
    ASSERT_TRUE(playUntil([&] { return sound.ended; }));
    EXPECT_EQ(sound.stateName(), "stopped");
    EXPECT_EQ(slotPriority(sound), 0.0f);

    sound.startPlayback();
    // A start after the end has no effect: the ended sound stays stopped until it is rewound.
    EXPECT_EQ(sound.stateName(), "stopped");
    sound.rewindPlayback();
    sound.startPlayback();
    EXPECT_EQ(sound.stateName(), "playing");
    audioFrames(1);
    EXPECT_EQ(sourceInt(sound, AL_SOURCE_STATE), AL_PLAYING);
    // Reaching the end a second time shows that the rewind cleared `ended` and that the sound was
    // really decoded again.
    ASSERT_TRUE(playUntil([&] { return sound.ended; }));
}

TEST_F(AudioDevice, ALoopingStreamWithoutSamplesStopsFilling) {
    // With no raw samples the encoder writes an Ogg file that has its headers but no sound.
    ASSERT_TRUE(WavWriter::writeBytes("empty.raw", {}));
    ASSERT_EQ(std::system("oggenc -Q -r -B 16 -C 1 -R 22050 -o empty.ogg empty.raw"), 0);
    AudioObject& sound = soundAt(Audio::loadFile(Path("empty.ogg")));
    // The case depends on looping being on after a load, as only a loop goes back to decode again
    // when the data ends.
    ASSERT_TRUE(sound.loop);
    sound.startPlayback();  // would decode, rewind and decode again for ever
    EXPECT_EQ(sourceInt(sound, AL_BUFFERS_QUEUED), 0);
    audioFrames(2);
    sound.stopPlayback();
}

TEST_F(AudioDevice, AStreamOffsetFollowsSeeksAndNeverGoesBack) {
    // At four times the speed 30 s of sound last 7.5 s, which leaves room for the 60 readings
    // before the end.
    AudioObject& sound = soundAt(loadOgg("long.ogg", 30.0));  // not played through, even slowly
    sound.pitch = 4.0f;  // four seconds of sound per second
    sound.startPlayback();
    audioFrames(1);
    sound.setOffset(5.0f);
    // The new offset is reported exactly, before any frame has run.
    EXPECT_EQ(sound.getOffset(), 5.0f);
    float last = 5.0f;
    int readings = 0;
    playUntil([&] {
        const float offset = sound.getOffset();
        EXPECT_GE(offset, last);
        last = offset;
        // Ends the run after 60 readings; the condition counts and checks the offset on the way,
        // so each reading is compared with the one before.
        return ++readings == 60;
    });
    EXPECT_GT(last, 5.0f);
    EXPECT_LT(last, 30.0f);

    // A pause keeps the position: playing on reports from there.
    sound.pausePlayback();
    const float paused = sound.getOffset();
    // Allows 0.05 s of sound, which is 1/80 s of real time at this pitch, between the offset
    // reported while playing and the one kept by the pause.
    EXPECT_GE(paused, last - 0.05f);
    sound.startPlayback();
    audioFrames(1);
    EXPECT_GE(sound.getOffset(), paused - 0.05f);

    // A rewind reports from the start again.
    sound.rewindPlayback();
    audioFrames(2);
    // The offset had passed 5 s before, so a value under 1 can only come from the rewind.
    EXPECT_LT(sound.getOffset(), 1.0f);
    sound.stopPlayback();
}

TEST_F(AudioDevice, SoundsLoadedWithoutADeviceRunOnTheClock) {
    // Off only during the load. The sound gets no source then and stays without one after the flag
    // is back on, so its playing is timed by frames alone.
    audioDriver().audio = false;
    const int id = loadTone("clock.wav", 2, 2.0);
    audioDriver().audio = true;
    AudioObject& sound = soundAt(id);
    EXPECT_FLOAT_EQ(sound.clockLength, 2.0f);
    EXPECT_FLOAT_EQ(sound.length, 2.0f);
    EXPECT_FALSE(sound.hasSource);

    sound.loop = false;
    sound.startPlayback();
    // 120 frames of 1/60 s cover the 2 s, but the first does not advance the clock, so the sound
    // still plays before each of them. The 121st frame reaches the end.
    for (int frame = 0; frame < 120; ++frame) {
        EXPECT_EQ(sound.stateName(), "playing") << frame;
        audioFrames(1);
    }
    audioFrames(1);
    // A sound on the clock that runs out has an empty state name, not "stopped" as an ended stream
    // has.
    EXPECT_EQ(sound.stateName(), "");
    EXPECT_EQ(sound.getOffset(), 0.0f);

    sound.loop = true;
    sound.startPlayback();
    audioFrames(150);
    EXPECT_EQ(sound.stateName(), "playing");
    // 150 frames are 2.5 s; less one round of 2 s and the first frame, which does not count, that
    // leaves about 0.483 s.
    EXPECT_NEAR(sound.getOffset(), 150 / 60.0f - 2.0f - 1 / 60.0f, 1e-3f);
    sound.stopPlayback();
    EXPECT_EQ(sound.getOffset(), 0.0f);
}
