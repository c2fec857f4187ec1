#pragma once

#include <string>

#include "core/System.h"
#include "platform/FileSystem.h"

// Makes the test process's current folder the engine's working folder, which relative file
// names and absolute texture paths start from, for the life of the scope; the working folder
// before is in force again after it, also when an assertion ends the test early.
class WorkingFolder {
public:
    WorkingFolder() : previous(System::get().workingDirectory) {
        System::get().workingDirectory = platform::workingDirectory();
    }
    ~WorkingFolder() { System::get().workingDirectory = previous; }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous;
};
