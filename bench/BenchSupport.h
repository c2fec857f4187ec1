#pragma once
// What every benchmark shares: the result line that scripts/bench.sh gathers into its table
// (the format is described in bench/CMakeLists.txt), and a scratch folder to work in, so a
// run leaves nothing in the folder it was started from.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace bench {

// A figure with a fixed number of decimals and a unit: number(812.34, 1, "MiB/s") is "812.3 MiB/s".
inline std::string number(double value, int decimals, const char* unit = "") {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s%s", decimals, value, *unit ? " " : "", unit);
    return text;
}

struct Target {
    std::string text;
    bool met;
};

inline Target atMost(double ratio, double limit) { return {"at most " + number(limit, 2), ratio <= limit}; }
inline Target atLeast(double ratio, double limit) { return {"at least " + number(limit, 2), ratio >= limit}; }

// One row of the table. No field may hold ';' or a line break.
inline void printResult(const std::string& name, const std::string& figure, const std::string& reference,
                        double ratio, const Target& target) {
    std::printf("RESULT name=%s; figure=%s; reference=%s; ratio=%s; target=%s; met=%s\n", name.c_str(),
                figure.c_str(), reference.c_str(), number(ratio, 2).c_str(), target.text.c_str(),
                target.met ? "yes" : "no");
    std::fflush(stdout);
}

// A fresh folder under the system's temporary folder, made the working folder and removed
// with the object. The old working folder is not restored: a log line written late in the
// run must find no folder rather than land where the run was started.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("qzbench-" + name + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace bench
