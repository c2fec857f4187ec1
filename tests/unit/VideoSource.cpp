/*
 * Checks that a VideoSource steps, decodes, stretches and fails as expected, with generated AVI
 * clips, a fake clock and a fake camera in place of real input. Stepping is tested first with no
 * file, by setting the source's fields directly. The clip tests then recognise a frame by its flat
 * colour, which avitest::colourOf gives for its index. Failure tests damage files on disk and look
 * for the log lines written after a mark. powerOfTwo is set before a source is opened, because
 * opening sizes the picture. Tests share fakeNow and the working directory, where clips have fixed
 * names and some are used again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "AviClips.h"
#include "FakeCamera.h"
#include "FileFaults.h"
#include "ScriptMessageMark.h"
#include "core/Logger.h"
#include "media/VideoSource.h"

namespace {

using avitest::Bgr;
using avitest::colourOf;

// Milliseconds, shared by the tests that install the fake clock. Most tests add to it without
// resetting it, so only differences from a source's lastTick mean anything.
uint64_t fakeNow = 0;
uint64_t fakeClock() { return fakeNow; }

// Installs the fake clock for one scope. The destructor takes it out again even when a failed
// ASSERT returns early, so later tests do not run on a clock that stands still.
class FakeClockScope {
public:
    FakeClockScope() { VideoSource::setClock(fakeClock); }
    ~FakeClockScope() { VideoSource::setClock(nullptr); }
};

// Lines logged on a channel since a mark.
struct LogMark {
    // Must stay declared before position, whose initialiser reads it: members are initialised in
    // declaration order.
    LogChannel channel;
    size_t position = Logs::channel(channel).getLines().count();
    bool has(const std::string& text) const {
        const std::vector<std::string> lines = Logs::channel(channel).getLines().since(position);
        // Lines start with their time: "[...]: text".
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            // The "]: " directly before the text makes this a match of the whole message, not just
            // of its tail. The size test comes first so that the subtraction cannot wrap below
            // zero: a text of 5 characters needs a line of at least 8.
            return line.size() >= text.size() + 3 && line.compare(line.size() - text.size() - 3, 3, "]: ") == 0 &&
                   line.ends_with(text);
        });
    }
};

// Rows are counted from the bottom of the picture, so y = 0 is its lowest row and dibHeight() - 1
// its top. There is no bounds check; the caller keeps x and y inside the picture and makes sure
// that dibBits() is not null.
Bgr pixelAt(const VideoSource& source, int x, int y) {
    const uint8_t* p = source.dibBits() + static_cast<size_t>(y) * source.dibStride() + 3 * x;
    return {p[0], p[1], p[2]};
}

// Lossy codecs and the stretch may move a flat colour by a few units.
::testing::AssertionResult near(const Bgr& actual, const Bgr& expected) {
    // Applied to each channel on its own, so one channel 13 units off fails even if the other two
    // match exactly.
    const int tolerance = 12;
    if (std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.r - expected.r) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "BGR (" << actual.b << ", " << actual.g << ", " << actual.r
                                         << ") expected (" << expected.b << ", " << expected.g << ", " << expected.r
                                         << ")";
}

// The picture of frame `index`: its colour at the top (last rows, bottom-up), the band at
// the bottom (first rows).
void expectFrame(const VideoSource& source, int index) {
    SCOPED_TRACE("frame " + std::to_string(index));
    // A failed ASSERT leaves only this helper. It prevents the null read below, but the calling
    // test carries on.
    ASSERT_NE(source.dibBits(), nullptr);
    const int w = source.dibWidth(), h = source.dibHeight();
    // Left edge, middle and right edge, so a stretch that does not fill the full width is noticed.
    // For a width of 128 these are columns 0, 64 and 127.
    for (int x : {0, w / 2, w - 1}) {
        EXPECT_TRUE(near(pixelAt(source, x, h - 1), colourOf(index)));
        // The middle row still has the frame's colour, so the band has to stay within the lower
        // half.
        EXPECT_TRUE(near(pixelAt(source, x, h / 2), colourOf(index)));
        EXPECT_TRUE(near(pixelAt(source, x, 0), avitest::bandColour));
    }
}

// A source stepping a file of 250 frames, without the file.
void setStepping(VideoSource& source, float fps, int frame = 0) {
    // Writes just the fields that stepping needs. lastTick starts at the current fake time, so
    // elapsed time counts from this call whatever earlier tests added to the clock.
    source.kind = VideoSource::AviFile;
    source.frameCount = 250;
    source.fps = fps;
    source.frame = frame;
    source.lastTick = fakeNow;
}

TEST(VideoSource, NextPowerOfTwo) {
    // The result is at least 2, even for 1, and a power of two maps to itself. Sizes above 1024
    // and sizes of zero or less give 0, which stands for no usable size.
    const std::pair<int, int> cases[] = {{1, 2},   {2, 2},     {3, 4},  {640, 1024}, {1024, 1024},
                                         {1025, 0}, {0, 0},    {-5, 0}, {480, 512},  {INT32_MIN, 0}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(VideoSource::nextPowerOfTwo(n), expected) << n;
}

TEST(VideoSource, StepsByWallClockAndDropsTheRemainder) {
    FakeClockScope clockScope;
    VideoSource source;
    setStepping(source, 25.0f);
    // 130 ms at 40 ms a frame is 3.25 frames: the source moves 3 and forgets the quarter.
    fakeNow += 130;
    source.stepFrame();
    // setStepping leaves msPerFrame alone, so the step itself derives it from fps: 1000 / 25 = 40.
    EXPECT_FLOAT_EQ(source.msPerFrame, 40.0f);
    EXPECT_EQ(source.frame, 3);
    fakeNow += 39;  // 169 ms in all, but the 10 ms left over were dropped
    source.stepFrame();
    EXPECT_EQ(source.frame, 3);
    // The step at 39 ms moved nothing and so kept its time: 39 + 2 = 41 ms makes one frame. Had
    // that step reset lastTick, the 2 ms alone would not advance.
    fakeNow += 2;
    source.stepFrame();
    EXPECT_EQ(source.frame, 4);
}

TEST(VideoSource, StepsBackwardsWrapsAndStands) {
    FakeClockScope clockScope;
    struct Case {
        const char* what;
        float fps;
        int from;
        uint64_t elapsed;
        bool playing;
        int expected;
    };
    // The fractional move is added to the frame before truncation: 100 - 3.25 = 96.75 gives 96,
    // and 0 - 1.025 gives -1, which wraps to 249. Past the end the result is 0, so 248 + 5 = 253
    // does not become 3. The range check also runs while paused, which is why a paused source can
    // still change a frame that lies outside the file.
    const Case cases[] = {
        {"negative fps from frame 0 wraps to the last", -25.0f, 0, 41, true, 249},
        {"negative fps steps back, truncating towards 0", -25.0f, 100, 130, true, 96},
        {"fps 0 never advances", 0.0f, 7, 1000000, true, 7},
        {"a jump past the end goes to 0, not modulo", 25.0f, 248, 200, true, 0},
        {"a huge jump is clamped before it is an int", 1.0e9f, 5, uint64_t(1) << 40, true, 0},
        {"a huge backward jump wraps to the last", -1.0e9f, 5, uint64_t(1) << 40, true, 249},
        {"paused stands still", 25.0f, 10, 1000, false, 10},
        {"paused still wraps a frame set past the end", 25.0f, 300, 1000, false, 0},
        {"paused wraps a negative frame to the last", 25.0f, -3, 1000, false, 249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoSource source;
        setStepping(source, c.fps, c.from);
        source.playing = c.playing;
        fakeNow += c.elapsed;
        source.stepFrame();
        EXPECT_EQ(source.frame, c.expected);
    }
}

TEST(VideoSource, FrameIndexOfClampsAndTruncates) {
    EXPECT_EQ(VideoSource::frameIndexOf(10.9), 10);
    EXPECT_EQ(VideoSource::frameIndexOf(-2.5), -2);
    // Converting a double that does not fit an int is undefined in C++, so values out of range
    // have to be clamped before the cast, and NaN needs a result of its own.
    EXPECT_EQ(VideoSource::frameIndexOf(1.0e30), INT32_MAX);
    EXPECT_EQ(VideoSource::frameIndexOf(-1.0e30), INT32_MIN);
    EXPECT_EQ(VideoSource::frameIndexOf(NAN), 0);
}

class AviClip : public ::testing::TestWithParam<std::string> {
protected:
    // Makes the clip on first use and leaves it in the working directory, so later tests with the
    // same codec reuse it. A file already there under that name is taken as it is.
    static std::string clip(const std::string& kind) {
        const std::string path = "clip-" + kind + ".avi";
        if (!std::filesystem::exists(path)) {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
            // returns a string. If making the clip fails, the test goes on to fail at opening it.
            EXPECT_TRUE(avitest::makeClip(path, kind)) << path;
        }
        return path;
    }
};

TEST_P(AviClip, OpensWithTheFileRateAndShowsFramesByIndex) {
    const std::string path = clip(GetParam());
    VideoSource source;
    // Has to be set before sourceAvi, which works out the stretched size: 80 x 60 becomes 128 x
    // 64, while width and height keep the file's own size.
    source.powerOfTwo = true;
    LogMark main{LogChannel::Main};
    ASSERT_TRUE(source.sourceAvi(path.c_str()));
    EXPECT_TRUE(main.has("endsourceavi" + path));
    EXPECT_EQ(source.kind, VideoSource::AviFile);
    EXPECT_EQ(source.width, 80);
    EXPECT_EQ(source.height, 60);
    EXPECT_EQ(source.potWidth, 128);
    EXPECT_EQ(source.potHeight, 64);
    EXPECT_EQ(source.dibWidth(), 128);
    EXPECT_EQ(source.frameCount, 250);
    EXPECT_FLOAT_EQ(source.msPerFrame, 40.0f);
    // No rate was set before opening, so fps is filled in from the file.
    EXPECT_FLOAT_EQ(source.fps, 25.0f);

    // Forward, then jumps back and forth.
    for (int index : {0, 1, 100, 249, 1, 100, 0, 170, 120}) {
        ASSERT_TRUE(source.grabFrame(index)) << index;
        expectFrame(source, index);
    }
}

TEST_P(AviClip, UnstretchedPictureHasTheFrameSize) {
    VideoSource source;
    ASSERT_TRUE(source.sourceAvi(clip(GetParam()).c_str()));
    EXPECT_EQ(source.dibWidth(), 80);
    EXPECT_EQ(source.dibHeight(), 60);
    // 80 pixels of 3 bytes are 240 bytes, already a multiple of 4, so the rows carry no padding.
    EXPECT_EQ(source.dibStride(), 240);
    ASSERT_TRUE(source.grabFrame(33));
    expectFrame(source, 33);
}

// Raw video and MJPEG store every frame on its own. MPEG-4 frames may depend on earlier ones, so
// there the backward jumps also test that decoding restarts at the right place.
INSTANTIATE_TEST_SUITE_P(Codecs, AviClip, ::testing::Values("rawvideo", "mjpeg", "mpeg4"));

// mpeg4 clip: keyframes at 0, 50, 100, ...; every other frame needs the one before it.
class AviDecoding : public AviClip {
protected:
    // The tests of this fixture use TEST_F and so have no parameter; the codec is named here
    // instead of read with GetParam(). If opening fails, GoogleTest skips the test body, so
    // counts() does not meet a source without a stream.
    void SetUp() override {
        source.powerOfTwo = true;
        ASSERT_TRUE(source.sourceAvi(clip("mpeg4").c_str()));
    }
    platform::AviDecodeCounts counts() const { return platform::aviDecodeCounts(*source.aviStream()); }

    // Decoded frames and seeks that showing `index` cost.
    std::pair<int64_t, int64_t> cost(int index) {
        const platform::AviDecodeCounts before = counts();
        EXPECT_TRUE(source.grabFrame(index)) << index;
        expectFrame(source, index);
        const platform::AviDecodeCounts after = counts();
        return {after.decodedFrames - before.decodedFrames, after.seeks - before.seeks};
    }

    VideoSource source;
};

TEST_F(AviDecoding, SequentialPlayDecodesOneFramePerStep) {
    // Brings the decoder to frame 10; this first cost is not checked. The loop then crosses the
    // keyframe at 50, where playing on must not cause a seek either.
    cost(10);
    for (int index = 11; index < 60; ++index) EXPECT_EQ(cost(index), std::make_pair(int64_t{1}, int64_t{0})) << index;
}

TEST_F(AviDecoding, AnUnchangedFrameDecodesNothing) {
    cost(20);
    // The pair is {decoded frames, seeks}: the picture on show is used again.
    EXPECT_EQ(cost(20), std::make_pair(int64_t{0}, int64_t{0}));
}

TEST_F(AviDecoding, JumpsSeekToTheKeyframeAtOrBefore) {
    cost(130);
    // The keyframe itself counts: 100 to 120 is 21 frames.
    EXPECT_EQ(cost(120), std::make_pair(int64_t{21}, int64_t{1})) << "back: from keyframe 100";
    // The decoder stands at 120, so it only has to go through 121 to 140, which is 20 frames.
    EXPECT_EQ(cost(140), std::make_pair(int64_t{20}, int64_t{0})) << "ahead in the same group: no seek";
    // Decoding on from 140 would take 70 frames; seeking to 200 takes 11, 200 to 210.
    EXPECT_EQ(cost(210), std::make_pair(int64_t{11}, int64_t{1})) << "ahead past a keyframe: from keyframe 200";
    // Frames 0 to 3, from the keyframe at 0.
    EXPECT_EQ(cost(3), std::make_pair(int64_t{4}, int64_t{1}));
}

TEST(VideoSourceUpdate, PlaysFromTheFileByTheClock) {
    FakeClockScope clockScope;
    const std::string path = "update.avi";
    ASSERT_TRUE(avitest::makeClip(path, "mjpeg", 30, 32, 16));
    VideoSource source;
    source.powerOfTwo = true;
    ASSERT_TRUE(source.sourceAvi(path.c_str()));
    EXPECT_TRUE(source.update());
    expectFrame(source, 0);
    fakeNow += 130;
    EXPECT_TRUE(source.update());
    EXPECT_EQ(source.frame, 3);
    expectFrame(source, 3);
    // The rate may change during play: the next step derives its frame time from the new fps. The
    // 10 ms left over from the 130 were dropped, so the 170 ms below count alone: 170 / 40 = 4.25
    // frames back.
    source.fps = -25.0f;
    fakeNow += 170;
    EXPECT_TRUE(source.update());
    EXPECT_EQ(source.frame, 29) << "3 - 4.25 frames is -1, which wraps to the last";
    expectFrame(source, 29);
}

TEST(VideoSourceUpdate, AGivenRateOverridesTheFileRate) {
    ASSERT_TRUE(avitest::makeClip("rate.avi", "rawvideo", 5, 8, 8));
    VideoSource source;
    // Set before opening, where a rate already given wins over the file's: 1000 / 50 = 20 ms a
    // frame.
    source.fps = 50.0f;
    ASSERT_TRUE(source.sourceAvi("rate.avi"));
    EXPECT_FLOAT_EQ(source.msPerFrame, 20.0f);
    EXPECT_FLOAT_EQ(source.fps, 50.0f);
}

TEST(VideoSourceFailures, UndecodableFrameKeepsThePreviousPicture) {
    ASSERT_TRUE(avitest::makeClip("whole.avi", "rawvideo", 250, 16, 16));
    // Cut the file in half: the header still promises 250 frames.
    const auto size = std::filesystem::file_size("whole.avi");
    // copy_file without an overwrite option throws if half.avi exists, so this test needs a
    // directory without one.
    std::filesystem::copy_file("whole.avi", "half.avi");
    std::filesystem::resize_file("half.avi", size / 2);
    VideoSource source;
    ASSERT_TRUE(source.sourceAvi("half.avi"));
    ASSERT_TRUE(source.grabFrame(10));
    const std::vector<uint8_t> before(source.dibBits(), source.dibBits() + source.dibStride() * source.dibHeight());
    // Raw frames lie one after another, so with half the bytes frame 10 is still there and frame
    // 240 is not. The failed grab must leave both the shown index and the pixels alone.
    EXPECT_FALSE(source.grabFrame(240));
    EXPECT_EQ(source.shownFrame(), 10);
    EXPECT_EQ(std::vector<uint8_t>(source.dibBits(), source.dibBits() + before.size()), before);
    EXPECT_TRUE(source.update()) << "an update with an undecodable frame still succeeds";
    // One failed grab does not spoil the stream: frames that are still in the file decode
    // afterwards.
    EXPECT_TRUE(source.grabFrame(11));
    expectFrame(source, 11);
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// opened right after the call.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(VideoSourceFailures, BrokenFilesAreRefusedWithTheStreamMessage) {
    ASSERT_TRUE(avitest::makeClip("good.avi", "rawvideo", 4, 8, 8));
    std::ifstream in("good.avi", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeBytes("garbage.avi", std::string(3000, 'x'));
    writeBytes("header.avi", good.substr(0, 60));
    writeBytes("empty.avi", "");
    writeBytes("riff.avi", "RIFF\x04\0\0\0AVI ");
    // Only the width is over the limit of 1024; the height of 4 is fine.
    ASSERT_TRUE(avitest::makeClip("wide.avi", "rawvideo", 2, 1040, 4));
    // Needs the ffmpeg program on the path. It writes an AVI file that holds only sound, 0.2
    // seconds of silence.
    ASSERT_EQ(std::system("ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=d=0.2 -c:a pcm_s16le sound.avi"),
              0);
    // The video stream header's frame count (the strh length) set to 0.
    std::string noFrames = good;
    const size_t strh = noFrames.find("strh");
    ASSERT_NE(strh, std::string::npos);
    // The length field lies 8 bytes of chunk tag and size, then 32 bytes of earlier fields, after
    // the start of "strh". Four bytes replace four, so the rest of the file keeps its offsets.
    noFrames.replace(strh + 8 + 32, 4, std::string(4, '\0'));
    writeBytes("noframes.avi", noFrames);

    // An empty reason means that the wording is not checked, only the refusal and the message on
    // the main channel.
    const std::pair<const char*, const char*> cases[] = {
        {"missing.avi", "no such file or directory"},
        {"garbage.avi", "not a readable AVI file"},
        {"header.avi", ""},
        {"empty.avi", "not a readable AVI file"},
        {"riff.avi", ""},
        {"wide.avi", "the frame size is above 1024 pixels"},
        {"sound.avi", "no video stream"},
        {"noframes.avi", "the stream has no frames"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        LogMark main{LogChannel::Main};
        LogMark video{LogChannel::Video};
        VideoSource source;
        source.powerOfTwo = true;
        EXPECT_FALSE(source.sourceAvi(file));
        const std::string message = "Failed To Open AVI Stream '" + std::string(file) + "'";
        EXPECT_TRUE(main.has(message));
        if (*reason) {
            EXPECT_TRUE(video.has(message + ": " + reason));
        }
        // After a refusal there is nothing to play, so update() still succeeds, while asking for a
        // frame fails.
        EXPECT_NE(source.kind, VideoSource::AviFile);
        EXPECT_TRUE(source.update());
        EXPECT_FALSE(source.grabFrame(0));
    }
}

TEST(VideoSourceFailures, AFileThatDoesNotOpenSaysTheSystemsCause) {
    ASSERT_TRUE(avitest::makeClip("locked.avi", "rawvideo", 2, 8, 8));
    ASSERT_EQ(::chmod("locked.avi", 0), 0);
    ASSERT_TRUE(avitest::makeClip("clip.avi", "rawvideo", 2, 8, 8));
    // mkdir and mkfifo fail when the name is taken, so both names must be free before the test.
    // Opening a pipe for reading normally waits for a writer; its case therefore also shows that
    // sourceAvi returns instead of hanging.
    ASSERT_EQ(::mkdir("folder.avi", 0755), 0);
    ASSERT_EQ(::mkfifo("pipe.avi", 0644), 0);
    // The video libraries load first: the file's own open is the one left without a descriptor.
    {
        VideoSource first;
        ASSERT_TRUE(first.sourceAvi("clip.avi"));
    }
    enum Setup { Plain, NoPermission, NoDescriptor };
    const std::tuple<const char*, Setup, const char*> cases[] = {
        {"missing.avi", Plain, "no such file or directory"},
        {"locked.avi", NoPermission, "permission denied"},
        {"clip.avi", NoDescriptor, "too many open files"},
        {"folder.avi", Plain, "a folder, not a file"},
        {"pipe.avi", Plain, "a named pipe, not a file"},
    };
    for (const auto& [file, setup, cause] : cases) {
        SCOPED_TRACE(file);
        LogMark video{LogChannel::Video};
        VideoSource source;
        source.powerOfTwo = true;
        // Starts as true so that the case fails if the open is never run.
        bool opened = true;
        if (setup == NoDescriptor) {
            // Not every C++20 compiler lets a lambda capture a structured binding; an ordinary
            // variable can be captured.
            const char* name = file;
            opened = withoutDescriptors([&] { return source.sourceAvi(name); });
        } else {
            // File mode 0 does not keep out a process with root's file capabilities, so the
            // "permission denied" case depends on this scope being held during the open.
            WithoutFileCapabilities limited;
            opened = source.sourceAvi(file);
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(video.has("Failed To Open AVI Stream '" + std::string(file) + "': " + cause));
    }
}

TEST(VideoSourceFailures, AFileThatFailsWhilePlayingStopsTheSourceWithOneLine) {
    // Frames far larger than the reader's buffer, so that playing reads the file.
    ASSERT_TRUE(avitest::makeClip("whole.avi", "rawvideo", 20, 128, 96));
    {
        // The video libraries load, with what they keep open, before the descriptors are counted.
        VideoSource first;
        ASSERT_TRUE(first.sourceAvi("whole.avi"));
    }
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. They
        // return void, as ASSERT requires.
        void (*fault)(const char* file);
        const char* cause;
    };
    const Case cases[] = {
        {"cut", [](const char* file) { ASSERT_EQ(::truncate(file, 40000), 0); }, "the file was cut short"},
        {"written over",
         [](const char* file) {
             // Opening for both reading and writing keeps the existing contents; writing alone
             // would empty the file. The overwrite stays inside the file, so its length does not
             // change and this case differs from the cut one.
             std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
             out.seekp(30000);
             out << std::string(1000, 'x');
         },
         "the file changed while it was read"},
    };
    FakeClockScope clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file("whole.avi", "clip.avi", std::filesystem::copy_options::overwrite_existing);
        ageFile("clip.avi");
        // Counted before the source opens its file, so that the comparison further down shows that
        // stopping closes it.
        const int descriptors = openDescriptors();
        VideoSource source;
        source.powerOfTwo = true;
        fakeNow = 0;
        ASSERT_TRUE(source.sourceAvi("clip.avi"));
        // Shows a picture before the damage is done, so there is one to keep after the source
        // stops.
        ASSERT_TRUE(source.grabFrame(0));
        c.fault("clip.avi");
        // Both marks are set after the fault, so only what playing reports is counted.
        LogMark video{LogChannel::Video};
        ScriptMessageMark messages;
        messages.mark(c.name);
        const std::string line = "Failed To Play AVI Stream 'clip.avi': " + std::string(c.cause);
        // At 25 frames a second, 40 steps of 40 ms are two rounds of the 20 frames, enough to
        // reach the damaged part. The loop ends as soon as the source stops itself.
        for (int step = 1; step <= 40 && source.playing; ++step) {
            fakeNow += 40;
            source.update();
        }
        EXPECT_FALSE(source.playing);
        EXPECT_TRUE(video.has(line));
        // Compares the whole list, so a second message, or the same one repeated on later steps,
        // fails.
        EXPECT_EQ(messages.since(), std::vector<std::string>{line});
        EXPECT_EQ(source.aviStream(), nullptr);
        EXPECT_EQ(openDescriptors(), descriptors);
        // Stopped: later updates keep the picture and say nothing more.
        const int shown = source.shownFrame();
        for (int step = 0; step < 5; ++step) {
            fakeNow += 40;
            EXPECT_TRUE(source.update());
        }
        EXPECT_EQ(source.shownFrame(), shown);
        EXPECT_EQ(messages.since(), std::vector<std::string>{line});

        // Played again while the file is gone: said once more, and stopped.
        ASSERT_EQ(std::remove("clip.avi"), 0);
        // Stopping closed the stream, so playing again has to open the file by its name. When that
        // fails, playing stays false.
        source.setPlaying(true);
        EXPECT_FALSE(source.playing);
        EXPECT_EQ(messages.newest(), "Failed To Open AVI Stream 'clip.avi': no such file or directory");
        // Whole again, it opens and plays on.
        std::filesystem::copy_file("whole.avi", "clip.avi", std::filesystem::copy_options::overwrite_existing);
        source.setPlaying(true);
        ASSERT_TRUE(source.playing);
        ASSERT_NE(source.aviStream(), nullptr);
        fakeNow += 40;
        source.update();
        // The frame number is not fixed, since it depends on where the fault stopped the source;
        // what counts is that the shown picture is the current frame's.
        EXPECT_EQ(source.shownFrame(), source.frame);
        expectFrame(source, source.frame);
    }
}

TEST(VideoSourceCamera, NamesTheCameraAndAlwaysOpensTheFirstDevice) {
    FakeCamera camera;
    // Device numbers with gaps, so that "first device" means the first one present, here 2, and
    // not number 0.
    camera.present = {2, 5};
    FakeCameraScope scope(camera);
    // The index only chooses the name: index + 1 for 0, 1 and 3, and "x" for 7.
    const std::pair<int, const char*> cases[] = {{0, "camera-1"}, {1, "camera-2"}, {3, "camera-4"}, {7, "camera-x"}};
    for (const auto& [index, name] : cases) {
        LogMark video{LogChannel::Video};
        VideoSource source;
        source.powerOfTwo = true;
        ASSERT_TRUE(source.initDevice(index));
        EXPECT_EQ(source.name, name);
        EXPECT_EQ(source.kind, VideoSource::Camera);
        EXPECT_TRUE(video.has("start init of device of '" + std::string(name) + "'"));
        EXPECT_TRUE(video.has("end init of device of '" + std::string(name) + "', success"));
    }
    // Four sources with four different indexes all opened device 2.
    EXPECT_EQ(camera.opened, std::vector<int>(4, 2));
    // Ten is the total after four initDevice calls, so the later calls did not probe again.
    EXPECT_EQ(camera.probes, 10) << "the devices are probed once per process";
}

TEST(VideoSourceCamera, EveryUpdateGrabsANewPictureStretchedToThePowerOfTwo) {
    FakeCamera camera;
    camera.width = 100;
    camera.height = 30;
    FakeCameraScope scope(camera);
    VideoSource source;
    source.powerOfTwo = true;
    ASSERT_TRUE(source.initDevice(0));
    EXPECT_EQ(source.width, 100);
    EXPECT_EQ(source.dibWidth(), 128);
    EXPECT_EQ(source.dibHeight(), 32);
    // The expected colour changes with each update, so showing an old picture again would fail.
    // Row 31 is the top row, and columns 0 and 127 are the ends of the stretched width.
    for (int grab = 1; grab <= 3; ++grab) {
        EXPECT_TRUE(source.update());
        for (int corner : {0, 127}) EXPECT_TRUE(near(pixelAt(source, corner, 31), colourOf(grab))) << grab;
    }
}

TEST(VideoSourceCamera, FailuresAreLoggedAndLaterUpdatesDoNotCrash) {
    struct Case {
        const char* what;
        std::vector<int> present;
        bool failOpen, failGrab;
    };
    // All three causes end in the same log line and leave no picture.
    const Case cases[] = {
        {"no capture device", {}, false, false},
        {"the device does not open", {0}, true, false},
        {"the device gives no picture", {0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera camera;
        camera.present = c.present;
        camera.failOpen = c.failOpen;
        camera.failGrab = c.failGrab;
        FakeCameraScope scope(camera);
        LogMark video{LogChannel::Video};
        VideoSource source;
        source.powerOfTwo = true;
        EXPECT_FALSE(source.initDevice(1));
        EXPECT_TRUE(video.has("error captureing DIB"));
        // Unlike a source whose AVI file was refused, a failed camera makes update() return false.
        EXPECT_FALSE(source.update());
        EXPECT_EQ(source.dibBits(), nullptr);
    }
}

TEST(VideoSourceCamera, WithoutAFakeTheMachinesCamerasAreProbed) {
    platform::setCaptureBackend(nullptr);
    VideoSource source;
    // Checks something only on a machine without cameras. With one attached the test passes
    // without opening it, so the result does not depend on the hardware.
    if (platform::captureDevices().empty()) {
        EXPECT_FALSE(source.initDevice(0));
        EXPECT_EQ(source.dibBits(), nullptr);
    }
}

}  // namespace
