#include "scene/Material.h"

// Seams: no change detection or texture loading yet.
void Material::update() {}
bool Material::addTexture(const std::string&, Path) { return false; }
bool Material::deleteTexture(const std::string&) { return false; }
