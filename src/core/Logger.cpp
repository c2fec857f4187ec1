#include "core/Logger.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Terminal.h"

namespace {

const char* const channelNames[] = {"main", "renderer", "audio", "text", "script", "video"};

// What the standard error was told of the logs' failures, for every channel.
std::mutex failureMutex;
int saidFailure = 0;  // the error number said last, while no failed log was written since
int failuresSaid = 0;

// "[month/day/year hour:minute:second]: " with the C library's broken-down fields:
// month from 0, years since 1900, no leading zeros.
std::string timePrefix() {
    const std::tm t = platform::localTime();
    char text[96];
    const int length = std::snprintf(text, sizeof text, "[%d/%d/%d %d:%d:%d]: ", t.tm_mon, t.tm_mday, t.tm_year,
                                     t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

Logger::Logger(std::string channelName) {
    // The file's first open makes logs/ (platform::LogFile::open).
    path.setRelative("logs/" + channelName + ".log");
    addLine("Logfile started...");
}

void Logger::write(const char* text) { addLine(text ? text : ""); }
void Logger::writeString(const std::string& text) { addLine(text); }
void Logger::writeInt(int value) { addLine(intToString(value)); }

void Logger::addLine(const std::string& message) {
    std::string line = timePrefix();
    line += message;
    lines.push(std::move(line));
    writeWaitingLines();
}

void Logger::writeWaitingLines() {
    int error = 0;
    // A log that cannot be written anew under its name: the held file still takes the lines,
    // and the failure is said.
    int unsaid = 0;
    if (!file.isOpen()) {
        // The first line, or none written yet: the file is made anew with the lines kept.
        error = file.open(path.osName());
        if (error == 0) onDisk = lines.firstKept();
    } else {
        // The file written here, as the folder it was opened in names it now. One grown by
        // another is cut back to what was written here; one cut short is written anew with
        // the lines kept; one deleted or replaced is written anew from the file held open,
        // which has every line; when that cannot be done, the held file takes the lines.
        switch (file.look()) {
            case platform::LogFile::Shape::AsLeft: break;
            case platform::LogFile::Shape::Grown: error = file.cutBack(); break;
            case platform::LogFile::Shape::CutShort:
                error = file.restart();
                if (error == 0) onDisk = lines.firstKept();
                break;
            case platform::LogFile::Shape::Elsewhere: unsaid = file.carryOver(); break;
        }
    }
    if (error == 0 && onDisk < lines.firstKept()) {
        // Lines that left memory unwritten are lost; the next starts on a line of its own.
        file.dropPartLine();
        onDisk = lines.firstKept();
    }
    // A write that fails (a full disk) cuts nothing: the lines not written wait for the next.
    while (error == 0 && onDisk < lines.count()) {
        error = file.writeLine(lines.at(onDisk));
        if (error == 0) ++onDisk;
    }
    noteWrite(error != 0 ? error : unsaid);
}

void Logger::noteWrite(int error) {
    if (error == failingWith) return;
    const bool recovered = error == 0;
    failingWith = error;
    const std::lock_guard<std::mutex> lock(failureMutex);
    // A log written again after it failed: its next failure is news.
    if (recovered) {
        saidFailure = 0;
        return;
    }
    // Channels that fail for one cause together (a full disk, an unwritable logs/) are said
    // in one line, and a cause said is not said again until a failed log was written again.
    if (error == saidFailure || failuresSaid >= maxFailuresSaid) return;
    saidFailure = error;
    ++failuresSaid;
    std::string text = "log error: could not write '" + path.text + "': " + platform::systemError(error);
    if (failuresSaid == maxFailuresSaid) text += " (log errors are not said again)";
    text += '\n';
    platform::writeToTerminal(text);
}

void Logger::forgetFailuresSaid() {
    const std::lock_guard<std::mutex> lock(failureMutex);
    saidFailure = 0;
    failuresSaid = 0;
}

Logger& Logger::appendString(const std::string& text) {
    pending += text;
    return *this;
}

Logger& Logger::appendText(const char* text) {
    if (text) pending += text;
    return *this;
}

Logger& Logger::appendInt(int value) {
    pending += intToString(value);
    return *this;
}

Logger& Logger::appendUint(unsigned int value) {
    pending += uintToTaggedString(value);
    return *this;
}

Logger& Logger::flush() {
    addLine(pending);
    pending.clear();
    return *this;
}

Logs::Logs() {
    channels.reserve(6);
    for (const char* name : channelNames) channels.emplace_back(name);
}

Logs& Logs::all() {
    static Logs logs;
    return logs;
}

Logger& Logs::instance() { return all().channels[0]; }

Logger& Logs::channel(LogChannel which) { return all().channels[static_cast<int>(which)]; }
