#pragma once

// A benchmark's working folder: a new temporary folder that the program works in (the
// logs included), removed at the end, so nothing is written where the benchmark was run.
#include <filesystem>
#include <random>
#include <string>

#include "core/System.h"

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        namespace fs = std::filesystem;
        std::random_device rd;
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("qzbench-" + name + "-" + std::to_string(rd()));
        fs::create_directories(folder);
        fs::current_path(folder);
        System::get().workingDirectory = folder.string() + "/";
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(folder, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path previous;
    std::filesystem::path folder;
};
