#pragma once

#include <string>

class Level;

// Deletes the object of that name (polymesh, light, 3D particles, null, panel or instance)
// from the Level; false with a message when none of those has the name. Asked for from
// script code run in the middle of engine work, it waits until that work is done
// (Script::deferWhileBusy) and gives true.
bool deleteObject(Level& level, const std::string& name);

// The part of a Level's end that the scene cannot do itself, run first by its destructor:
// removes its script tables, frees its GL lists and textures and the pixels still waiting
// for an upload, and frees the records of the kinds above the scene (panels, 2D particles,
// thumbnails, text and video panels). The scene frees the records of its own kinds after.
void releaseLevel(Level& level);
