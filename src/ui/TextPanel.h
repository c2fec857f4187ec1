#pragma once

#include <string>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "ui/Font.h"
#include "ui/Layer2dState.h"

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
    // The draw found no font and said so: it says it again only after the text or the font
    // changed, not every frame.
    bool noFontReported = false;
    // The text's glyph quads, made again when the text or its font changes.
    TextQuadCache glyphQuads;
    // The text's size as last measured, with what it was measured from.
    struct Measured {
        const Font* font = nullptr;
        int index = -1;
        std::string text;
        std::string path;
        unsigned size = 0;
        unsigned listStamp = 0;
        float spacing = 0, leading = 0, lineHeight = 0;
        Vector2 value;
    } measured;

    // Stores the rectangle and puts it in force for good.
    void setScissor(float x, float y, float w, float h);
    // Selects a font by its script name; the text is not measured again.
    void setFont(const std::string& fontName);
    // Sets and measures the text: in pixel mode the box becomes the text's size, in percent
    // mode the box keeps its proportion to the text. False (also when no font is loaded).
    bool setText(const std::string& newText);
    // The size of the text in font `f` (FontManager::getSize): measured again only when the
    // text, the font or what the font measures with changed, so that a text set and drawn in
    // one frame is measured once.
    Vector2 measure(int f);
    // Draws the text into its box under the 2D pass's state and records the drawn rectangle
    // for picking; with a run, text that can joins it (see Font::draw).
    void draw(const Layer2dGl& gl, TextRun* run = nullptr);

    // Script methods font, scissor and text.
    static int scriptFont(lua_State* L);
    static int scriptScissor(lua_State* L);
    static int scriptText(lua_State* L);
};
