#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoundLevel.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "scene/Level.h"
#include "script/Script.h"

// The engine keeps every Level to the end of the run; a test process frees them itself.
class SceneEnvironment : public ::testing::Environment {
public:
    void TearDown() override { dropAllLevels(); }
};

inline ::testing::Environment* const sceneEnvironment = ::testing::AddGlobalTestEnvironment(new SceneEnvironment);

// A current Level bound to the script tables, as the script start-up leaves it, and the only
// listed one: each test gets its own, and every Level it makes is freed after it. Each test
// marks the script messages it causes.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        dropAllLevels();
        ASSERT_NE(newBoundLevel(), nullptr);
        messageMark.mark();
    }
    // After the members of a derived fixture, whose own Levels may share these tables.
    ~SceneTest() override { dropAllLevels(); }

    static Level& level() { return *currentLevel; }
    static bool run(const std::string& text) { return Script::instance().doString(text); }
    static std::string eval(const std::string& expression) { return evalScript(expression); }
    std::vector<std::string> messages() const { return messageMark.since(); }
    std::string newestMessage() const { return messageMark.newest(); }

    ScriptMessageMark messageMark;
};
