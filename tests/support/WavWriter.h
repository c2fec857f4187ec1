#pragma once

#include <cmath>
#include <cstdint>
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

    // A sine tone of 16-bit samples (8-bit when bits is 8), the same on every channel.
    static std::vector<uint8_t> tone(uint16_t channels, uint32_t rate, uint16_t bits, double seconds,
                                     double frequency = 440.0) {
        std::vector<uint8_t> out;
        const auto frames = static_cast<size_t>(std::llround(seconds * rate));
        for (size_t i = 0; i < frames; ++i) {
            const double v = 0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
            for (uint16_t c = 0; c < channels; ++c) {
                if (bits == 8) {
                    out.push_back(static_cast<uint8_t>(128 + std::lround(v * 127)));
                } else {
                    put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
                }
            }
        }
        return out;
    }

    // A complete PCM file of a tone.
    static bool writeTone(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits,
                          double seconds) {
        return WavWriter().fmt(channels, rate, bits).data(tone(channels, rate, bits, seconds)).write(path);
    }

private:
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
