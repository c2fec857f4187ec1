#pragma once

#include <string>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

class Level;
class ScriptVariable;

// A text shown over the scene in one of the loaded fonts. Heap-allocated and never moved:
// its table binds its fields.
struct TextPanel {
    Vector2 textSize;
    float measuredSpacing = 1.0f;
    float measuredLeading = 1.0f;
    float scissorRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, w, h
    bool scissorOn = false;
    Vector3 drawnCorner;
    Vector2 drawnSize;
    bool clickable = true;
    float smartCenter = 1.0f;
    bool mouseover = false;
    bool visible = true;
    bool center = false;
    bool percent = false;
    bool keepAspectRatio = false;
    std::string text;
    std::string name;
    std::string align;
    int font = -1;  // -1: the font manager's default font
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 pos;
    Vector2 scale{100.0f, 100.0f};
    ScriptVariable* table = nullptr;

    void draw();
    bool registerScript(Level& level);

    // Script methods.
    static int setFont(lua_State* L);
    static int scissor(lua_State* L);
    static int setText(lua_State* L);
};
