#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScriptMessages.h"

// The script messages a test causes. mark() adds a separator entry first, so that a
// message repeating an older one still becomes a new entry after it.
class ScriptMessageMark {
public:
    // The separator names the running test unless a label is given.
    void mark(std::string label = std::string()) {
        if (label.empty()) label = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ScriptMessages::instance().note("-- " + label + " --");
        position = ScriptMessages::instance().getEntries().count();
    }

    std::vector<std::string> since() const {
        return ScriptMessages::instance().getEntries().since(position);
    }

    // The newest message since the mark, or "" when there is none.
    std::string newest() const {
        const auto& all = ScriptMessages::instance().getEntries();
        return all.count() > position ? all.back() : std::string();
    }

private:
    size_t position = 0;
};
