#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/ScriptMessages.h"

namespace {

// The messages of the script log since `from`, without their time prefixes.
std::vector<std::string> scriptLogSince(size_t from) {
    const std::vector<std::string>& lines = Logs::channel(LogChannel::Script).getLines();
    std::vector<std::string> messages;
    for (size_t i = from; i < lines.size(); ++i) messages.push_back(lines[i].substr(lines[i].find("]: ") + 3));
    return messages;
}

// The list is one per process: each test looks at what it added.
struct Mark {
    size_t entries = ScriptMessages::instance().getEntries().size();
    size_t logLines = Logs::channel(LogChannel::Script).getLines().size();

    std::vector<std::string> newEntries() const {
        const auto& all = ScriptMessages::instance().getEntries();
        return {all.begin() + static_cast<long>(entries), all.end()};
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
