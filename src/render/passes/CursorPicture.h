#pragma once

#include <string>

// Makes the image file, or a texture library's image of that name, the software cursor's
// picture at the image's size; the picture it replaces is freed. False, the cursor
// unchanged, when no image loads, with the file's reason in `reason` when its reader gave one.
bool loadCursorPicture(const std::string& file, std::string& reason);

// The global script table "mouse": the mouse record's fields and mouse.load.
void registerMouseTable();
