// Cost of one logged line early and late in a long run on one channel: a line must cost
// the same whether the channel holds ten thousand lines or a hundred thousand.
#include <chrono>
#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/Logger.h"

namespace {

constexpr int lineCount = 100000;
constexpr int sample = 10000;

}  // namespace

int main() {
    ScratchFolder scratch("logging");
    double firstSeconds = 0, lastSeconds = 0;
    {
        Logger log("bench");
        auto sampleStart = std::chrono::steady_clock::now();
        for (int i = 0; i < lineCount; ++i) {
            if (i == lineCount - sample) sampleStart = std::chrono::steady_clock::now();
            log.writeString("distinct line number " + std::to_string(i) + " of the logging benchmark");
            if (i == sample - 1)
                firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sampleStart).count();
        }
        lastSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sampleStart).count();
    }
    const double first = firstSeconds * 1e6 / sample, last = lastSeconds * 1e6 / sample;
    const double ratio = last / first;
    std::printf("logging benchmark: %d distinct lines on one channel\n", lineCount);
    std::printf("first %d lines  %8.2f us/line\n", sample, first);
    std::printf("last %d lines   %8.2f us/line\n", sample, last);
    bench::printResult("cost of a late line", bench::number(last, 2, "us/line"),
                       "early line " + bench::number(first, 2, "us/line"), ratio, bench::atMost(ratio, 1.5));
    return 0;
}
