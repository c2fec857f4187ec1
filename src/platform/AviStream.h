#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The first video stream of an AVI file, decoded on demand.
struct AviStream;

struct AviStreamDeleter {
    void operator()(AviStream* stream) const;
};
using AviStreamPtr = std::unique_ptr<AviStream, AviStreamDeleter>;

enum class AviOpenError { None, Stream, Decoder };

struct AviStreamInfo {
    int width = 0;
    int height = 0;
    int frameCount = 0;
    // Milliseconds from the start to the time of sample `frameCount`, that is the length.
    int64_t lengthMs = 0;
};

struct AviDecodeCounts {
    int64_t decodedFrames = 0;  // frames the decoder produced, shown or skipped
    int64_t seeks = 0;
};

// Opens the file as AVI only (no other container is probed, no other file is reached).
// Failures: Stream when the file does not open (the system's cause), is not a readable AVI
// with a video stream or the video libraries do not load, Decoder when that stream has no
// decoder that opens; `reason` then says why. Libraries that failed to load are tried again
// at each open.
AviStreamPtr openAviStream(const std::string& path, AviOpenError& error, std::string& reason);

AviStreamInfo aviStreamInfo(const AviStream& stream);
// Why the file failed under the stream since its open (cut short, written over, a read error);
// empty while it holds. A failed file fails every later read.
std::string aviStreamFailure(const AviStream& stream);
AviDecodeCounts aviDecodeCounts(const AviStream& stream);

// Frame `index` converted to BGR and stretched to width x height, rows bottom-up and
// `stride` bytes apart. The next frame decodes one frame; any other seeks to the keyframe
// at or before it and decodes forward (from the current position when that is nearer).
// False when the frame cannot be decoded: the picture then keeps what it held.
bool readAviFrame(AviStream& stream, int index, uint8_t* pixels, int width, int height, int stride);

}  // namespace platform
