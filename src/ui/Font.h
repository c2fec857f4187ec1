#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/Vector2.h"
#include "core/Vector4.h"
#include "ui/FontFile.h"
#include "ui/TextLayout.h"
#include "ui/TextStrips.h"

// A text's glyph quads kept between draws, with what they were made from: they are made
// again when the text or the font's glyph lists change.
struct TextQuadCache {
    GlyphQuads quads;
    std::string text;
    unsigned listStamp = 0;  // 0: never made
    bool blanksLeftOut = false;  // the quads of blank glyphs were left out
    bool inkAsked = false;       // the quads were asked to cover only the glyphs' ink
};

// The state a text is drawn under, as its caller set it: the draw reads it here instead of
// asking the GL.
struct TextDrawState {
    Vector4 color{1, 1, 1, 1};
    // A fragment of alpha 0 leaves every buffer as it was under the caller's state and the
    // text's own (see Layer2dGl): no depth or stencil test, logic op or program, the blend
    // adding, the texture environment modulating.
    bool zeroAlphaWritesNothing = false;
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
    // The state of the draws it holds (a draw under another state sends the run first).
    bool zeroAlphaWritesNothing = false;
    // The context's largest texture side, for the strips' image; 0 draws the glyphs' quads.
    // Its owner allows strips where they were measured to pay: on a rasterizer that runs on
    // the CPU.
    int stripLimit = 0;
    // x, y, z, s, t, r, g, b, a a corner: the first `used` floats are the run's, the rest is
    // room kept for the next runs, so that gathering writes without filling it first.
    std::vector<float> vertices;
    std::size_t used = 0;
    bool empty() const { return used == 0; }
    // Draws what was gathered, in the order it came, and empties the run: as strips of the
    // glyphs (see composeTextStrips) where they are allowed, a fragment of alpha 0 changes
    // nothing and the font's texels are at hand, else as the glyphs' quads. The caller's
    // current colour is kept.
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
    bool loadErrorSaid = false;  // makeFont already told the script messages why
    // The size and path whose make failed last: they are not tried again.
    int failedSize = -1;
    Path failedPath;
    // The glyphs and spacing the lists were last compiled with, and a stamp no other
    // compile of any font has: a text's quads made under the same stamp are the same.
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
    // The filter the texture was given last, shared with the copies that share the texture.
    std::shared_ptr<int> textureFilter;
    // The quads of the last text drawn without a cache of its own.
    TextQuadCache lastText;

    // Reserves the 128 display lists, unless it holds them, and makes the font from its file.
    bool Init();
    // Becomes a new font of that file, as a font just built is, keeping its name and display
    // lists (compiled anew when it is made) and freeing its texture: for a font loaded again
    // in its place. Copies that shared the texture lose it. Init makes it.
    void renew(const Path& file);
    // Brings the GL objects up to date with size, path and spacing. A failed make is logged
    // and told to the script messages once; that size and path are not tried again.
    bool update();
    bool makeFont();
    bool remakeFont();
    bool rebuildDisplayLists();
    // The text's lines, the first with its pen at (x, y) in window pixels, y growing upward
    // from 0 at the window's top edge; in the state's colour, which it makes current. The
    // quads are kept in `cache` (the font's last text when none is given) and made again
    // only when stale. With a run, text on whole pixels at scale 1 joins the run instead
    // (flushing a run of another font or state first); other text flushes the run and is
    // drawn at once.
    void draw(float x, float y, float z, const std::string& text, const TextDrawState& state,
              TextQuadCache* cache = nullptr, TextRun* run = nullptr);
    // Frees the GL names in the current context; with none current they are left alone (the
    // context that made them is gone at the end of the run, and they with it).
    void release();

    Vector2 layoutText(const std::string& text, bool displacement);
    Vector2 getSize(const std::string& text) { return layoutText(text, false); }
    Vector2 getDisplacement(const std::string& text) { return layoutText(text, true); }
    Vector2 getSizeSmart(const std::string& text);

private:
    friend struct TextRun;
    bool hasLists() const { return listBase != 0; }
    // update(), a failure logged under the caller's name.
    bool bringUpToDate(const char* caller);
    void reportLoadFailure(const char* caller);
    void compileGlyphList(int c);
    void compileGlyphLists();
    void addToRun(TextRun& run, float x, float y, float z, const GlyphQuads& quads, const Vector4& color) const;
};
