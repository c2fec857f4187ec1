#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "BoundLevel.h"
#include "CurrentLevel.h"
#include "kinds/MaterialTable.h"
#include "scene/Level.h"
#include "script/Script.h"

// A new current Level for each test, with the material table registered once per process,
// so that material indices and lists start from nothing. Each test marks its messages.
class FreshLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag registered;
        std::call_once(registered, registerMaterialTable);
        renewLevel();
        messageMark.mark();
    }
    void TearDown() override {
        current.reset();
        owned.reset();
    }

    // A new current Level of the test's own in place of the one it had.
    void renewLevel() {
        current.reset();
        owned = std::make_unique<TestLevel>();
        current.emplace(*owned);
    }

    Level& level() { return *owned; }
    static bool run(const std::string& text) { return Script::instance().doString(text); }
    static std::string eval(const std::string& expression) { return evalScript(expression); }
    std::vector<std::string> messages() const { return messageMark.since(); }
    std::string newestMessage() const { return messageMark.newest(); }

    std::unique_ptr<TestLevel> owned;
    std::optional<CurrentLevel> current;
    ScriptMessageMark messageMark;
};
