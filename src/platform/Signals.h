#pragma once

namespace platform {

// SIGUSR1 asks for the full-screen toggle; SIGTERM and SIGINT ask the program to quit.
// The handlers only record the request; the event pump turns it into a message. A second
// quit signal while the first is still untaken ends the process the default way, and so
// does 0.3 s without the pump taking the request (SIGALRM is the engine's own
// for that), so a program stuck outside its pump still stops within a second.
void installSignalHandlers();

bool takeToggleRequest();
bool takeQuitRequest();
// Whether a quit request waits, leaving it for the pump to take.
bool quitRequested();

}  // namespace platform
