#include "platform/AviStream.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

#include "platform/FileAtOpen.h"
#include "platform/FileSystem.h"
#include "platform/LibraryFile.h"

namespace platform {

namespace {

// The video libraries are opened when the first AVI opens, not at start-up: with what they
// link in turn they are most of the player's shared libraries, and a run without video
// needs none of them. The sonames are those of the libraries the build found; each must be
// the major version of the headers compiled against.
#define QZ_AV_LIBRARIES(LIBRARY)                                                           \
    LIBRARY(avutil, QZ_AVUTIL_SONAME, avutil_version, LIBAVUTIL_VERSION_MAJOR)             \
    LIBRARY(swscale, QZ_SWSCALE_SONAME, swscale_version, LIBSWSCALE_VERSION_MAJOR)         \
    LIBRARY(avcodec, QZ_AVCODEC_SONAME, avcodec_version, LIBAVCODEC_VERSION_MAJOR)         \
    LIBRARY(avformat, QZ_AVFORMAT_SONAME, avformat_version, LIBAVFORMAT_VERSION_MAJOR)

#define QZ_AV_FUNCTIONS(FUNCTION)                  \
    FUNCTION(avutil, av_dict_free)                 \
    FUNCTION(avutil, av_dict_set)                  \
    FUNCTION(avutil, av_frame_alloc)               \
    FUNCTION(avutil, av_frame_free)                \
    FUNCTION(avutil, av_freep)                     \
    FUNCTION(avutil, av_log_set_level)             \
    FUNCTION(avutil, av_malloc)                    \
    FUNCTION(avutil, av_rescale_rnd)               \
    FUNCTION(swscale, sws_freeContext)             \
    FUNCTION(swscale, sws_getCachedContext)        \
    FUNCTION(swscale, sws_scale)                   \
    FUNCTION(avcodec, av_packet_alloc)             \
    FUNCTION(avcodec, av_packet_free)              \
    FUNCTION(avcodec, av_packet_unref)             \
    FUNCTION(avcodec, avcodec_alloc_context3)      \
    FUNCTION(avcodec, avcodec_find_decoder)        \
    FUNCTION(avcodec, avcodec_flush_buffers)       \
    FUNCTION(avcodec, avcodec_free_context)        \
    FUNCTION(avcodec, avcodec_open2)               \
    FUNCTION(avcodec, avcodec_parameters_to_context) \
    FUNCTION(avcodec, avcodec_receive_frame)       \
    FUNCTION(avcodec, avcodec_send_packet)         \
    FUNCTION(avformat, av_find_input_format)       \
    FUNCTION(avformat, av_index_search_timestamp)  \
    FUNCTION(avformat, av_read_frame)              \
    FUNCTION(avformat, av_seek_frame)              \
    FUNCTION(avformat, avformat_alloc_context)     \
    FUNCTION(avformat, avformat_close_input)       \
    FUNCTION(avformat, avformat_index_get_entry)   \
    FUNCTION(avformat, avformat_open_input)        \
    FUNCTION(avformat, avio_alloc_context)         \
    FUNCTION(avformat, avio_context_free)

struct VideoLibraries {
#define QZ_AV_HANDLE(library, soname, version, major) void* library = nullptr;
    QZ_AV_LIBRARIES(QZ_AV_HANDLE)
#undef QZ_AV_HANDLE
#define QZ_AV_POINTER(library, name) decltype(&::name) name = nullptr;
    QZ_AV_FUNCTIONS(QZ_AV_POINTER)
#undef QZ_AV_POINTER
    // Empty once every library opened and every function was found; else what failed first.
    std::string failure = "not opened";

