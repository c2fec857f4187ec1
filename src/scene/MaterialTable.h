#pragma once

#include <string>

// The material script table; true.
bool registerMaterialTable();
// Adds a material of that name to the current Level (duplicates are refused with a
// message); true.
bool addLevelMaterial(const std::string& name);
// Deletes the current Level's material of that name when no polymesh uses it, removing
// its mat entry and renumbering the material indices after it; true when deleted. Asked
// for in the middle of engine work, it waits until that work is done and gives true.
bool deleteLevelMaterial(const std::string& name);
