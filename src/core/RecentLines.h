#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The newest lines of a run, as many as fit a budget of bytes: a run may write lines for
// days, and what must keep every line is a file. Positions count every line of the run, so
// a position taken earlier stays valid while the oldest lines leave.
class RecentLines {
public:
    explicit RecentLines(size_t budget) : budget(budget) {}

    // The newest line always stays, whatever its size.
    void push(std::string line);
    // Replaces the newest line (there must be one).
    void replaceNewest(std::string line);

    // Lines of the run, those no longer kept included.
    size_t count() const { return first + lines.size(); }
    // Position of the oldest line kept.
    size_t firstKept() const { return first; }
    bool empty() const { return lines.empty(); }
    // The line at `position`; std::out_of_range for one no longer kept or not yet written.
    const std::string& at(size_t position) const { return lines.at(position - first); }
    const std::string& back() const { return lines.back(); }
    // The kept lines from `position` on (from the oldest kept when it has left).
    std::vector<std::string> since(size_t position) const;

    std::deque<std::string>::const_iterator begin() const { return lines.begin(); }
    std::deque<std::string>::const_iterator end() const { return lines.end(); }

    // What the kept lines hold, counted as the budget counts it.
    size_t bytes() const { return held; }

private:
    // Each line costs its text and about the bookkeeping of one string.
    static size_t cost(const std::string& line) { return line.size() + sizeof(std::string); }
    void trim();

    size_t budget;
    size_t held = 0;
    size_t first = 0;
    std::deque<std::string> lines;
};
