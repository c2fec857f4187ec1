// The audio table and the sound tables, driven by script text on the null backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioTestDevice.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"
#include "script/Script.h"

namespace {

// One set of files, one device and one audio table serve the whole suite, and no reset comes
// between tests. Sounds and priorities of earlier tests may therefore still be there when a later
// one runs.
class AudioTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resetAudio();  // no sound loaded before: a second load of a file adds a note
        ASSERT_TRUE(openNullAudio());
        Audio::registerScript();
        ASSERT_TRUE(WavWriter::writeTone("mono.wav", 1, 22050, 16, 1.0));
        ASSERT_TRUE(WavWriter::writeTone("stereo.wav", 2, 22050, 16, 1.0));
        ASSERT_TRUE(writeOggTone("tone.ogg", 1, 22050, 2.5));
    }

    void SetUp() override {
        audioDriver().audio = true;
        ASSERT_TRUE(run("s = audio.load('mono.wav')"));
        // Marked after the load, so a test that compares since() with an empty list does not see
        // lines from the load itself.
        mark.mark();
    }
    void TearDown() override { ASSERT_TRUE(run("s, st, a, b, c, t = nil")); }

    static bool run(const std::string& text) { return Script::instance().doString(text); }

    ScriptMessageMark mark;
};

}  // namespace

TEST_F(AudioTable, LoadReturnsASoundTableWithItsId) {
    const std::string id = evalScript("s.id");
    EXPECT_EQ(soundAt(std::stoi(id)).file.text, "mono.wav");
    for (const char* method : {"play", "fade", "offset", "pause", "stop", "rewind", "loop", "volume",
                               "directional", "range", "pitch", "pos", "length", "state"}) {
        EXPECT_EQ(evalScript(std::string("type(s.") + method + ")"), "function") << method;
    }
    // A number names the file by its text.
    ASSERT_TRUE(WavWriter::writeTone("7", 1, 8000, 8, 0.1));
    // select('#', ...) counts the returned values: 0 means load returned nothing, where a returned
    // nil would count as 1. The file exists, yet it is refused.
    EXPECT_EQ(evalScript("select('#', audio.load(7))"), "0");
    EXPECT_EQ(mark.newest(), "error loading");

    mark.mark("missing");
    EXPECT_EQ(evalScript("select('#', audio.load('none.wav'))"), "0");
    EXPECT_EQ(mark.since(), (std::vector<std::string>{"audio error: file 'none.wav' doesn't exist", "error loading"}));

    mark.mark("nil");
    EXPECT_FALSE(run("audio.load(nil)"));
    EXPECT_NE(mark.newest().find("bad argument #1 to 'load' (string expected, got nil)"), std::string::npos);
}

TEST_F(AudioTable, GettersAndSetters) {
    // The rows run in order on one sound and lean on each other: defaults such as volume 1 and
    // range 0 are read before a row changes them, and the state goes from empty through playing
    // and paused to stopped. Setters are wrapped in a function so that each row is one expression.
    const std::pair<const char*, const char*> cases[] = {
        {"s:volume()", "1"},
        {"(function() s:volume(0.5) return s:volume() end)()", "0.5"},
        {"s:fade()", "0"},
        {"(function() s:fade(2) local f = s:fade() s:fade(0) return f end)()", "2"},
        {"s:loop()", "true"},
        {"(function() s:loop(false) return s:loop() end)()", "false"},
        {"s:range()", "0"},
        {"(function() s:range(12) return s:range() end)()", "12"},
        {"(function() s:directional(true) return s:directional() end)()", "true"},
        {"(function() local p = s:pos() return p.x .. ',' .. p.y .. ',' .. p.z end)()", "0,0,0"},
        {"(function() s:pos(1, -2, 3.5) local p = s:pos() return p.x .. ',' .. p.y .. ',' .. p.z end)()",
         "1,-2,3.5"},
        {"s:length()", "1"},  // a WAV sound played from one buffer: its frames over its rate
        {"s:state()", ""},
        {"(function() s:play() return s:state() end)()", "playing"},
        {"(function() s:pause() return s:state() end)()", "paused"},
        {"(function() s:stop() return s:state() end)()", "stopped"},
        {"s:offset()", "0"},
        {"audio.load('tone.ogg'):length()", "2.5"},
    };
    for (const auto& [expression, expected] : cases) EXPECT_EQ(evalScript(expression), expected) << expression;
    EXPECT_EQ(mark.since(), std::vector<std::string>{});
    const AudioObject& sound = soundAt(std::stoi(evalScript("s.id")));
    // The script has no getter for pitch, since s:pitch() is answered with a bad arguments
    // message, so the value is read from the sound itself.
    EXPECT_EQ(sound.pitch, 1.0f);
    ASSERT_TRUE(run("s:pitch(1.5)"));
    EXPECT_EQ(sound.pitch, 1.5f);
}

TEST_F(AudioTable, VolumeWithAFadeRampsTheGain) {
    AudioObject& sound = soundAt(std::stoi(evalScript("s.id")));
    ASSERT_TRUE(run("s:play() s:fade(2)"));
    audioFrames(1);
    ASSERT_TRUE(run("s:volume(0)"));
    EXPECT_EQ(evalScript("s:volume()"), "0");
    // At 60 frames to the second this is one second of the two-second fade: 1 + (0 - 1) * 1 / 2 =
    // 0.5. The 62 frames after it make 122, about 2.03 seconds, which is past the end, so the gain
    // has to be exactly 0.
    audioFrames(60);
    EXPECT_NEAR(sourceGain(sound), 0.5f, 0.01f);
    audioFrames(62);
    EXPECT_EQ(sourceGain(sound), 0.0f);
    ASSERT_TRUE(run("s:fade(0) s:stop()"));
}

