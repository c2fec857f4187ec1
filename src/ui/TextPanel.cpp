#include "ui/TextPanel.h"

// Seams: the text panel methods do nothing yet.
int TextPanel::setFont(lua_State*) { return 0; }
int TextPanel::scissor(lua_State*) { return 0; }
int TextPanel::setText(lua_State*) { return 0; }
