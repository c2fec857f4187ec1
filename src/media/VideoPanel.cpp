#include "media/VideoPanel.h"

// Seams: the video panel methods do nothing yet.
int VideoPanel::load(lua_State*) { return 0; }
int VideoPanel::setShader(lua_State*) { return 0; }
int VideoPanel::shaderParameter(lua_State*) { return 0; }
int VideoPanel::setAutoplay(lua_State*) { return 0; }
int VideoPanel::fps(lua_State*) { return 0; }
int VideoPanel::frame(lua_State*) { return 0; }
