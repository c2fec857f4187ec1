// Sound files that fail: at their open (with the system's cause, with and without a device),
// while a stream plays from them, and the descriptors and memory loads hold.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AudioTestDevice.h"
#include "FileFaults.h"
#include "HeapPeak.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"
#include "core/Logger.h"
#include "script/Script.h"

namespace {

// Mono 16-bit noise at 22050 Hz: it compresses little, so its Ogg file has many pages.
std::vector<uint8_t> noise(double seconds) {
    // The fixed seed gives the same bytes on each run. Two bytes make one sample, so 60 seconds
    // give 60 * 22050 * 2 = 2,646,000 bytes, and the shift keeps the top eight of the generator's
    // 32 bits.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(static_cast<size_t>(seconds * 22050) * 2);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() >> 24);
    return bytes;
}

class AudioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openNullAudio());
        // Some tests clear this flag to load without a device and end with it cleared, so it is
        // set again before each test.
        audioDriver().audio = true;
    }
    // The sounds a test loads (10,000 of them in one) leave with it: the sources of the pool
    // are for the next test's sounds.
    void TearDown() override { resetAudio(); }

    ScriptMessageMark messages;
};

}  // namespace

// Each file is loaded with the device flag on and then off. A refusal has to give -1, exactly one
// message that tells the cause, and no new sound.
TEST_F(AudioFiles, AFileThatDoesNotOpenIsRefusedWithItsCause) {
    ASSERT_TRUE(WavWriter::writeTone("tone.wav", 1, 8000, 16, 0.5));
    ASSERT_TRUE(writeOggTone("tone.ogg", 1, 8000, 0.5));
    ASSERT_TRUE(WavWriter::writeTone("locked.wav", 1, 8000, 16, 0.5));
    ASSERT_TRUE(writeOggTone("locked.ogg", 1, 8000, 0.5));
    ASSERT_EQ(::chmod("locked.wav", 0), 0);
    ASSERT_EQ(::chmod("locked.ogg", 0), 0);
    ASSERT_EQ(::mkdir("folder.wav", 0755), 0);
    ASSERT_EQ(::mkdir("folder.ogg", 0755), 0);
    // A plain open of a pipe for reading waits until something writes to it, and nothing here
    // does, so a loader that did so would hang the test.
    ASSERT_EQ(::mkfifo("pipe.ogg", 0644), 0);

    // Only NoDescriptor changes how the load below is run. NoPermission takes the same branch as
    // Plain, since its cause is already in the file's mode.
    enum Setup { Plain, NoPermission, NoDescriptor };
    struct Case {
        const char* file;
        Setup setup;
        const char* withDevice;
        const char* withoutDevice;
    };
    // With a device the WAV and Ogg wordings differ; without one both kinds share a wording. The
    // cause at the end of the line is the same either way.
    const Case cases[] = {
        {"missing.wav", Plain, "audio error: file 'missing.wav' doesn't exist",
         "audio error: file 'missing.wav' doesn't exist"},
        {"locked.wav", NoPermission, "audio error: could not load file 'locked.wav', permission denied",
         "audio error: i/o error, could not open off file 'locked.wav': permission denied"},
        {"tone.wav", NoDescriptor, "audio error: could not load file 'tone.wav', too many open files",
         "audio error: i/o error, could not open off file 'tone.wav': too many open files"},
        {"folder.wav", Plain, "audio error: could not load file 'folder.wav', a folder, not a file",
         "audio error: i/o error, could not open off file 'folder.wav': a folder, not a file"},
        {"locked.ogg", NoPermission, "Could not open Ogg file. 'locked.ogg': permission denied",
         "audio error: i/o error, could not open off file 'locked.ogg': permission denied"},
        {"tone.ogg", NoDescriptor, "Could not open Ogg file. 'tone.ogg': too many open files",
         "audio error: i/o error, could not open off file 'tone.ogg': too many open files"},
        {"folder.ogg", Plain, "Could not open Ogg file. 'folder.ogg': a folder, not a file",
         "audio error: i/o error, could not open off file 'folder.ogg': a folder, not a file"},
        {"pipe.ogg", Plain, "Could not open Ogg file. 'pipe.ogg': a named pipe, not a file",
         "audio error: i/o error, could not open off file 'pipe.ogg': a named pipe, not a file"},
    };
    for (const bool device : {true, false}) {
        audioDriver().audio = device;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (device ? " with a device" : " without a device"));
            const size_t sounds = audio.objects.size();
            messages.mark(c.file);
            // Neither the -1 of a refusal nor an id, so a load that never ran fails the check
            // below.
            int id = -2;
            if (c.setup == NoDescriptor) {
                id = withoutDescriptors([&] { return Audio::loadFile(Path(c.file)); });
            } else {
                // A process with root's capabilities may read a file whatever its mode, which
                // would let the locked files load. The guard lasts to the end of this block.
                WithoutFileCapabilities limited;
                id = Audio::loadFile(Path(c.file));
            }
            EXPECT_EQ(id, -1);
            EXPECT_EQ(messages.since(), std::vector<std::string>{device ? c.withDevice : c.withoutDevice});
            EXPECT_EQ(audio.objects.size(), sounds);
        }
    }
    // The refusal lasts no longer than its cause.
    EXPECT_GE(Audio::loadFile(Path("tone.wav")), 0);
    // The flag is still off from the loop's last pass, so these loads run without a device.
    EXPECT_GE(Audio::loadFile(Path("tone.ogg")), 0);
}

