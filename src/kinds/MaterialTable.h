#pragma once

#include <string>

// The material script table: material.add, and material.delete (deleteLevelMaterial); true.
bool registerMaterialTable();
// Adds a material of that name to the current Level (duplicates are refused with a
// message); true.
bool addLevelMaterial(const std::string& name);
