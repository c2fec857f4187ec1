#include "media/WavFile.h"

#include <AL/al.h>

#include <algorithm>
#include <cstring>

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `count` bytes at `offset`; false when the file ends before.
bool readAt(std::FILE* file, uint64_t offset, void* out, size_t count) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file) == count;
}

uint64_t evenSize(uint64_t size) { return size + (size & 1); }

}  // namespace

WavFile::WavFile() : format(AL_FORMAT_MONO16) {}

float WavFile::length() const {
    if (byteRate == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(dataBytes) / byteRate);
}

WavFile readWav(std::FILE* file, bool withSamples) {
    WavFile wav;
    const off_t startOffset = ftello(file);
    if (startOffset < 0 || fseeko(file, 0, SEEK_END) != 0) return wav;
    const off_t endOffset = ftello(file);
    if (endOffset < startOffset) return wav;
    const uint64_t start = static_cast<uint64_t>(startOffset);
    const uint64_t end = static_cast<uint64_t>(endOffset);

    uint8_t header[12];
    if (!readAt(file, start, header, sizeof header)) return wav;
    // The walk ends when exactly nothing is left, or at the end of the file: a RIFF size
    // that chunks overshoot (some writers leave it 0) does not end it.
    int64_t left = static_cast<int64_t>(evenSize(le32(header + 4))) - 4;
    uint64_t position = start + 12;
    bool pcm = false;  // the last format chunk read was PCM
    uint16_t blockAlign = 1;

    while (left != 0) {
        uint8_t chunk[8];
        if (!readAt(file, position, chunk, sizeof chunk)) break;
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = position + 8;

        // A chunk too short for its fields is skipped: they would be read from the next one.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t fmt[16];
            if (!readAt(file, body, fmt, sizeof fmt)) break;
            pcm = le16(fmt) == 1;
            if (pcm) {
                const uint16_t channels = le16(fmt + 2);
                const uint16_t bits = le16(fmt + 14);
                wav.frequency = static_cast<int32_t>(le32(fmt + 4));
                wav.byteRate = le32(fmt + 8);
                blockAlign = std::max<uint16_t>(le16(fmt + 12), 1);
                if (channels == 1)
                    wav.format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
                else
                    wav.format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
                // Such data would play as noise at the wrong speed.
                if (bits > 16)
                    wav.unsupported = std::to_string(bits) + "-bit samples are not supported";
                else if (channels == 0 || channels > 2)
                    wav.unsupported = std::to_string(channels) + " channels are not supported";
                else
                    wav.unsupported.clear();
            } else {
                wav.unsupported.clear();
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (pcm) {
                // A size beyond the file takes what the file holds.
                wav.dataBytes = std::min(size, end > body ? end - body : 0);
                if (withSamples) {
                    const uint64_t whole = wav.dataBytes / blockAlign * blockAlign;
                    wav.samples.resize(static_cast<size_t>(whole));
                    if (whole > 0 && !readAt(file, body, wav.samples.data(), wav.samples.size())) {
                        wav.samples.clear();
                    }
                }
            }
        } else if (std::memcmp(chunk, "smpl", 4) == 0 && size >= 60) {
            uint8_t sampler[60];
            if (!readAt(file, body, sampler, sizeof sampler)) break;
            wav.loop = le32(sampler + 28) != 0;
        }

        // The next chunk follows the whole body, wherever the reads above stopped.
        position = body + evenSize(size);
        left -= static_cast<int64_t>(evenSize(size)) + 8;
        if (position >= end) break;
    }
    return wav;
}

WavFile readWavFile(const std::string& osPath) {
    std::FILE* file = std::fopen(osPath.c_str(), "rb");
    if (!file) return WavFile();
    WavFile wav = readWav(file, true);
    std::fclose(file);
    return wav;
}