TEST_F(AudioFiles, StereoIsNeverDirectionalWithOrWithoutADevice) {
    Audio::registerScript();
    ASSERT_TRUE(WavWriter::writeTone("both.wav", 2, 8000, 16, 0.5));
    ASSERT_TRUE(writeOggTone("both.ogg", 2, 8000, 0.5));
    ASSERT_TRUE(WavWriter::writeTone("one.wav", 1, 8000, 16, 0.5));
    ASSERT_TRUE(writeOggTone("one.ogg", 1, 8000, 0.5));
    for (const bool device : {true, false}) {
        audioDriver().audio = device;
        for (const char* file : {"both.wav", "both.ogg"}) {
            SCOPED_TRACE(std::string(file) + (device ? " with a device" : " without a device"));
            ASSERT_TRUE(Script::instance().doString(std::string("d = audio.load('") + file + "')"));
            // Marked after the load, so only what the directional call reports is compared; the
            // second pass loads the same files again.
            messages.mark(file);
            ASSERT_TRUE(Script::instance().doString("d:directional(true)"));
            EXPECT_EQ(messages.since(), std::vector<std::string>{"audio error [" + std::string(file) +
                                                                 "]: stereo sound files can't be directional."});
            EXPECT_EQ(evalScript("d:directional()"), "false");
        }
        for (const char* file : {"one.wav", "one.ogg"}) {
            ASSERT_TRUE(Script::instance().doString(std::string("d = audio.load('") + file + "')"));
            ASSERT_TRUE(Script::instance().doString("d:directional(true)"));
            EXPECT_EQ(evalScript("d:directional()"), "true") << file;
        }
    }
    ASSERT_TRUE(Script::instance().doString("d = nil"));
}

