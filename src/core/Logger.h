#pragma once

#include <string>
#include <vector>

#include "core/Path.h"
#include "core/RecentLines.h"
#include "platform/LogFile.h"

// One log channel. Every line is on disk when the call returns, appended to the file the
// channel opened, which it holds with its folder from then on (a folder renamed while the game
// runs changes nothing). Only the newest lines stay in memory: the file holds the run's lines,
// and a file deleted or replaced meanwhile is written anew from the one the channel holds
// open. A line that cannot be written (a full disk, no folder) waits in memory for the next
// line, and what is on the disk stays; the failure is said once on the standard error.
class Logger {
public:
    explicit Logger(std::string channelName);

    void write(const char* text);
    void writeString(const std::string& text);
    void writeInt(int value);
    void addLine(const std::string& message);

    // Stream-style assembly of one line; nothing is written before flush().
    Logger& appendString(const std::string& text);
    Logger& appendText(const char* text);
    Logger& appendInt(int value);
    Logger& appendUint(unsigned int value);
    Logger& flush();

    // The newest lines, with their positions among all lines of the run.
    const RecentLines& getLines() const { return lines; }
    const std::string& getFileName() const { return path.text; }
    const Path& getPath() const { return path; }

    // What the newest lines kept in memory may hold.
    static constexpr size_t keptBytes = 256 * 1024;

    // How many failures of the logs the standard error is told of in a run.
    static constexpr int maxFailuresSaid = 10;
    // As at the run's start: no failure said yet. For tests.
    static void forgetFailuresSaid();

private:
    void writeWaitingLines();
    // Tells the standard error of a failure of the file (an error number; 0 for none), once
    // until a log that failed is written again.
    void noteWrite(int error);

    RecentLines lines{keptBytes};
    size_t onDisk = 0;  // lines of the run that the file holds
    Path path;  // "logs/<channel>.log", relative to the working directory
    std::string pending;
    platform::LogFile file;
    int failingWith = 0;  // the error number of the last write, 0 when it was written
};

enum class LogChannel { Main = 0, Renderer, Audio, Text, Script, Video };

// The six channels, built together on first use and destroyed at exit.
class Logs {
public:
    static Logger& instance();  // the main channel
    static Logger& channel(LogChannel which);

private:
    Logs();
    static Logs& all();
    std::vector<Logger> channels;
};