    VideoLibraries() {
        // A library of another major version than the headers lays its structures out otherwise.
#define QZ_AV_OPEN(library, soname, version, major)                                              \
    if (!(library = openLibrary(soname))) return;                                                \
    if (const auto found = reinterpret_cast<decltype(&::version)>(dlsym(library, #version));    \
        !found || AV_VERSION_MAJOR(found()) != major) {                                          \
        fail(soname " is not of version " AV_STRINGIFY(major));                                  \
        return;                                                                                  \
    }
        QZ_AV_LIBRARIES(QZ_AV_OPEN)
#undef QZ_AV_OPEN
#define QZ_AV_FIND(library, name) \
    if (!(name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)))) { \
        fail(dlerror());                                                         \
        return;                                                                  \
    }
        QZ_AV_FUNCTIONS(QZ_AV_FIND)
#undef QZ_AV_FIND
        failure.clear();
    }
    void fail(const char* what) { failure = what ? what : "unknown"; }

    // Libraries that failed to load together are let go; loaded ones serve to the end.
    ~VideoLibraries() {
        if (failure.empty()) return;
#define QZ_AV_CLOSE(library, soname, version, major) \
    if (library) dlclose(library);
        QZ_AV_LIBRARIES(QZ_AV_CLOSE)
#undef QZ_AV_CLOSE
    }

    // The file the loader would take is checked before it is opened: a copy cut short
    // faults in the loader, and a named pipe under the name blocks the open for ever.
    void* openLibrary(const char* soname) {
        const LibraryLookup found = findLibrary(soname);
        if (!found.error.empty()) {
            failure = found.error;
            return nullptr;
        }
        // Found nowhere the search looks: the loader's own search says why, or finds it.
        void* library = dlopen(found.path.empty() ? soname : found.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) fail(dlerror());
        return library;
    }
};

// Opened at the first video and, once they load, kept to the end of the run. A load that
// failed (a library missing or broken, no descriptor left) is tried again at the next video:
// kept, it failed every video of the run whatever became of its cause.
const VideoLibraries& videoLibraries() {
    static std::unique_ptr<VideoLibraries> libraries;
    if (!libraries || !libraries->failure.empty()) {
        libraries.reset();
        libraries = std::make_unique<VideoLibraries>();
    }
    return *libraries;
}

}  // namespace

struct AviStream {
    explicit AviStream(const VideoLibraries& av) : av(av) {}
    const VideoLibraries& av;
    // The demuxer reads the file through us, as it was at the open: a file cut or written
    // over while it plays fails its reads with the cause, where the demuxer met a short file
    // or other data and the panel froze without a word.
    FileAtOpen file;
    std::uint64_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVStream* video = nullptr;
    // The scaler's output: swscale may write past a row's end in its vector paths, so it
    // writes into this padded buffer and the rows are copied out.
    std::vector<uint8_t> scaled;
    int64_t startPts = 0;
    AviStreamInfo info;
    AviDecodeCounts counts;
    // Index of the frame the decoder gives next; -1 when unknown (after a seek).
    int64_t nextIndex = 0;
    bool drained = false;  // the file is read to its end and the decoder flushed

