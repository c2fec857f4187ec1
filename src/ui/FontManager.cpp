/*
 * Keeps the program's fonts and hands drawing and measuring to the font an index names. Loading
 * either appends a font or, for a name that already has its own, remakes that font in its slot, so
 * indices held elsewhere stay good. Lookups go through font(), whose null result each caller turns
 * into a zero or no drawing.
 */
#include "ui/FontManager.h"

#include <cmath>

#include "core/Numbers.h"
#include "core/ScriptMessages.h"

FontManager fontManager;

FontManager::~FontManager() {
    // Must run before the fonts are destroyed: clearing the vector does not free their GL names.
    for (const auto& f : fonts)
        if (f) f->release();
    fontNames.clear();
    deleteFonts();
}

int FontManager::loadFont(const Path& path) {
    Font made;
    made.path = path;
    // Stored before Init, so the font in the list makes the GL objects, not the local one.
    addFontCopy(made);
    fonts.back()->Init();
    return fontCount() - 1;
}

int FontManager::loadFont(const std::string& name, const Path& path) {
    const int* named = fontNames.at(name);
    Font* own = named ? font(*named) : nullptr;
    // A name that only selects another font (see text.defaultFont) takes a font of its own.
    if (!own || own->name != name) {
        const int index = loadFont(path);
        fontNames.get(name) = index;
        // This is what lets the next load under the name find the font as its own and renew it.
        fonts[static_cast<size_t>(index)]->name = name;
        bindFontProperties(index);
        return index;
    }
    // Each load under one name added a font that was never freed: 5,000 held 1.1 GB.
    const int index = *named;
    // renew drops the old font's state, so Init has to follow; the script table is rebuilt last,
    // from the finished font.
    own->renew(path);
    own->Init();
    rebindFontProperties(index);
    return index;
}

void FontManager::addFontCopy(const Font& font) { fonts.push_back(std::make_unique<Font>(font)); }

void FontManager::deleteFonts() { fonts.clear(); }

bool FontManager::setDefaultFont(int index) {
    defaultFont = index;
    return true;
}

Font* FontManager::font(int index) const {
    if (index < 0 || index >= fontCount()) return nullptr;
    return fonts[static_cast<size_t>(index)].get();
}

int FontManager::getLineHeight(int index) const {
    // -1 selects font 0 here, not defaultFont.
    const Font* f = font(index == -1 ? 0 : index);
    return f ? clampedInt(f->lineHeight * f->leading) : 0;
}

void FontManager::drawText(int index, float x, float y, float z, const std::string& text, float scaleX,
                           float scaleY, const TextDrawState& state, TextQuadCache* cache, TextRun* run) {
    Font* f = font(index);
    if (!f) return;
    // The scale holds for this draw only; the font's previous one is put back afterwards.
    const Vector2 saved = f->drawScale;
    f->drawScale = Vector2(scaleX, scaleY);
    f->draw(x, y, z, text, state, cache, run);
    f->drawScale = saved;
}

Vector2 FontManager::getSize(int index, const std::string& text) {
    if (Font* f = font(index)) return f->getSize(text);
    // Only this query reports a bad index; getSizeSmart and getDisplacement return the same zero
    // silently.
    ScriptMessages& messages = ScriptMessages::instance();
    messages.add("ERROR: trying to get size of a font that doesn't exist");
    messages.note("FontID: " + std::to_string(index));
    messages.note("Text: " + text);
    return Vector2(0, 0);
}

Vector2 FontManager::getSizeSmart(int index, const std::string& text) {
    Font* f = font(index);
    return f ? f->getSizeSmart(text) : Vector2(0, 0);
}

Vector2 FontManager::getDisplacement(int index, const std::string& text) {
    Font* f = font(index);
    return f ? f->getDisplacement(text) : Vector2(0, 0);
}
