#include "media/Audio.h"

#include "script/Script.h"

// Seams: an empty audio table; no device is opened, so the engine runs without sound.
bool Audio::registerScript() { return Script::instance().addTable("audio") != nullptr; }
bool Audio::init() { return false; }
void Audio::update() {}
