#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "HeapPeak.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"

namespace {

// The messages of the script log since `from`, without their time prefixes.
std::vector<std::string> scriptLogSince(size_t from) {
    std::vector<std::string> messages;
    for (const std::string& line : Logs::channel(LogChannel::Script).getLines().since(from))
        messages.push_back(line.substr(line.find("]: ") + 3));
    return messages;
}

// The list is one per process: each test looks at what it added.
struct Mark {
    size_t entries = ScriptMessages::instance().getEntries().count();
    size_t logLines = Logs::channel(LogChannel::Script).getLines().count();

    std::vector<std::string> newEntries() const {
        return ScriptMessages::instance().getEntries().since(entries);
    }
};

using Texts = std::vector<std::string>;

}  // namespace

TEST(ScriptMessages, FirstMessageIsWritten) {
    // Each test runs in a process of its own under the test runner, so this is the first
    // message of the list.
    Mark mark;
    ScriptMessages::instance().add("opening");
    EXPECT_EQ(mark.newEntries(), (Texts{"opening"}));
    EXPECT_EQ(scriptLogSince(mark.logLines), (Texts{"opening"}));
}

TEST(ScriptMessages, RepeatsCollapseIntoTheNewestEntry) {
    ScriptMessages::instance().add("first of a run");  // leave no repeat pending
    Mark mark;
    for (const char* text : {"a", "a", "a", "b", "a"}) ScriptMessages::instance().add(text);
    EXPECT_EQ(mark.newEntries(), (Texts{"a [X3]", "b", "a"}));
    EXPECT_EQ(scriptLogSince(mark.logLines), (Texts{"a", "b", "a"}));
}

TEST(ScriptMessages, AlternatingMessagesAreAllWritten) {
    ScriptMessages::instance().add("separator");
    Mark mark;
    for (const char* text : {"a", "b", "a", "b"}) ScriptMessages::instance().add(text);
    EXPECT_EQ(mark.newEntries(), (Texts{"a", "b", "a", "b"}));
    EXPECT_EQ(scriptLogSince(mark.logLines), (Texts{"a", "b", "a", "b"}));
}

TEST(ScriptMessages, ThousandRepeatsWriteOneLine) {
    ScriptMessages::instance().add("separator");
    Mark mark;
    for (int i = 0; i < 1000; ++i) ScriptMessages::instance().add("again");
    EXPECT_EQ(mark.newEntries(), (Texts{"again [X1000]"}));
    EXPECT_EQ(scriptLogSince(mark.logLines), (Texts{"again"}));
}

TEST(ScriptMessages, ANoteCountedAtOnceLeavesWhatAsManyNotesLeave) {
    // Each case: the notes before, then a note of "n" given `times` times.
    const std::pair<Texts, size_t> cases[] = {
        {{}, 0}, {{}, 1}, {{}, 2}, {{}, 5}, {{"n"}, 1}, {{"n"}, 4}, {{"n", "n", "n"}, 3}, {{"n", "m"}, 2}, {{"n [X2]"}, 2},
    };
    ScriptMessages& list = ScriptMessages::instance();
    for (const auto& [before, times] : cases) {
        Texts results[2];
        Texts logged[2];
        for (int counted = 0; counted < 2; ++counted) {
            list.add("separator");
            Mark mark;
            for (const std::string& text : before) list.note(text);
            if (counted) {
                list.note("n", times);
            } else {
                for (size_t i = 0; i < times; ++i) list.note("n");
            }
            results[counted] = mark.newEntries();
            logged[counted] = scriptLogSince(mark.logLines);
        }
        EXPECT_EQ(results[1], results[0]) << before.size() << " before, " << times << " times";
        EXPECT_EQ(logged[1], logged[0]) << before.size() << " before, " << times << " times";
    }
}

TEST(ScriptMessages, EmptyAndMarkLikeTexts) {
    ScriptMessages::instance().add("separator");
    Mark mark;
    ScriptMessages& list = ScriptMessages::instance();
    list.add("");
    list.add("");
    list.add("x");
    list.add("x");
    list.add("x [X2]");  // looks like the newest entry but is a new message
    list.add("x [X2]");
    EXPECT_EQ(mark.newEntries(), (Texts{" [X2]", "x [X2]", "x [X2] [X2]"}));
    EXPECT_EQ(scriptLogSince(mark.logLines), (Texts{"", "x", "x [X2]"}));
}

// Long errors (100 kB, as a script can make them): each is cut before it is written or
// kept, so texts that differ only beyond the cut are repeats of one, and ever new texts
// leave the terminal and the memory bounded, while the log file has every one of them.
TEST(ScriptMessages, LongErrorsAreCutAndStayBounded) {
    ScriptMessages& list = ScriptMessages::instance();
    list.add("separator");
    const std::string filler(100000, 'x');
    const std::string cutFiller = cutText(filler + " frame 0");
    ASSERT_LT(cutFiller.size(), filler.size());

    Mark repeats;
    testing::internal::CaptureStderr();
    // Counters of any length: what differs is cut.
    for (const char* counter : {"0", "9", "10", "999"}) list.add(filler + " frame " + counter);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(repeats.newEntries(), (Texts{cutFiller + " [X4]"}));
    EXPECT_EQ(scriptLogSince(repeats.logLines), (Texts{cutFiller}));
    EXPECT_EQ(err, "script error: " + cutFiller + "\n");

    list.add("separator");
    Mark distinct;
    const int count = 2000;
    int64_t heldAfter = 0;
    const bool watched = heappeak::available();
    testing::internal::CaptureStderr();
    heappeak::measure([&] {
        for (int i = 0; i < count; ++i) list.add("frame " + std::to_string(i) + " " + filler);
        heldAfter = heappeak::held;
    });
    err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(list.getEntries().count(), distinct.entries + count);
    EXPECT_LE(list.getEntries().bytes(), ScriptMessages::keptBytes);
    EXPECT_EQ(list.getEntries().back(), cutText("frame 1999 " + filler));
    // The terminal shows the first texts, cut, up to its bound; the rest wait for the count at exit.
    EXPECT_LT(err.size(), ScriptErrorReport::maxBytes + 64 * ScriptErrorReport::maxLines);
    EXPECT_EQ(err.substr(0, err.find('\n')), "script error: " + cutText("frame 0 " + filler));
    if (watched) { EXPECT_LT(heldAfter, int64_t(4) << 20); }

    // The file holds each text, cut.
    std::ifstream file(Logs::channel(LogChannel::Script).getFileName());
    int logged = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.find("]: frame ") == std::string::npos) continue;
        ++logged;
        EXPECT_LT(line.size(), messageTextLimit + 64);
    }
    EXPECT_EQ(logged, count);
}
