#pragma once

#include <AL/al.h>

#include <string>

#include "core/Logger.h"
#include "core/ScriptMessages.h"

// How the sound files of media/ report: the audio log, script messages and the refusals of a
// load. For those files only.

inline Logger& audioLog() { return Logs::channel(LogChannel::Audio); }
inline void message(const std::string& text) { ScriptMessages::instance().add(text); }
// OpenAL names no error without a current context, nor one it does not know.
inline std::string alErrorText(ALenum error) {
    const ALchar* text = alGetString(error);
    return text != nullptr ? text : "OpenAL error " + std::to_string(error);
}

// Channel counts the stream formats cannot carry: more would play interleaved as two.
inline std::string unsupportedChannels(int channels) {
    if (channels >= 1 && channels <= 2) return std::string();
    return std::to_string(channels) + " channels are not supported";
}

inline void reportRefusal(const std::string& file, const std::string& reason) {
    audioLog().writeString("[AudioObject] Error loading file:" + file + ", " + reason);
    message("audio error: could not load file '" + file + "', " + reason);
}
