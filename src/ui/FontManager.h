#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/NameMap.h"
#include "core/Path.h"
#include "core/Vector2.h"
#include "ui/Font.h"

class ScriptVariable;

// The one owner of all fonts, addressed by their index in `fonts`, which never changes.
// Every operation checks the index it is given.
class FontManager {
public:
    FontManager() = default;
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    ScriptVariable* fontTable = nullptr;  // the script table font
    int defaultFont = 0;
    std::vector<std::unique_ptr<Font>> fonts;
    NameMap<int> fontNames;

    // Appends a font made from the file, whether or not the file can be read; its index.
    int loadFont(const Path& path);
    // A font made from the file under a name, whether or not the file can be read, and
    // `font.<name>` bound to it; its index. A name that a font was loaded under names that
    // font: it is made again in its place (see Font::renew), so that the name, its index and
    // every text panel that holds it draw the new font and the old one holds nothing. Any
    // other name gets a new font.
    int loadFont(const std::string& name, const Path& path);
    void addFontCopy(const Font& font);
    void deleteFonts();
    bool setDefaultFont(int index);
    int getDefaultFont() const { return defaultFont; }

    // The font at the index, or null when the index names none.
    Font* font(int index) const;
    int fontCount() const { return static_cast<int>(fonts.size()); }

    // Line step of the font, truncated toward zero; -1 means font 0, an unknown index 0.
    int getLineHeight(int index) const;
    // Draws nothing for an unknown index. `cache` keeps the text's glyph quads between draws;
    // see Font::draw for `state` and `run`.
    void drawText(int index, float x, float y, float z, const std::string& text, float scaleX, float scaleY,
                  const TextDrawState& state, TextQuadCache* cache = nullptr, TextRun* run = nullptr);
    // An unknown index reports itself to the script messages and measures (0, 0).
    Vector2 getSize(int index, const std::string& text);
    // An unknown index measures (0, 0).
    Vector2 getSizeSmart(int index, const std::string& text);
    Vector2 getDisplacement(int index, const std::string& text);

    // The text and font tables.
    static void registerScript();
    // font.<name> with the font's live leading, spacing and, unless it was read from a
    // font file, size.
    void bindFontProperties(int index);
    // The same for a font made again in its place: its table is made anew, as the font
    // may show `size` now where it did not, or the other way round.
    void rebindFontProperties(int index);
};

extern FontManager fontManager;
