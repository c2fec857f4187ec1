/*
 * Lines enter or change at the back, the byte total follows, and trim() then drops lines from the
 * front until it fits.
 */
#include "core/RecentLines.h"

#include <utility>

void RecentLines::push(std::string line) {
    held += cost(line);
    lines.push_back(std::move(line));
    trim();
}

void RecentLines::replaceNewest(std::string line) {
    held -= cost(lines.back());
    held += cost(line);
    lines.back() = std::move(line);
    trim();
}

std::vector<std::string> RecentLines::since(size_t position) const {
    // With first at 10, position 12 gives index 2 and position 4 gives index 0.
    const size_t from = position > first ? position - first : 0;
    if (from >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
}

void RecentLines::trim() {
    while (held > budget && lines.size() > 1) {
        held -= cost(lines.front());
        lines.pop_front();
        ++first;
    }
}
