#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "scene/Level.h"
#include "script/Script.h"

// The engine keeps every Level to the end of the run; a test process frees them itself.
class SceneEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        while (!levels.empty()) {
            Level* level = levels.back();
            levels.pop_back();
            if (level == currentLevel) currentLevel = nullptr;
            delete level;
        }
    }
};

inline ::testing::Environment* const sceneEnvironment = ::testing::AddGlobalTestEnvironment(new SceneEnvironment);

// A current Level bound to the script tables, as the script start-up leaves it; made once
// per process. Each test marks the script messages it causes.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!currentLevel) {
            currentLevel = new Level;
            levels.push_back(currentLevel);
            ASSERT_TRUE(currentLevel->bindScript(false));
        }
        messageMark.mark();
    }

    static Level& level() { return *currentLevel; }
    static bool run(const std::string& text) { return Script::instance().doString(text); }
    static std::string eval(const std::string& expression) { return evalScript(expression); }
    std::vector<std::string> messages() const { return messageMark.since(); }
    std::string newestMessage() const { return messageMark.newest(); }

    ScriptMessageMark messageMark;
};
