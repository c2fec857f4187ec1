#include "ui/Panel.h"

// Seam: a panel takes no texture references yet, so it has none to release.
Panel::~Panel() = default;

// Seams: the panel methods do nothing yet.
int Panel::load(lua_State*) { return 0; }
int Panel::loadMouseover(lua_State*) { return 0; }
int Panel::enableMouseover(lua_State*) { return 0; }
int Panel::disableMouseover(lua_State*) { return 0; }
int Panel::scissor(lua_State*) { return 0; }
int Panel::scissorOff(lua_State*) { return 0; }
