#pragma once

#include <string>

#include "core/RecentLines.h"
#include "core/ScriptErrorReport.h"

// The one list through which script-facing code reports problems. A new text goes to the
// script log channel once; a repeat of the newest entry only counts up its " [Xn]" mark.
// Errors (add, addScriptError) also go to the standard error with the script line they came
// from, each distinct one once, with the count of its repeats at exit. An error's text is
// cut to messageTextLimit bytes (cutText) before it is written or compared; only the newest
// entries are kept, since the log file has them all.
class ScriptMessages {
public:
    static ScriptMessages& instance();

    // An error of an engine call: logged, and reported at the place the place finder names
    // (the line of the script that made the call).
    void add(std::string text);

    // An error raised in script code, caught at `place` (may be empty).
    void addScriptError(std::string text, const std::string& place);

    // A line that is no error (the script's print, the engine's notes): logged only.
    void note(std::string text);
    // The same line `times` times over, as that many calls of note leave it, at the cost of one.
    void note(std::string text, size_t times);

    // Names the script line running now, or gives "" outside script code; set by the
    // script runtime, which sits above this room.
    using PlaceFinder = std::string (*)();
    void setPlaceFinder(PlaceFinder finder) { placeFinder = finder; }

    // The terminal line of the newest error and how many errors came so far.
    const std::string& lastError() const { return newestError; }
    size_t errorCount() const { return errors; }

    // The newest entries, with their positions among all entries of the run.
    const RecentLines& getEntries() const { return entries; }

    // What the newest entries kept in memory may hold.
    static constexpr size_t keptBytes = 64 * 1024;

    ScriptMessages(const ScriptMessages&) = delete;
    ScriptMessages& operator=(const ScriptMessages&) = delete;

private:
    ScriptMessages();
    ~ScriptMessages();

    void enter(std::string text, size_t times = 1);
    void reportError(const std::string& text, const std::string& place);

    int repeatCount = -1;
    RecentLines entries{keptBytes};
    PlaceFinder placeFinder = nullptr;
    ScriptErrorReport terminal;
    std::string newestError;
    size_t errors = 0;
};
