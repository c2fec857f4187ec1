#pragma once
// The result line that scripts/bench.sh gathers into its table; the format is described
// in bench/CMakeLists.txt.

#include <cstdio>
#include <string>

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

// A row whose figures could not be compared (a peer missing, a run failed, pictures that
// differ): met=void with the reason. No field may hold ';' or a line break.
inline void printVoid(const std::string& name, const std::string& figure, const std::string& reference,
                      const std::string& target, const std::string& reason) {
    std::printf("RESULT name=%s; figure=%s; reference=%s; ratio=-; target=%s; met=void (%s)\n", name.c_str(),
                figure.c_str(), reference.c_str(), target.c_str(), reason.c_str());
    std::fflush(stdout);
}

}  // namespace bench
