#include "core/Logger.h"

#include <cstdio>
#include <ctime>

#include "core/System.h"
#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace {

const char* const channelNames[] = {"main", "renderer", "audio", "text", "script", "video"};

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
    const Path folder("logs");
    if (!System::get().folderExists(folder)) System::get().makeFolder(folder);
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
    // A file still as this channel left it takes the new line at its end. Any other (the
    // first line, a file deleted, replaced or grown by another meanwhile) is written anew
    // from the file written here, with the lines it lacks; one cut short, from the lines
    // still kept. A file that cannot be written is not reported: the kept lines reach the
    // file with the next line that can be written.
    const std::string osName = path.osName();
    if (file.append(osName, lines.back()) || file.carryOver(osName, lines.since(onDisk)) ||
        file.rewrite(osName, lines.since(lines.firstKept())))
        onDisk = lines.count();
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
