#include "media/WavFile.h"

#include <AL/al.h>

#include <algorithm>
#include <bit>
#include <cmath>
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

constexpr uint16_t tagPcm = 1;
constexpr uint16_t tagFloat = 3;
constexpr uint16_t tagExtensible = 0xFFFE;

// An extensible chunk: the plain fields, cbSize, valid bits, channel mask, sub-format GUID.
constexpr size_t extensibleSize = 40;
// The sub-formats that stand for a plain format tag are that tag followed by these bytes.
constexpr uint8_t subFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// How the data chunk is taken under the last format chunk read.
enum class Samples { none, pcm, float32 };

// Appends `value` as `digits` lowercase hex figures. The texts below are built by appending
// into one string: GCC's -Wrestrict misreads the insert that `"{" + std::string(...)` makes.
void appendHex(std::string& text, uint32_t value, int digits) {
    static const char figures[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += figures[(value >> shift) & 0xF];
}

// A GUID as it is written, from its bytes in the file (the first three fields little-endian).
std::string guidText(const uint8_t* g) {
    std::string text;
    text.reserve(38);
    text += '{';
    appendHex(text, le32(g), 8);
    text += '-';
    appendHex(text, le16(g + 4), 4);
    text += '-';
    appendHex(text, le16(g + 6), 4);
    text += '-';
    for (int i = 8; i < 16; ++i) {
        appendHex(text, g[i], 2);
        if (i == 9) text += '-';
    }
    text += '}';
    return text;
}

std::string tagRefusal(uint16_t tag) {
    const char* name = nullptr;
    switch (tag) {
        case 0x0002: name = "ADPCM"; break;
        case 0x0006: name = "A-law"; break;
        case 0x0007: name = "mu-law"; break;
        case 0x0011: name = "IMA ADPCM"; break;
        case 0x0031: name = "GSM 6.10"; break;
        case 0x0050: name = "MPEG"; break;
        case 0x0055: name = "MPEG layer 3"; break;
        default: break;
    }
    std::string code = "0x";
    appendHex(code, tag, 4);
    if (name == nullptr) return "samples of format " + code + " are not supported";
    return std::string(name) + " samples (format " + code + ") are not supported";
}

// 32-bit float samples to 16-bit PCM, in place: full scale is 1, beyond it clips, and NaN
// is silence.
void floatToPcm16(std::vector<uint8_t>& bytes) {
    const size_t count = bytes.size() / 4;
    for (size_t i = 0; i < count; ++i) {
        const float value = std::bit_cast<float>(le32(&bytes[i * 4]));
        const float clipped = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
        const auto sample = static_cast<uint16_t>(static_cast<int16_t>(std::lrint(clipped * 32767.0f)));
        bytes[i * 2] = static_cast<uint8_t>(sample);
        bytes[i * 2 + 1] = static_cast<uint8_t>(sample >> 8);
    }
    bytes.resize(count * 2);
}

// What a format chunk says of the data chunks after it.
struct Format {
    Samples samples = Samples::none;  // none: the data is not taken
    std::string unsupported;          // set: why the data cannot be played
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint16_t blockAlign = 1;  // the data is taken in whole blocks of this many bytes
    uint16_t frameBytes = 1;  // bytes of one frame of the file's samples, every channel's
    uint32_t rate = 0;

    // Whether the samples go to the device in 8 bits (else 16: float is converted).
    bool eightBit() const { return samples == Samples::pcm && bits == 8; }
};

const char* channelName(uint16_t channels) { return channels == 1 ? "mono" : "stereo"; }

// Why a playable encoding still cannot be played as the chunk describes it, or empty: what
// OpenAL would refuse (a rate of 0; data cut into blocks that split a frame), checked here
// so that a load without a device refuses it too.
std::string layoutRefusal(const Format& format) {
    std::string text;
    // OpenAL takes the rate as a positive int.
    if (format.rate == 0 || format.rate > static_cast<uint32_t>(INT32_MAX)) {
        text = "a sample rate of ";
        text += std::to_string(format.rate);
        text += " Hz is not supported";
    } else if (format.samples == Samples::pcm && format.blockAlign == 0) {
        text = "a block align of 0 bytes is not supported";
    } else if (format.samples == Samples::pcm && format.blockAlign % format.frameBytes != 0) {
        // A block of several whole frames still gives the device whole frames.
        text = "a block align of ";
        text += std::to_string(format.blockAlign);
        text += format.blockAlign == 1 ? " byte leaves a partial frame of " : " bytes leaves a partial frame of ";
        text += format.eightBit() ? "8-bit " : "16-bit ";
        text += channelName(format.channels);
        text += " samples (";
        text += std::to_string(format.frameBytes);
        text += " bytes a frame)";
    }
    return text;
}

// The first 16 bytes of a format chunk, or its 40 when it is extensible.
Format readFormat(const uint8_t* fmt, bool extensible) {
    Format format;
    uint16_t tag = le16(fmt);
    format.channels = le16(fmt + 2);
    format.rate = le32(fmt + 4);
    format.bits = le16(fmt + 14);
    if (tag == tagExtensible) {
        // The sub-format says what the samples are; the plain tag only that it is there.
        if (!extensible || le16(fmt + 16) < extensibleSize - 18) {
            format.unsupported = "an extensible format chunk without its sub-format is not supported";
            return format;
        }
        if (std::memcmp(fmt + 26, subFormatTail, sizeof subFormatTail) != 0) {
            format.unsupported = "extensible samples of sub-format ";
            format.unsupported += guidText(fmt + 24);
            format.unsupported += " are not supported";
            return format;
        }
        tag = le16(fmt + 24);
    }
    if (tag == tagPcm) {
        // Such data would play as noise at the wrong speed.
        if (format.bits > 16) format.unsupported = std::to_string(format.bits) + "-bit samples are not supported";
        format.samples = Samples::pcm;
        format.blockAlign = le16(fmt + 12);
        // Any width but 8 bits plays as 16.
        format.frameBytes = static_cast<uint16_t>(format.channels * (format.bits == 8 ? 1 : 2));
    } else if (tag == tagFloat) {
        if (format.bits != 32)
            format.unsupported = std::to_string(format.bits) + "-bit float samples are not supported";
        format.samples = Samples::float32;
        // Converted sample by sample: a block is one float of each channel, whatever the chunk says.
        format.blockAlign = format.channels == 2 ? 8 : 4;
        format.frameBytes = format.blockAlign;
    } else {
        format.unsupported = tagRefusal(tag);
    }
    if (format.unsupported.empty() && (format.channels == 0 || format.channels > 2))
        format.unsupported = std::to_string(format.channels) + " channels are not supported";
    if (format.unsupported.empty()) format.unsupported = layoutRefusal(format);
    return format;
}

}  // namespace

