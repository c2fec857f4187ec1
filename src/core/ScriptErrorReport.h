#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// Script errors as the terminal shows them. Each distinct error (the text with its place)
// is written once; its repeats are only counted, and finish() writes the counts at the end of
// the run, so an error met every frame takes two lines, not one per frame.
class ScriptErrorReport {
public:
    using Sink = std::function<void(const std::string& line)>;  // one line, no newline

    explicit ScriptErrorReport(Sink sink);

    // "<place>: <text>"; the text alone when there is no place or when the text already
    // starts with a place of its own ("file.lua:8: ...", as Lua words its errors).
    static std::string placed(const std::string& text, const std::string& place);

    // Writes "script error: " and the placed text the first time that text is met and
    // counts every later time. Returns the placed text.
    std::string report(const std::string& text, const std::string& place);

    // "script error: <placed text> (repeated N more times)" for each text met more than
    // once, in the order they were first met, and a count of those beyond the limit.
    std::vector<std::string> summary() const;

    // Writes the summary, once; reports after it are written but no longer counted.
    void finish();

    // Distinct texts remembered, and the bytes they may hold; a run that makes more (texts
    // with ever new names) writes the later ones not at all and only counts them, so memory
    // and terminal stay bounded. The callers cut each text (cutText) to far less.
    static constexpr size_t maxLines = 1000;
    static constexpr size_t maxBytes = 1024 * 1024;

    // The bytes of the texts remembered.
    size_t bytes() const { return heldBytes; }

private:
    static constexpr const char* prefix = "script error: ";

    struct Entry {
        const std::string* error;  // the key of its entry in indexOf
        uint64_t repeats = 0;
    };

    Sink sink;
    std::unordered_map<std::string, size_t> indexOf;
    std::vector<Entry> entries;
    size_t heldBytes = 0;
    uint64_t unlisted = 0;
    bool finished = false;
};
