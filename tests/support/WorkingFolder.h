#pragma once

#include <string>

#include "core/System.h"
#include "platform/FileSystem.h"

// Records the test process's current folder as the working folder the start records, as the
// player's start does, for the life of the scope; the record before is in force again after
// it, also when an assertion ends the test early. Relative names and the absolute forms shown
// follow the process's current folder itself.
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
