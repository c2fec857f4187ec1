#include "core/Logger.h"

#include <ctime>
#include <fstream>

#include "core/System.h"
#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace {

const char* const channelNames[] = {"main", "renderer", "audio", "text", "script", "video"};

// "[month/day/year hour:minute:second]: " with the C library's broken-down fields:
// month from 0, years since 1900, no leading zeros.
std::string timePrefix() {
    std::tm t = platform::localTime();
    return "[" + intToString(t.tm_mon) + "/" + intToString(t.tm_mday) + "/" + intToString(t.tm_year) + " " +
           intToString(t.tm_hour) + ":" + intToString(t.tm_min) + ":" + intToString(t.tm_sec) + "]: ";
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
    lines.push_back(timePrefix() + message);
    writeFile();
}

void Logger::writeFile() const {
    // A file that cannot be opened is not reported: the lines stay in memory and reach
    // the file with the next line that can be written.
    std::ofstream out(platform::osPath(path.absolute()), std::ios::trunc);
    if (!out) return;
    for (const std::string& line : lines) out << line << '\n';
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

Logger& Logger::appendUnsigned(unsigned long value) {
    pending += uintToString(value);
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