TEST_F(AudioFiles, LoadsHoldNoDescriptorAndNoDecoder) {
    // A minute of noise: a file of many pages, whose decoder setup is far larger than a
    // sound's record.
    ASSERT_TRUE(WavWriter::writeBytes("noise.raw", noise(60.0)));
    // The raw file has no header, so the options tell oggenc its layout: 16 bits, one channel,
    // 22050 Hz. Without that tool on the machine the test fails here.
    ASSERT_EQ(std::system("oggenc -Q -r -B 16 -C 1 -R 22050 -o music.ogg noise.raw"), 0);
    constexpr int loads = 10000;
    for (const bool device : {true, false}) {
        SCOPED_TRACE(device ? "with a device" : "without a device");
        audioDriver().audio = device;
        // The first loads make what the run keeps (the context, the lists' first blocks).
        for (int i = 0; i < 10; ++i) ASSERT_GE(Audio::loadFile(Path("music.ogg")), 0);
        // Room for all the records is made beforehand, so the list does not grow, and its growth
        // is not counted, while the loads are measured.
        audio.objects.reserve(audio.objects.size() + loads);
        const int before = openDescriptors();
        int failed = 0;
        const auto load = [&] {
            // The comparison adds 1 for each refused load, so one check after the loop covers all
            // 10,000 instead of stopping inside the measured part.
            for (int i = 0; i < loads; ++i) failed += Audio::loadFile(Path("music.ogg")) < 0;
        };
        if (heappeak::available()) {
            heappeak::measure(load);
            // The limit is an average: 10,000 loads may keep just under 20,480,000 bytes together.
            const int64_t held = heappeak::held;
            // A sound's record and its pool slot: nothing of the decoder or the file's buffers.
            EXPECT_LT(held / loads, 2048) << held << " bytes held after " << loads << " loads";
        } else {
            load();
        }
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(openDescriptors(), before);
    }

    // A stream holds its file while it plays, and from the next pause on no more.
    audioDriver().audio = true;
    AudioObject& sound = soundAt(Audio::loadFile(Path("music.ogg")));
    // Counted after the load, so the one descriptor more below comes from the start of playback.
    const int before = openDescriptors();
    sound.startPlayback();
    EXPECT_EQ(openDescriptors(), before + 1);
    audioFrames(2);
    sound.pausePlayback();
    EXPECT_EQ(openDescriptors(), before);
    sound.startPlayback();
    EXPECT_EQ(openDescriptors(), before + 1);
    sound.stopPlayback();
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(AudioFiles, AStreamWhoseFileFailsStopsWithTheCause) {
    ASSERT_TRUE(WavWriter::writeBytes("noise.raw", noise(40.0)));
    ASSERT_EQ(std::system("oggenc -Q -r -B 16 -C 1 -R 22050 -o whole.ogg noise.raw"), 0);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> fault;
        const char* cause;
    };
    // Both faults come while the stream is playing from the file. The first cuts away what lies
    // past 4096 bytes; the second opens with r+b, which does not empty the file, and puts 50,000
    // zero bytes from offset 20,000 on.
    const Case cases[] = {
        {"cut", [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 4096), 0); }, "the file was cut short"},
        {"written over",
         [](const std::string& file) {
             std::FILE* f = std::fopen(file.c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             std::fseek(f, 20000, SEEK_SET);
             const std::vector<char> zeros(50000, 0);
             std::fwrite(zeros.data(), 1, zeros.size(), f);
             std::fclose(f);
         },
         "the file changed while it was read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) == "cut" ? "cut.ogg" : "over.ogg";
        ASSERT_EQ(std::system(("cp whole.ogg " + file).c_str()), 0);
        ageFile(file);
        AudioObject& sound = soundAt(Audio::loadFile(Path(file)));
        sound.pitch = 4.0f;  // the buffers come due four times as fast
        const int before = openDescriptors();
        sound.startPlayback();
        // One frame of playback comes first, so the fault meets a stream already under way and not
        // its start.
        audioFrames(1);
        messages.mark(c.name);
        c.fault(file);
        // The stream meets the fault only when it reads on, so the test waits for the sound to
        // stop.
        ASSERT_TRUE(playUntil([&] { return !sound.playing; }));
        const std::string line = "audio error: could not play file '" + file + "', " + c.cause;
        EXPECT_EQ(messages.since(), std::vector<std::string>{line});
        EXPECT_EQ(sound.stateName(), "stopped");
        // A stop caused by a failure has to give the descriptor back, as a normal stop does.
        EXPECT_EQ(openDescriptors(), before);
        audioFrames(30);
        EXPECT_EQ(messages.since(), std::vector<std::string>{line}) << "one line, not one a frame";

        // Whole again: it plays, from the start.
        ASSERT_EQ(std::system(("cp whole.ogg " + file).c_str()), 0);
        sound.startPlayback();
        EXPECT_EQ(sound.stateName(), "playing");
        audioFrames(2);
        EXPECT_EQ(sound.stateName(), "playing");
        // Five seconds out of forty is a loose bound: after two frames, a sound begun again from
        // the start is well below it even at pitch 4.
        EXPECT_LT(sound.getOffset(), 5.0f);
        sound.stopPlayback();
    }

    // A file that fails before a start stops it at once, and says so.
    AudioObject& sound = soundAt(Audio::loadFile(Path("whole.ogg")));
    // The load kept no descriptor, so the start has to open the file by name, and the name is
    // gone.
    ASSERT_EQ(std::rename("whole.ogg", "moved.ogg"), 0);
    messages.mark("gone");
    sound.startPlayback();
    EXPECT_EQ(sound.stateName(), "stopped");
    EXPECT_EQ(messages.since(),
              std::vector<std::string>{"audio error: could not play file 'whole.ogg', no such file or directory"});
}
