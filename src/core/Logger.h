#pragma once

#include <string>
#include <vector>

#include "core/Path.h"
#include "core/RecentLines.h"
#include "platform/LogFile.h"

// One log channel. Every line is on disk when the call returns: appended to the file while
// it is as the channel left it, else with the whole file written anew. Only the newest
// lines stay in memory: the file holds the run's lines, and a file deleted or replaced
// meanwhile is written anew from the one the channel wrote, which it still holds open.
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

private:
    RecentLines lines{keptBytes};
    size_t onDisk = 0;  // lines of the run that the file holds
    Path path;  // "logs/<channel>.log", relative to the working directory
    std::string pending;
    platform::LogFile file;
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
