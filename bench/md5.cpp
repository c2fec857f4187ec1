// Throughput of the MD5 digest against the system's md5sum on one 256 MiB file.
#include "core/MD5.h"

#include "BenchSupport.h"
#include "ScratchFolder.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The size is a whole number of chunks, 256 MiB / 4 MiB = 64, so the write loop ends exactly on
// it. With a size that is no multiple, the last chunk would run past it and the rates, which
// divide by this constant, would be wrong.
constexpr size_t fileSize = size_t(256) << 20;
constexpr size_t chunkSize = size_t(4) << 20;
constexpr int rounds = 3;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeTestFile(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<uint64_t> chunk(chunkSize / sizeof(uint64_t));
    // The seed must not be zero: shifts and xors of zero give zero again, and the file would hold
    // nothing else. Being fixed, it gives the same bytes on each run.
    uint64_t x = 0x9e3779b97f4a7c15ULL;
    bool ok = true;
    for (size_t written = 0; ok && written < fileSize; written += chunkSize) {
        for (uint64_t& word : chunk) {  // xorshift64: incompressible, cheap to make
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        ok = std::fwrite(chunk.data(), 1, chunkSize, file) == chunkSize;
    }
    // fclose comes first in the condition so that the file is closed after a failed write too; its
    // own result counts because buffered bytes may only reach the file here.
    return std::fclose(file) == 0 && ok;
}

std::string hashWithClass(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "";
    std::vector<unsigned char> chunk(chunkSize);
    MD5 md5;
    size_t got;
    // fread returns 0 at the end of the file and on a read error alike; a digest of fewer bytes
    // then shows up in main, where it differs from the tool's.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        md5.update(chunk.data(), static_cast<uint32_t>(got));
    std::fclose(file);
    md5.finalize();
    return md5.hex_digest();
}

// The time main takes around this call includes starting the shell and md5sum, not the hashing
// alone.
std::string hashWithTool(const fs::path& path) {
    // The path is our own temporary one; quote it anyway.
    std::string command = "md5sum '" + path.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[256] = {};
    std::string digest;
    // md5sum prints the digest first, as 32 hex digits, and the file name after it; only the
    // digits are kept.
    if (std::fgets(line, sizeof line, pipe)) digest.assign(line, 32);
    if (pclose(pipe) != 0) return "";
    return digest;
}

}  // namespace

int main() {
    const ScratchFolder folder("md5");
    const fs::path path = folder.path() / "data.bin";
    if (!writeTestFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }

    // Best of several rounds, alternating, so both read the file from the page cache.
    double classBest = 1e30, toolBest = 1e30;
    std::string classDigest, toolDigest;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        classDigest = hashWithClass(path);
        classBest = std::min(classBest, secondsSince(start));

        start = std::chrono::steady_clock::now();
        toolDigest = hashWithTool(path);
        toolBest = std::min(toolBest, secondsSince(start));
    }

    const double mib = double(fileSize) / double(1 << 20);
    std::printf("file         %.0f MiB\n", mib);
    std::printf("MD5 class    %s  %8.1f MiB/s\n", classDigest.c_str(), mib / classBest);
    std::printf("md5sum       %s  %8.1f MiB/s\n", toolDigest.c_str(), mib / toolBest);

    // The length is tested as well because both helpers return an empty string on failure, and two
    // empty strings would compare equal.
    if (classDigest.size() != 32 || classDigest != toolDigest) {
        std::fprintf(stderr, "digests differ\n");
        return 1;
    }
    // Both sides hash the same bytes, so the ratio of throughputs is the inverse ratio of times:
    // 0.40 s for the tool and 0.50 s for the class give 0.8, the bound passed below.
    const double ratio = toolBest / classBest;
    bench::printResult("MD5 throughput", bench::number(mib / classBest, 1, "MiB/s"),
                       "md5sum " + bench::number(mib / toolBest, 1, "MiB/s"), ratio, bench::atLeast(ratio, 0.8));
    return 0;
}