TEST_F(AudioTable, MisuseGivesTheMethodsMessages) {
    ASSERT_TRUE(run("st = audio.load('stereo.wav')"));
    // The colon passes s as the first argument, so s:pos(1, 2) arrives as three arguments, and
    // s.pos(1, 2, 3, 4) as four with a number where the sound should be. An empty table gets past
    // that check but has no id, which gives the bad id lines.
    const std::pair<const char*, const char*> cases[] = {
        {"s:pos(1, 2)", "audio error: bad arguments, must be accessed as a class, and (x,y,z)"},
        {"s.pos(1, 2, 3, 4)", "audio error: bad arguments"},
        {"s:pos(1, 'y', 3)", "loop error: bad arguments, should be a number"},
        {"s.play()", "audio error: bad arguments"},
        {"s.stop(5)", "audio error: bad arguments"},
        {"s:loop('x')", "loop error: bad arguments"},
        {"s:loop(true, 1, 2)", "loop error: bad number of arguments"},
        {"s.loop(1)", "loop error: bad arguments, must be accessed as a class"},
        {"s:pitch()", "audio error: bad arguments"},
        {"s.pitch(1, 2)", "audio error: bad arguments, must be accessed as a class"},
        {"s:pitch('high')", "audio error: bad arguments, should be number"},
        {"st:directional(true)", "audio error [stereo.wav]: stereo sound files can't be directional."},
        {"s:directional(1)", "audio error: bad arguments, should be BOOL"},
        {"s.directional(1)", "audio error: bad arguments, must be accessed as a class"},
        {"s:range('far')", "audio error: bad arguments, should be a number"},
        {"s:range(1, 2)", "loop error: bad number of arguments"},
        {"s:volume('loud')", "loop error: bad arguments, should be a number"},
        {"s:offset({})", "loop error: bad arguments, should be a number"},
        {"s:fade(true)", "loop error: bad arguments, should be a number"},
        {"s:state(1)", "audio error: bad arguments"},
        {"s:length(1)", "loop error: bad number of arguments"},
        {"s.length(1)", "audio error: bad arguments"},
        {"s.state({})", "audio error(internal): bad id"},
        {"s.volume({})", "audio error(internal): bad id"},
        {"s.range({}, 3)", "audio error(internal): bad id"},
    };
    for (const auto& [call, expected] : cases) {
        mark.mark(call);
        run(call);
        EXPECT_EQ(mark.since(), std::vector<std::string>{expected}) << call;
    }
    EXPECT_EQ(evalScript("st:directional()"), "false");
}

// Cut to 32 bits, both 4294967296 and its negative would become 0, which may be the id of a real
// sound; 1/0 is infinity, 0/0 is not a number, and '0' is a string.
TEST_F(AudioTable, IdsThatNameNoSoundDoNothing) {
    // Negative, truncated, unknown and non-number ids name no sound: no value, no message.
    for (const char* id : {"-1", "-4294967296", "1e12", "1/0", "0/0", "4294967296", "'0'"}) {
        // The functions come from the table of s but are given t, so the id in t is what names the
        // sound.
        for (const char* call : {"play(t)", "volume(t, 0.2)", "state(t)", "offset(t)", "pos(t, 1, 2, 3)", "length(t)"}) {
            const std::string text = std::string("select('#', s.") + call + ")";
            mark.mark(text);
            ASSERT_TRUE(run(std::string("t = {id = ") + id + "}"));
            EXPECT_EQ(evalScript(text), "0") << id << " " << call;
            EXPECT_EQ(mark.since(), std::vector<std::string>{}) << id << " " << call;
        }
    }
    // A table without an id: these methods stay silent.
    mark.mark("no id");
    // With the same empty table, state, volume and setting a range do report a bad id.
    ASSERT_TRUE(run("local t = {} s.play(t) s.loop(t, true) s.length(t) s.range(t) s.directional(t)"));
    EXPECT_EQ(mark.since(), std::vector<std::string>{});
}

TEST_F(AudioTable, ListActiveNamesThePlayingSlots) {
    // Three fresh sounds: play the first and the third.
    ASSERT_TRUE(WavWriter::writeTone("third.wav", 1, 8000, 8, 0.5));
    ASSERT_TRUE(run("a = audio.load('mono.wav') b = audio.load('stereo.wav') c = audio.load('third.wav')"));
    // Clears what earlier tests left in the slots, which could otherwise show up in the list.
    for (size_t slot = 0; slot < audio.priorities.size(); ++slot) audio.priorities[slot] = 0.0f;
    // The second sound is loaded but not played, so the list has to leave it out and keep the
    // other two in order.
    ASSERT_TRUE(run("a:play() c:play()"));
    mark.mark("list");
    ASSERT_TRUE(run("audio.listActive()"));
    EXPECT_EQ(mark.since(), (std::vector<std::string>{"mono.wav 1", "third.wav 1"}));
    ASSERT_TRUE(run("a:stop() c:stop()"));
}

TEST_F(AudioTable, MasterVolumeIsBoundAndClampedByTheFrame) {
    ASSERT_TRUE(run("audio.volume = 1.5"));
    // The limits of 0 and 1 are checked after a frame, so one has to run before the value is read
    // back.
    audioFrames(1);
    EXPECT_EQ(evalScript("audio.volume"), "1");
    ASSERT_TRUE(run("audio.volume = -2"));
    audioFrames(1);
    EXPECT_EQ(evalScript("audio.volume"), "0");
    // The audio table outlives the test, so full volume is put back for whatever runs next.
    ASSERT_TRUE(run("audio.volume = 1"));
}
