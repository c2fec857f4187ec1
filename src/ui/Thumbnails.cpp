#include "ui/Thumbnails.h"

// Seams: the thumbnails methods do nothing yet.
int Thumbnails::storeVisibleSet(lua_State*) { return 0; }
int Thumbnails::restoreVisibleSet(lua_State*) { return 0; }
int Thumbnails::clear(lua_State*) { return 0; }
int Thumbnails::currentlyVisible(lua_State*) { return 0; }
int Thumbnails::getVisibleSet(lua_State*) { return 0; }
int Thumbnails::isThumbVisible(lua_State*) { return 0; }
int Thumbnails::add(lua_State*) { return 0; }
int Thumbnails::thumbPos(lua_State*) { return 0; }
int Thumbnails::thumbScale(lua_State*) { return 0; }
int Thumbnails::rotate(lua_State*) { return 0; }
