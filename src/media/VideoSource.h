#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/CVFWCapture.h"
#include "platform/AviStream.h"

// The frames of one video panel slot: an AVI file stepped by wall-clock time, or a capture
// camera grabbed at every update. The current frame is kept as a 24-bit BGR picture with
// rows bottom-up, each padded to a multiple of 4 bytes, ready for upload.
class VideoSource {
public:
    enum Kind : int32_t { Camera = 0, AviFile = 1, None = 2 };

    // Milliseconds of a monotonic clock; tests install a fake one (nullptr: the tick counter).
    using Clock = uint64_t (*)();
    static void setClock(Clock clock);

    VideoSource() = default;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    bool sourceAvi(const char* file);
    // Opens the capture camera; the index (0..3) only names it, driver 0 is always used.
    bool initDevice(int index);
    // (Re)creates the picture buffer at the drawn size.
    bool resize();
    // Steps and draws the current frame (AVI), or grabs a new picture (camera).
    bool update();
    // Draws frame f into the picture buffer. An AVI file that fails under it (cut short,
    // written over, a read error) stops the source with one line saying why, and lets go of
    // the file.
    bool grabFrame(int f);
    // The panel's autoplay: an AVI file moves on by the clock while set. Playing again after
    // the file failed opens it again, or says once more why it cannot.
    void setPlaying(bool on);
    // Lets go of the AVI file and its decoder while no slot shows the source, keeping the frame
    // it stands at and its clock: the next update opens the file again, or says once why it
    // cannot. A panel that showed one clip after another held every file for the run.
    void closeFile();
    // The AVI frame step of update: advances `frame` by the time passed and wraps it.
    void stepFrame();

    static int nextPowerOfTwo(int n);
    // A frame number as the int it becomes, clamped first (NaN gives 0).
    static int32_t frameIndexOf(double value);

    // The picture buffer: drawn size and bytes per row.
    int dibWidth() const { return dibWidthPixels; }
    int dibHeight() const { return dibHeightPixels; }
    int dibStride() const { return (3 * dibWidthPixels + 3) & ~3; }
    const uint8_t* dibBits() const { return dib.empty() ? nullptr : dib.data(); }
    // The AVI frame the picture holds, -1 for none.
    int shownFrame() const { return shown; }
    const platform::AviStream* aviStream() const { return stream.get(); }

    int32_t kind = None;
    CVFWCapture capture;
    uint64_t lastTick = 0;
    float msPerFrame = 0.0f;
    std::string name;
    float fps = -1.0f;  // -1: the file's own rate
    uint32_t texture = 0;
    bool playing = true;
    int32_t frameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t potWidth = 0;
    int32_t potHeight = 0;
    int32_t frame = 0;
    float requestedFrame = 0.0f;
    bool powerOfTwo = false;

private:
    bool refuseAvi(const std::string& message, const std::string& reason);
    // Opens the AVI file again at the frame the source stands at; false, stopped with one line
    // saying why, when it cannot be. The clock goes on from now unless it is kept.
    bool reopenFile(bool keepClock);
    // One line in the video log and the script messages; the source stops.
    void stopOnFailure(const std::string& message, const std::string& reason);
    bool grabCamera();

    platform::AviStreamPtr stream;
    std::vector<uint8_t> dib;
    int dibWidthPixels = 0;
    int dibHeightPixels = 0;
    int shown = -1;
    bool fileClosed = false;  // closeFile let go of a file that did not fail
};
