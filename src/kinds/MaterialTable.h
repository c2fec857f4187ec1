#pragma once

#include <string>

// The material script table: material.add, and material.delete (deleteLevelMaterial).
void registerMaterialTable();
// Adds a material of that name to the current Level (duplicates are refused with a
// message).
void addLevelMaterial(const std::string& name);
