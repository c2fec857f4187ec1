/*
 * Checks which lines an error report writes, and when. Every report first gets its place in the
 * script, then is written if it is new or counted if it was seen before. The summary gives these
 * counts, together with the number of distinct errors that went over the line or byte limit. The
 * order of calls matters: after finish() nothing is counted any more and each report is written at
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScriptErrorReport.h"

namespace {

using Lines = std::vector<std::string>;

// Collects the written lines in memory. The report holds a callback to this very object, so a
// Terminal must not be copied or moved.
struct Terminal {
    Lines lines;
    ScriptErrorReport report{[this](const std::string& line) { lines.push_back(line); }};
};

}  // namespace

// A text that starts with a source name and line number is kept as it is. Any other gets the place
// in front, and an empty place adds nothing.
TEST(ScriptErrorReport, PlacesTheTextUnlessItCarriesItsOwnPlace) {
    struct Case {
        const char* text;
        const char* place;
        const char* placed;
    };
    const Case cases[] = {
        {"Panel Error: Bad arguments", "game.lua:12", "game.lua:12: Panel Error: Bad arguments"},
        {"level.add error: unknown type ''", "game.lua:3", "game.lua:3: level.add error: unknown type ''"},
        {"game.lua:8: attempt to index field 'poss' (a nil value)", "game.lua:8",
         "game.lua:8: attempt to index field 'poss' (a nil value)"},
        // Lua's own place wins over the handler's when they differ (error(text, 2)).
        {"lib.lua:4: wrong", "game.lua:9", "lib.lua:4: wrong"},
        {"[string \"line\"]:1: attempt to call global 'main' (a nil value)", "",
         "[string \"line\"]:1: attempt to call global 'main' (a nil value)"},
        {"C:\\games\\x.lua:7: boom", "y.lua:1", "C:\\games\\x.lua:7: boom"},
        {"bare", "game.lua:2", "game.lua:2: bare"},
        {"DROPPED", "", "DROPPED"},
        // A colon and digits later in the text are no place.
        {"Error: size 10:20: refused", "game.lua:5", "game.lua:5: Error: size 10:20: refused"},
        {"ratio 4:3", "game.lua:6", "game.lua:6: ratio 4:3"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptErrorReport::placed(c.text, c.place), c.placed) << c.text;
}

TEST(ScriptErrorReport, EachErrorOnceThenItsRepeatsAtTheEnd) {
    Terminal terminal;
    ScriptErrorReport& report = terminal.report;
    // 600 reports of one error give one line at once and 599 repeats in the summary.
    for (int frame = 0; frame < 600; ++frame) report.report("game.lua:17: attempt to call global 'f' (a nil value)", "");
    // The returned text has its place but not the "script error: " prefix, which belongs to the
    // written line.
    EXPECT_EQ(report.report("Panel Error: Bad arguments", "game.lua:30"), "game.lua:30: Panel Error: Bad arguments");
    report.report("Panel Error: Bad arguments", "game.lua:30");
    // The same text from another line is another error; so is another text at that line.
    report.report("Panel Error: Bad arguments", "game.lua:31");
    report.report("Error, material '' not found", "game.lua:30");
    EXPECT_EQ(terminal.lines, (Lines{"script error: game.lua:17: attempt to call global 'f' (a nil value)",
                                     "script error: game.lua:30: Panel Error: Bad arguments",
                                     "script error: game.lua:31: Panel Error: Bad arguments",
                                     "script error: game.lua:30: Error, material '' not found"}));

    const Lines summary{"script error: game.lua:17: attempt to call global 'f' (a nil value) (repeated 599 more times)",
                        "script error: game.lua:30: Panel Error: Bad arguments (repeated 1 more time)"};
    // Asking for the summary changes nothing: finish() still writes the same lines afterwards.
    EXPECT_EQ(report.summary(), summary);
    terminal.lines.clear();
    report.finish();
    // The second call must write nothing, or the summary would appear twice.
    report.finish();
    EXPECT_EQ(terminal.lines, summary);

    // After the summary (errors of finalizers run at exit) each report is written as it comes.
    terminal.lines.clear();
    report.report("late", "");
    report.report("late", "");
    EXPECT_EQ(terminal.lines, (Lines{"script error: late", "script error: late"}));
}

TEST(ScriptErrorReport, DistinctErrorsBeyondTheLimitAreOnlyCounted) {
    Terminal terminal;
    const size_t extra = 5;
    for (size_t i = 0; i < ScriptErrorReport::maxLines + extra; ++i)
        terminal.report.report("object " + std::to_string(i) + " not found", "game.lua:1");
    // Object 0 was among the errors shown, so this adds a repeat to its line and leaves the five
    // hidden errors at five.
    terminal.report.report("object 0 not found", "game.lua:1");
    EXPECT_EQ(terminal.lines.size(), ScriptErrorReport::maxLines);
    EXPECT_EQ(terminal.report.summary(),
              (Lines{"script error: game.lua:1: object 0 not found (repeated 1 more time)",
                     "script error: 5 more errors not shown"}));
}

TEST(ScriptErrorReport, DistinctErrorsBeyondTheBytesAreOnlyCounted) {
    Terminal terminal;
    const std::string text(10000, 'e');
    // Twice as many reports as the limit could hold by text length alone, so some must be left
    // out.
    const size_t reports = 2 * ScriptErrorReport::maxBytes / text.size();
    // The number in front makes each text a different error; equal ones would be counted as
    // repeats and take no further room.
    for (size_t i = 0; i < reports; ++i) terminal.report.report(std::to_string(i) + text, "");
    const size_t shown = terminal.lines.size();
    // The numbers in front take room too, so the count shown may fall slightly short of the plain
    // quotient.
    EXPECT_GT(shown, ScriptErrorReport::maxBytes / text.size() - 2);
    EXPECT_LT(shown, reports);
    EXPECT_LE(terminal.report.bytes(), ScriptErrorReport::maxBytes);
    // Shown and hidden errors add up to all reports, so none vanishes uncounted.
    EXPECT_EQ(terminal.report.summary(),
              (Lines{"script error: " + std::to_string(reports - shown) + " more errors not shown"}));
}
