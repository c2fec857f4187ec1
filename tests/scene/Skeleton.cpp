/*
 * Checks that the working directory's last component contains "qztest-".
 */
#include <gtest/gtest.h>
#include <filesystem>

TEST(Skeleton, RunsInScratchFolder) {
    EXPECT_NE(std::filesystem::current_path().filename().string().find("qztest-"), std::string::npos);
}
