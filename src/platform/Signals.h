#pragma once

namespace platform {

// SIGUSR1 asks for the full-screen toggle; SIGTERM and SIGINT ask the program to quit.
// The handlers only record the request; the event pump turns it into a message. A second
// quit signal ends the process the default way, and so does 0.3 s without the pump taking
// the request, or 0.9 s after the signal when the run that took it has not ended by then
// (SIGALRM is the engine's own for that): a program stuck outside its pump, or in its
// shutdown, still stops within a second.
void installSignalHandlers();

bool takeToggleRequest();
// Takes a waiting quit request; from then on the run has until 0.9 s after the signal to
// end.
bool takeQuitRequest();
// Whether a quit request waits, leaving it for the pump to take.
bool quitRequested();
// Forgets a quit request, taken or not, and its time limit (for a test that signals itself
// and goes on).
void dropQuitRequest();

}  // namespace platform
