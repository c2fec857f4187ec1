#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Builds RIFF WAVE files chunk by chunk, malformed ones included.
class WavWriter {
public:
    // A PCM format chunk; byteRate and blockAlign follow from the others unless given.
    WavWriter& fmt(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t formatTag = 1,
                   int64_t byteRate = -1, int32_t blockAlign = -1) {
        const uint32_t align = blockAlign >= 0 ? static_cast<uint32_t>(blockAlign) : channels * bits / 8;
        std::vector<uint8_t> body;
        put16(body, formatTag);
        put16(body, channels);
        put32(body, rate);
        put32(body, byteRate >= 0 ? static_cast<uint32_t>(byteRate) : rate * align);
        put16(body, static_cast<uint16_t>(align));
        put16(body, bits);
        return chunk("fmt ", body);
    }
    // An extensible format chunk (tag 0xFFFE) of the given sub-format; `cbSize` is the count of
    // bytes after the plain fields that it declares, `declaredSize` the chunk's size field.
    WavWriter& extensibleFmt(uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::array<uint8_t, 16>& subFormat, uint16_t cbSize = 22,
                             int64_t declaredSize = -1) {
        const uint32_t align = channels * bits / 8;
        std::vector<uint8_t> body;
        put16(body, 0xFFFE);
        put16(body, channels);
        put32(body, rate);
        put32(body, rate * align);
        put16(body, static_cast<uint16_t>(align));
        put16(body, bits);
        put16(body, cbSize);
        put16(body, bits);                   // valid bits
        put32(body, channels == 1 ? 4 : 3);  // front centre, or front left and right
        body.insert(body.end(), subFormat.begin(), subFormat.end());
        return chunk("fmt ", body, declaredSize);
    }
    // The sub-format GUID that stands for a plain format tag (1 PCM, 3 float).
    static std::array<uint8_t, 16> subFormat(uint16_t tag) {
        return {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), 0, 0, 0, 0, 0x10, 0,
                0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    }
    WavWriter& data(const std::vector<uint8_t>& samples) { return chunk("data", samples); }
    // A sampler chunk whose loop count is `loops`.
    WavWriter& smpl(uint32_t loops) {
        std::vector<uint8_t> body(60, 0);
        body[28] = static_cast<uint8_t>(loops);
        return chunk("smpl", body);
    }
    // Any chunk; `declaredSize` overrides the size field (the body stays as given).
    WavWriter& chunk(const char* id, const std::vector<uint8_t>& body, int64_t declaredSize = -1) {
        bytes.insert(bytes.end(), id, id + 4);
        put32(bytes, declaredSize >= 0 ? static_cast<uint32_t>(declaredSize) : static_cast<uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (declaredSize < 0 && body.size() % 2 == 1) bytes.push_back(0);
        return *this;
    }
    // The RIFF size field; by default the true size.
    WavWriter& riffSize(uint32_t size) {
        riffOverride = static_cast<int64_t>(size);
        return *this;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
        put32(file, riffOverride >= 0 ? static_cast<uint32_t>(riffOverride) : static_cast<uint32_t>(bytes.size() + 4));
        file.insert(file.end(), {'W', 'A', 'V', 'E'});
        file.insert(file.end(), bytes.begin(), bytes.end());
        return file;
    }
    bool write(const std::string& path) const { return writeBytes(path, build()); }

    static bool writeBytes(const std::string& path, const std::vector<uint8_t>& content) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), file) == content.size();
        return std::fclose(file) == 0 && ok;
    }

    // A sine tone, the same on every channel: unsigned 8-bit samples when bits is 8, signed
    // 24- or 32-bit ones when it says so, 32-bit floats when `floating`, else signed 16-bit.
    static std::vector<uint8_t> tone(uint16_t channels, uint32_t rate, uint16_t bits, double seconds,
                                     double frequency = 440.0, bool floating = false) {
        std::vector<uint8_t> out;
        const auto frames = static_cast<size_t>(std::llround(seconds * rate));
        for (size_t i = 0; i < frames; ++i) {
            const double v = 0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
            for (uint16_t c = 0; c < channels; ++c) {
                if (floating) {
                    putFloat(out, static_cast<float>(v));
                } else if (bits == 8) {
                    out.push_back(static_cast<uint8_t>(128 + std::lround(v * 127)));
                } else if (bits == 24 || bits == 32) {
                    const auto n = static_cast<uint32_t>(static_cast<int32_t>(std::llround(v * (std::ldexp(1.0, bits - 1) - 1))));
                    for (int b = 0; b < bits / 8; ++b) out.push_back(static_cast<uint8_t>(n >> (8 * b)));
                } else {
                    put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
                }
            }
        }
        return out;
    }

    // 32-bit float samples, as a float WAV holds them.
    static std::vector<uint8_t> floats(const std::vector<float>& values) {
        std::vector<uint8_t> out;
        for (float v : values) putFloat(out, v);
        return out;
    }

    // A complete PCM file of a tone.
    static bool writeTone(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits,
                          double seconds) {
        return WavWriter().fmt(channels, rate, bits).data(tone(channels, rate, bits, seconds)).write(path);
    }

private:
    static void putFloat(std::vector<uint8_t>& out, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put32(out, bits);
    }
    static void put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    std::vector<uint8_t> bytes;
    int64_t riffOverride = -1;
};

// An Ogg Vorbis file of a tone, encoded by the system's encoder from raw samples made here.
inline bool writeOggTone(const std::string& path, uint16_t channels, uint32_t rate, double seconds) {
    const std::string raw = path + ".raw";
    if (!WavWriter::writeBytes(raw, WavWriter::tone(channels, rate, 16, seconds))) return false;
    const std::string command = "oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " +
                                std::to_string(rate) + " -o '" + path + "' '" + raw + "'";
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(raw.c_str());
    return ok;
}
