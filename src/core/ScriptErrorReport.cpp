/*
 * Uses each error's placed text as the key that decides whether it is written, counted as a repeat
 * or counted as unlisted. The map finds an entry by text while the vector keeps first-met order
 * for summary(). After finish(), report() writes straight to the sink.
 */
#include "core/ScriptErrorReport.h"

#include <cctype>
#include <utility>

namespace {

// Whether the text starts with "<source>:<line>:", the place Lua puts before its messages.
// A ": " before any such mark ends the search: "Panel Error: Bad arguments" has no place.
bool startsWithPlace(const std::string& text) {
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
        size_t end = colon + 1;
        if (end < text.size() && text[end] == ' ') return false;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // In "a.lua:8: bad" colon is 5 and end stops at 7, on the second colon, so the text has a
        // place.
        if (colon > 0 && end > colon + 1 && end < text.size() && text[end] == ':') return true;
    }
    return false;
}

}  // namespace

ScriptErrorReport::ScriptErrorReport(Sink sink) : sink(std::move(sink)) {}

std::string ScriptErrorReport::placed(const std::string& text, const std::string& place) {
    if (place.empty() || startsWithPlace(text)) return text;
    return place + ": " + text;
}

std::string ScriptErrorReport::report(const std::string& text, const std::string& place) {
    std::string error = placed(text, place);
    if (finished) {
        sink(prefix + error);
        return error;
    }
    const auto found = indexOf.find(error);
    if (found != indexOf.end()) {
        ++entries[found->second].repeats;
        return error;
    }
    // Checked after the lookup, so a text already remembered still counts its repeats when the
    // list is full.
    if (entries.size() >= maxLines || heldBytes + error.size() > maxBytes) {
        ++unlisted;
        return error;
    }
    sink(prefix + error);
    heldBytes += error.size();
    const auto added = indexOf.emplace(error, entries.size()).first;
    // The map's keys stay at their addresses when it rehashes, so this pointer holds as long as
    // the element is not erased.
    entries.push_back(Entry{&added->first, 0});
    return error;
}

std::vector<std::string> ScriptErrorReport::summary() const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries)
        if (entry.repeats > 0)
            lines.push_back(prefix + *entry.error + " (repeated " + std::to_string(entry.repeats) +
                            (entry.repeats == 1 ? " more time)" : " more times)"));
    if (unlisted > 0) lines.push_back(prefix + std::to_string(unlisted) + " more errors not shown");
    return lines;
}

void ScriptErrorReport::finish() {
    if (finished) return;
    for (const std::string& line : summary()) sink(line);
    finished = true;
}
