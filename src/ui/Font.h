#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/Vector2.h"
#include "ui/FontFile.h"
#include "ui/TextLayout.h"
#include "ui/TextStrips.h"

// A text's glyph quads kept between draws, with what they were made from: they are made
// again when the text or the font's glyph lists change.
struct TextBatch {
    GlyphQuads quads;
    std::string text;
    unsigned listStamp = 0;  // 0: never made
    bool blanksLeftOut = false;  // the quads of blank glyphs were left out
    bool inkAsked = false;       // the quads were asked to cover only the glyphs' ink
};

class Font;

// Text of several draws in one font, sent to the GL as one draw at flush(): each glyph corner
// already at its place on the window and with its draw's colour. A draw per text panel made
// the GL take its state and set up a vertex buffer for each.
struct TextRun {
    TextRun() = default;
    TextRun(const TextRun&) = delete;  // the strips' textures are the run's own
    TextRun& operator=(const TextRun&) = delete;
    ~TextRun();

    const Font* font = nullptr;
    // x, y, z, s, t, r, g, b, a a corner: the first `used` floats are the run's, the rest is
    // room kept for the next runs, so that gathering writes without filling it first.
    std::vector<float> vertices;
    std::size_t used = 0;
    bool empty() const { return used == 0; }
    // Draws what was gathered, in the order it came, and empties the run: as strips of the
    // glyphs (see composeTextStrips) where a fragment of alpha 0 changes nothing and the
    // font's texels are at hand, else as the glyphs' quads.
    void flush();
    std::size_t lastStrips = 0;  // the strips the last flush drew; 0: it drew the glyphs' quads

private:
    // The strips' images go to a ring of textures: a texture the frame drew from is written
    // again only four flushes later, which spares the GL waiting for those draws.
    struct StripTexture {
        unsigned int name = 0;
        int width = 0;
        int height = 0;
    };
    TextStrips strips;
    std::vector<float> stripCorners;
    StripTexture textures[4];
    unsigned nextTexture = 0;
    const void* texturesContext = nullptr;  // the GL context the textures belong to
    bool drawStrips();
};

// A bitmap font: one alpha texture and one display list per character code 0 to 127.
// Copies share the GL names of the font they were copied from; only release() frees them.
// A text is drawn as one vertex array of the quads the lists hold.
class Font {
public:
    FontGlyphTable glyphs{};
    unsigned int texture = 0;
    unsigned char hasTexture = 0;
    float lineHeight = 0;
    unsigned int listBase = 0;  // list listBase + c draws character c
    int builtSize = 10;
    float builtSpacing = 1.0f;
    Path builtPath;
    // The size and path whose glyph table was read while no context was current.
    int readSize = -1;
    Path readPath;
    int bitmap = 0;     // 1 once a font file was opened; such fonts hide `size` from scripts
    Vector2 drawScale;  // set by the font manager around each draw
    unsigned int size = 10;
    float leading = 1.0f;
    float spacing = 1.0f;
    Path path{"fonts/arial.ttf"};
    std::string name;
    std::string loadError;  // why the newest makeFont failed
    // The glyphs and spacing the lists were last compiled with, and a stamp no other
    // compile of any font has: a batch made under the same stamp places the same quads.
    FontGlyphTable listedGlyphs{};
    float listedSpacing = 1.0f;
    unsigned listStamp = 0;
    // The glyphs whose quads draw nothing (see findBlankGlyphs): of the file as made, and
    // as the lists were last compiled.
    GlyphFlags blankGlyphs{};
    GlyphFlags listedBlank{};
    // Each glyph's ink box (see findGlyphInk): of the file as made, and as the lists were
    // last compiled.
    GlyphInkTable glyphInk{};
    GlyphInkTable listedInk{};
    // The texture's texels, as it was last made: copies of the font share them.
    std::shared_ptr<const std::vector<uint8_t>> texels;
    int texelsWidth = 0;
    int texelsHeight = 0;

    // Reserves the 128 display lists and makes the font from its file.
    bool Init();
    // Brings the GL objects up to date with size, path and spacing.
    bool update();
    bool makeFont();
    bool remakeFont();
    bool rebuildDisplayLists();
    // The text's lines, the first with its pen at (x, y) in window pixels, y growing upward
    // from 0 at the window's top edge; in the caller's colour. The quads are kept in
    // `batch` (the font's last text when none is given) and made again only when stale.
    // With a run, text on whole pixels at scale 1 joins the run instead (flushing a run of
    // another font first); other text flushes the run and is drawn at once.
    void draw(float x, float y, float z, const std::string& text, TextBatch* batch = nullptr,
              TextRun* run = nullptr);
    void release();

    Vector2 layoutText(const std::string& text, bool displacement);
    Vector2 getSize(const std::string& text) { return layoutText(text, false); }
    Vector2 getDisplacement(const std::string& text) { return layoutText(text, true); }
    Vector2 getSizeSmart(const std::string& text);

private:
    friend struct TextRun;
    bool hasLists() const { return listBase != 0; }
    void compileGlyphList(int c);
    void compileGlyphLists();
    void addToRun(TextRun& run, float x, float y, float z, const GlyphQuads& quads) const;
};