WavFile::WavFile() : format(AL_FORMAT_MONO16) {}

float WavFile::length() const {
    if (frequency <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(frames) / frequency);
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
    Format inForce;                 // the last format chunk read with samples to take
    Samples taken = Samples::none;  // as the last format chunk read says
    // The AL format and rate of the data chunk taken: a format chunk after it describes
    // other data, not the samples already read.
    bool dataTaken = false;
    int32_t dataFormat = 0;
    int32_t dataFrequency = 0;

    while (left != 0) {
        uint8_t chunk[8];
        if (!readAt(file, position, chunk, sizeof chunk)) break;
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = position + 8;

        // A chunk too short for its fields is skipped: they would be read from the next one.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t fmt[extensibleSize];
            if (!readAt(file, body, fmt, 16)) break;
            const bool extensible = le16(fmt) == tagExtensible && size >= extensibleSize;
            if (extensible && !readAt(file, body + 16, fmt + 16, extensibleSize - 16)) break;
            const Format format = readFormat(fmt, extensible);
            wav.unsupported = format.unsupported;
            taken = format.unsupported.empty() ? format.samples : Samples::none;
            if (format.samples != Samples::none) {
                inForce = format;
                wav.frequency = static_cast<int32_t>(format.rate);
                // Float samples are kept as 16-bit ones.
                if (format.channels == 1)
                    wav.format = format.eightBit() ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
                else
                    wav.format = format.eightBit() ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (taken != Samples::none) {
                // A size beyond the file takes what the file holds.
                wav.dataBytes = std::min(size, end > body ? end - body : 0);
                // Whole blocks, each of whole frames (the format chunk was refused otherwise).
                const uint64_t whole = wav.dataBytes / inForce.blockAlign * inForce.blockAlign;
                wav.frames = whole / inForce.frameBytes;
                dataTaken = true;
                dataFormat = wav.format;
                dataFrequency = wav.frequency;
                wav.samples.clear();
                if (withSamples) {
                    wav.samples.resize(static_cast<size_t>(whole));
                    if (whole > 0 && !readAt(file, body, wav.samples.data(), wav.samples.size())) {
                        wav.samples.clear();
                        wav.frames = 0;
                    }
                    if (taken == Samples::float32) floatToPcm16(wav.samples);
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
    if (dataTaken) {
        wav.format = dataFormat;
        wav.frequency = dataFrequency;
    }
    return wav;
}
