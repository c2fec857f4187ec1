// Playing a 640x480 MJPEG clip of 500 frames through VideoSource frame by frame, against
// decoding and scaling the same clip with the FFmpeg libraries alone; and the cost of a
// random jump as a multiple of one sequential step.
#include "media/VideoSource.h"

#include "BenchSupport.h"
#include "ScratchFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int frameCount = 500;
constexpr int rounds = 3;
// 640 x 480 is drawn at the power-of-two size 1024 x 512.
constexpr int drawnWidth = 1024;
constexpr int drawnHeight = 512;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool makeClip(const std::string& path) {
    // The clip's length is a whole number of seconds: 500 / 25 = 20 s at 25 frames a second gives
    // the 500 frames. A frameCount that 25 does not divide, say 510, would still give 20 s and 500
    // frames, and both play functions would return -1 on the count.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=640x480:r=25:d=" +
                                std::to_string(frameCount / 25) + " -c:v mjpeg -q:v 3 '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// Seconds to play every frame in order through a fresh VideoSource; -1 on failure.
double playThroughSource(const std::string& path) {
    VideoSource source;
    source.powerOfTwo = true;
    // Opening stays outside the timed span here and in playThroughLibraries, so the two times
    // cover frames only.
    if (!source.sourceAvi(path.c_str()) || source.frameCount != frameCount) return -1;
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < frameCount; ++f)
        if (!source.grabFrame(f)) return -1;
    return secondsSince(start);
}

// Seconds to decode and scale every frame with the libraries alone; -1 on failure.
double playThroughLibraries(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), av_find_input_format("avi"), nullptr) < 0) return -1;
    const AVStream* stream = format->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    // One decoding thread, set before avcodec_open2 because the thread count is read there. MJPEG
    // frames then come out without delay, so the loop below needs no flush at the end.
    codec->thread_count = 1;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    const int stride = drawnWidth * 3;
    // 3072 x 512 = 1,572,864 bytes of packed BGR24, with 64 spare bytes behind the last row for a
    // scaler write that overshoots it.
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * drawnHeight + 64);
    uint8_t* destination[4] = {pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    int frames = 0;

    const Clock::time_point start = Clock::now();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream->index && avcodec_send_packet(codec, packet) >= 0) {
            while (avcodec_receive_frame(codec, frame) == 0) {
                // The context is built on the first frame and handed back as it is while size and
                // format stay the same, so its set-up falls once into the timed span.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), drawnWidth, drawnHeight,
                                              AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination, strides);
                ++frames;
            }
        }
        // Releases the packet's data before the next read reuses the packet, whether or not it was
        // decoded.
        av_packet_unref(packet);
    }
    const double seconds = secondsSince(start);

    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    // A dropped or surplus frame makes the time useless for comparison, so it counts as a failure.
    return frames == frameCount ? seconds : -1;
}

// Mean seconds of one random jump (a frame away from the one shown) through a VideoSource.
double randomJumps(const std::string& path, int jumps) {
    VideoSource source;
    source.powerOfTwo = true;
    if (!source.sourceAvi(path.c_str())) return -1;
    // A fixed seed repeats the same jumps in each run of the benchmark.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, frameCount - 1);
    int shown = 0;
    // Frame 0 is grabbed before the clock starts, so the first timed jump leaves a frame already
    // shown.
    source.grabFrame(shown);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < jumps; ++i) {
        int next = pick(random);
        // Staying put or going on by one is no jump, so such a pick moves half the clip away: from
        // frame 10, a pick of 10 or 11 becomes 260; from frame 400, 400 or 401 becomes 650 % 500 =
        // 150.
        if (next == shown || next == shown + 1) next = (shown + frameCount / 2) % frameCount;
        if (!source.grabFrame(next)) return -1;
        shown = next;
    }
    return secondsSince(start) / jumps;
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_QUIET);
    ScratchFolder folder("video");
    const std::string clip = (folder.path() / "clip.avi").string();
    if (!makeClip(clip)) {
        std::fprintf(stderr, "could not make the clip with ffmpeg\n");
        return 1;
    }

    double source = 1e9, libraries = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const double a = playThroughLibraries(clip);
        const double b = playThroughSource(clip);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        // The fastest round counts, being the one least disturbed by other work on the machine.
        libraries = std::min(libraries, a);
        source = std::min(source, b);
        std::printf("round %d: VideoSource %.3f s, libraries alone %.3f s\n", round + 1, b, a);
    }
    const double sourceFps = frameCount / source;
    const double librariesFps = frameCount / libraries;
    const double ratio = sourceFps / librariesFps;
    bench::printResult("sequential play, 640x480 MJPEG drawn at 1024x512",
                       bench::number(sourceFps, 1, "frames/s"),
                       "FFmpeg decode and scale alone " + bench::number(librariesFps, 1, "frames/s"), ratio,
                       bench::atLeast(ratio, 0.9));

    const double jump = randomJumps(clip, 100);
    if (jump < 0) return 1;
    // Taken from the fastest round: 2 s for 500 frames would be a 4 ms step, and a mean jump of 6
    // ms would then give 1.5 against the bound of 2.0.
    const double step = source / frameCount;
    const double jumpRatio = jump / step;
    std::printf("random jump %.3f ms, sequential step %.3f ms\n", jump * 1e3, step * 1e3);
    bench::printResult("random jump", bench::number(jump * 1e3, 3, "ms"),
                       "one sequential step " + bench::number(step * 1e3, 3, "ms"), jumpRatio,
                       bench::atMost(jumpRatio, 2.0));
    return 0;
}
