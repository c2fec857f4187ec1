// Runs the unit tests of one process in a fresh scratch folder, so that log files and
// files written by one test never meet those of another test running in parallel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "script/Script.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QZ_NO_DIALOGS", "1", 1);

    std::random_device rd;
    fs::path scratch = fs::temp_directory_path() /
                       ("qztest-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(scratch);
    fs::current_path(scratch);

    int result = RUN_ALL_TESTS();
    // As at the player's end: what the tests left to the script is finalized while the
    // engine's statics are all there.
    Script::closeAtEnd();

    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return result;
}
