// The log channels for the fuzz targets: same interface, nothing kept or written, so a
// long run does not slow down with every message the readers log.
#include "core/Logger.h"

Logger::Logger(std::string channelName) { path.setRelative("logs/" + channelName + ".log"); }

void Logger::write(const char*) {}
void Logger::writeString(const std::string&) {}
void Logger::writeInt(int) {}
void Logger::addLine(const std::string&) {}

Logger& Logger::appendString(const std::string&) { return *this; }
Logger& Logger::appendText(const char*) { return *this; }
Logger& Logger::appendInt(int) { return *this; }
Logger& Logger::appendUint(unsigned int) { return *this; }
Logger& Logger::flush() { return *this; }

Logs::Logs() {
    for (const char* name : {"main", "renderer", "audio", "text", "script", "video"}) channels.emplace_back(name);
}

Logs& Logs::all() {
    static Logs logs;
    return logs;
}

Logger& Logs::instance() { return all().channels[0]; }
Logger& Logs::channel(LogChannel which) { return all().channels[static_cast<size_t>(which)]; }
