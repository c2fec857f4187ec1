#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Logger.h"

// Where a test starts reading a log channel: its current line count.
inline std::size_t logMark(LogChannel channel) { return Logs::channel(channel).getLines().count(); }

// The lines a channel got since `mark`, without their "[date time]: " prefix.
inline std::vector<std::string> logLinesSince(LogChannel channel, std::size_t mark) {
    std::vector<std::string> out = Logs::channel(channel).getLines().since(mark);
    for (std::string& line : out) {
        const std::size_t at = line.find("]: ");
        if (at != std::string::npos) line.erase(0, at + 3);
    }
    return out;
}
