#pragma once

#include <string>
#include <vector>

#include "core/Path.h"

// One log channel. Every line of the run is kept in memory and the whole file is
// written anew for each line, so the file on disk is complete after every call.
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
    Logger& appendUnsigned(unsigned long value);
    Logger& flush();

    const std::vector<std::string>& getLines() const { return lines; }
    const std::string& getFileName() const { return path.text; }
    const Path& getPath() const { return path; }

private:
    void writeFile() const;

    std::vector<std::string> lines;
    Path path;  // "logs/<channel>.log", relative to the working directory
    std::string pending;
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
