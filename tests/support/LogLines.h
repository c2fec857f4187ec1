#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Logger.h"

// Where a test starts reading a log channel: its current line count.
inline std::size_t logMark(LogChannel channel) { return Logs::channel(channel).getLines().size(); }

// The lines a channel got since `mark`, without their "[date time]: " prefix.
inline std::vector<std::string> logLinesSince(LogChannel channel, std::size_t mark) {
    const std::vector<std::string>& lines = Logs::channel(channel).getLines();
    std::vector<std::string> out;
    for (std::size_t i = mark; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find("]: ");
        out.push_back(at == std::string::npos ? lines[i] : lines[i].substr(at + 3));
    }
    return out;
}
