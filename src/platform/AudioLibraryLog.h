#pragma once

#include <string>
#include <vector>

namespace platform {

// Takes the sound libraries' own messages off standard error: OpenAL's log (unless the user
// named a log file with ALSOFT_LOGFILE) and the error lines of the ALSA library (where it is
// installed) are held until taken. Called before the first OpenAL call; later calls do
// nothing.
void captureAudioLibraryMessages();

// The whole lines held since the last call, oldest first.
std::vector<std::string> takeAudioLibraryMessages();

}  // namespace platform