    ~AviStream() {
        av.sws_freeContext(scaler);
        av.av_frame_free(&frame);
        av.av_packet_free(&packet);
        av.avcodec_free_context(&codec);
        av.avformat_close_input(&format);
        if (io) {
            av.av_freep(&io->buffer);
            av.avio_context_free(&io);
        }
    }
};

void AviStreamDeleter::operator()(AviStream* stream) const { delete stream; }

namespace {

constexpr int ioBufferSize = 32768;

int readFile(void* opaque, uint8_t* out, int size) {
    AviStream& stream = *static_cast<AviStream*>(opaque);
    if (size <= 0) return 0;
    const std::int64_t got = stream.file.read(stream.position, out, static_cast<size_t>(size));
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    stream.position += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    AviStream& stream = *static_cast<AviStream*>(opaque);
    const auto size = static_cast<int64_t>(stream.file.size());
    if (whence & AVSEEK_SIZE) return size;
    if (!stream.file.unchanged()) return AVERROR(EIO);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: base = static_cast<int64_t>(stream.position); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
    stream.position = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

// A decoded frame (in stream.frame) with its index, or the index of a packet that failed.
enum class Step { Frame, BadFrame, End };

struct StepResult {
    Step step;
    int64_t index;
};

int64_t indexOf(const AviStream& stream, int64_t timestamp) {
    if (timestamp == AV_NOPTS_VALUE) return stream.nextIndex;
    return timestamp - stream.startPts;
}

StepResult decodeNext(AviStream& stream) {
    for (;;) {
        int result = stream.av.avcodec_receive_frame(stream.codec, stream.frame);
        if (result == 0) {
            const int64_t index = indexOf(stream, stream.frame->best_effort_timestamp);
            ++stream.counts.decodedFrames;
            if (index >= 0) stream.nextIndex = index + 1;
            return {Step::Frame, index};
        }
        if (result != AVERROR(EAGAIN)) {
            stream.drained = true;
            return {Step::End, -1};
        }
        if (stream.drained) return {Step::End, -1};

        if (stream.av.av_read_frame(stream.format, stream.packet) < 0) {
            stream.drained = true;
            stream.av.avcodec_send_packet(stream.codec, nullptr);
            continue;
        }
        if (stream.packet->stream_index != stream.video->index) {
            stream.av.av_packet_unref(stream.packet);
            continue;
        }
        const int64_t packetIndex = indexOf(stream, stream.packet->pts != AV_NOPTS_VALUE ? stream.packet->pts
                                                                                         : stream.packet->dts);
        result = stream.av.avcodec_send_packet(stream.codec, stream.packet);
        stream.av.av_packet_unref(stream.packet);
        if (result < 0 && result != AVERROR(EAGAIN)) {
            if (packetIndex >= 0) stream.nextIndex = packetIndex + 1;
            return {Step::BadFrame, packetIndex};
        }
    }
}

void seekTo(AviStream& stream, int64_t index) {
    ++stream.counts.seeks;
    if (stream.av.av_seek_frame(stream.format, stream.video->index, stream.startPts + index, AVSEEK_FLAG_BACKWARD) < 0)
        stream.av.av_seek_frame(stream.format, stream.video->index, stream.startPts, AVSEEK_FLAG_BACKWARD);
    stream.av.avcodec_flush_buffers(stream.codec);
    stream.drained = false;
    stream.nextIndex = -1;
}

// Decoding forward from the current position reaches `index` without a seek when no
// keyframe lies between them.
bool reachableForward(const AviStream& stream, int64_t index) {
    if (stream.nextIndex < 0 || index < stream.nextIndex || stream.drained) return false;
    const int entry = stream.av.av_index_search_timestamp(stream.video, stream.startPts + index, AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return true;
    const AVIndexEntry* key = stream.av.avformat_index_get_entry(stream.video, entry);
    return !key || key->timestamp - stream.startPts <= stream.nextIndex;
}

bool convert(AviStream& stream, uint8_t* pixels, int width, int height, int stride) {
    const AVFrame& frame = *stream.frame;
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0) return false;
    stream.scaler = stream.av.sws_getCachedContext(stream.scaler, frame.width, frame.height,
                                         static_cast<AVPixelFormat>(frame.format), width, height,
                                         AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!stream.scaler) return false;
    const int scaledStride = (3 * width + 63) & ~63;
    stream.scaled.resize(static_cast<size_t>(scaledStride) * (height + 1) + 64);
    uint8_t* destination[4] = {stream.scaled.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {scaledStride, 0, 0, 0};
    if (stream.av.sws_scale(stream.scaler, frame.data, frame.linesize, 0, frame.height, destination, destinationStride) <= 0)
        return false;
    // Rows bottom-up, as the upload expects.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<ptrdiff_t>(height - 1 - y) * stride,
                    stream.scaled.data() + static_cast<size_t>(y) * scaledStride, static_cast<size_t>(3) * width);
    return true;
}

}  // namespace

AviStreamPtr openAviStream(const std::string& path, AviOpenError& error, std::string& reason) {
    error = AviOpenError::Stream;
    const VideoLibraries& av = videoLibraries();
    if (!av.failure.empty()) {
        reason = "the video libraries do not load: " + av.failure;
        return nullptr;
    }
    av.av_log_set_level(AV_LOG_QUIET);
    AviStreamPtr stream(new AviStream(av));
    if (!stream->file.open(resolveForReading(path))) {
        reason = stream->file.cause();
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(ioBufferSize));
    if (buffer) stream->io = av.avio_alloc_context(buffer, ioBufferSize, 0, stream.get(), readFile, nullptr, seekFile);
    if (!stream->io) av.av_freep(&buffer);
    if (stream->io) stream->format = av.avformat_alloc_context();
    if (!stream->format) {
        reason = "out of memory";
        return nullptr;
    }
    stream->format->pb = stream->io;

    // The AVI demuxer alone over our reader, with no protocol but the file's: a crafted file
    // cannot make the reader probe another container or open another file or address.
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = av.avformat_open_input(&stream->format, path.c_str(), av.av_find_input_format("avi"), &options);
    av.av_dict_free(&options);
    if (opened < 0) {
        reason = stream->file.failed() ? stream->file.cause() : "not a readable AVI file";
        return nullptr;
    }
    for (unsigned i = 0; i < stream->format->nb_streams && !stream->video; ++i)
        if (stream->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream->video = stream->format->streams[i];
    if (!stream->video) {
        reason = "no video stream";
        return nullptr;
    }

    const AVStream& video = *stream->video;
    const AVCodecParameters& parameters = *video.codecpar;
    if (parameters.width <= 0 || parameters.height <= 0) {
        reason = "no frame size";
        return nullptr;
    }
    stream->startPts = video.start_time != AV_NOPTS_VALUE ? video.start_time : 0;
    int64_t frames = video.nb_frames > 0 ? video.nb_frames : video.duration;
    if (frames < 0) frames = 0;
    if (frames > INT_MAX) frames = INT_MAX;
    stream->info.width = parameters.width;
    stream->info.height = parameters.height;
    stream->info.frameCount = static_cast<int>(frames);
    if (video.time_base.num > 0 && video.time_base.den > 0)
        stream->info.lengthMs = av.av_rescale_rnd(frames, 1000LL * video.time_base.num, video.time_base.den, AV_ROUND_DOWN);

    error = AviOpenError::Decoder;
    const AVCodec* decoder = av.avcodec_find_decoder(parameters.codec_id);
    if (!decoder) {
        reason = "no decoder for the video stream";
        return nullptr;
    }
    stream->codec = av.avcodec_alloc_context3(decoder);
    stream->packet = av.av_packet_alloc();
    stream->frame = av.av_frame_alloc();
    if (!stream->codec || !stream->packet || !stream->frame ||
        av.avcodec_parameters_to_context(stream->codec, &parameters) < 0) {
        reason = "out of memory";
        return nullptr;
    }
    // Frames larger than a texture can hold are refused by the decoder, not allocated.
    stream->codec->max_pixels = 1024 * 1024;
    stream->codec->thread_count = 1;
    if (av.avcodec_open2(stream->codec, decoder, nullptr) < 0) {
        reason = "the decoder does not open";
        return nullptr;
    }
    error = AviOpenError::None;
    return stream;
}

AviStreamInfo aviStreamInfo(const AviStream& stream) { return stream.info; }

std::string aviStreamFailure(const AviStream& stream) { return stream.file.failed() ? stream.file.cause() : std::string(); }

AviDecodeCounts aviDecodeCounts(const AviStream& stream) { return stream.counts; }

bool readAviFrame(AviStream& stream, int index, uint8_t* pixels, int width, int height, int stride) {
    if (index < 0 || index >= stream.info.frameCount || width <= 0 || height <= 0 || stride < 3 * width)
        return false;
    if (!reachableForward(stream, index)) seekTo(stream, index);
    for (;;) {
        const StepResult result = decodeNext(stream);
        if (result.step == Step::End || result.index > index) return false;
        if (result.index < index) continue;
        return result.step == Step::Frame && convert(stream, pixels, width, height, stride);
    }
}

}  // namespace platform
