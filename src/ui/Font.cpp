#include "ui/Font.h"

#include "render/device/GlEntryPoints.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "render/device/GlRecord.h"
#include "render/passes/MaterialState.h"
#include "ui/TextLayout.h"

namespace {

Logger& textLog() { return Logs::channel(LogChannel::Text); }

bool contextCurrent() { return platform::currentGLContext() != nullptr; }

int maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 0;
}

unsigned lastListStamp = 0;

}  // namespace

bool Font::Init() {
    glListBase(0);
    textLog().write("[Font::Init] init");
    if (!hasLists()) listBase = glGenLists(fontGlyphCount);
    textLog().writeString("listBase:" + std::to_string(listBase));
    // A font without a file name would otherwise count as made, from nothing.
    if (path.text.empty()) {
        loadError = "no file name given";
        loadErrorSaid = false;
        reportLoadFailure("Font::Init");
        return false;
    }
    return bringUpToDate("Font::Init");
}

void Font::renew(const Path& file) {
    const unsigned int lists = listBase;
    std::string kept = std::move(name);
    if (hasTexture && contextCurrent()) glDeleteTextures(1, &texture);
    *this = Font();
    listBase = lists;
    name = std::move(kept);
    path = file;
    // What was measured or placed with the font it was is made again, whether or not the
    // new one gets its lists.
    listStamp = ++lastListStamp;
}

bool Font::update() { return bringUpToDate("Font::update"); }

bool Font::bringUpToDate(const char* caller) {
    if (static_cast<int>(size) != builtSize || path.text != builtPath.text) {
        // Without a context only the glyph table can be read, once for a size and path: the
        // font is made again, with its GL objects, once a context is current.
        const bool withGl = contextCurrent();
        if (!withGl && static_cast<int>(size) == readSize && path.text == readPath.text) return true;
        // A failed make is said once and not tried again at each draw, which logged it every
        // frame; another size or file is tried.
        if (static_cast<int>(size) == failedSize && path.text == failedPath.text) return false;
        if (!makeFont()) {
            failedSize = static_cast<int>(size);
            failedPath = path;
            reportLoadFailure(caller);
            return false;
        }
        if (!withGl) {
            readSize = static_cast<int>(size);
            readPath = path;
            return true;
        }
        builtSize = static_cast<int>(size);
        builtPath = path;
        return true;
    }
    if (spacing != builtSpacing) {
        rebuildDisplayLists();
        builtSpacing = spacing;
    }
    return true;
}

void Font::reportLoadFailure(const char* caller) {
    const std::string file = path.relative();
    textLog().writeString(std::string("[") + caller + "] Error loading file '" + file + "', " + loadError);
    if (!loadErrorSaid) ScriptMessages::instance().add("Error loading font file '" + file + "', " + loadError);
}

bool Font::makeFont() {
    loadErrorSaid = false;
    const std::string stem = fileStem(path.text);
    if (stem.empty()) {
        textLog().writeString("Error, file " + stem);
        loadError = "no file name given";
        return false;
    }
    if (extensionOf(path.text) == "qzf") return remakeFont();
    ScriptMessages::instance().add("ERROR, could not make font '" + path.relative() +
                                   "' because freetype is not included with this build.");
    loadError = "only .qzf font files can be read";
    loadErrorSaid = true;
    return false;
}

bool Font::remakeFont() {
    textLog().writeString("[Font::remakeFont] remake " + path.relative());
    std::uint64_t size = 0;
    std::string cause;
    // Only a regular file is opened: a named pipe would block the open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path.osName(), size, cause),
                                                               std::fclose);
    if (!file) {
        textLog().writeString("[Font::remakeFont] Error, font " + path.absolute() + " doesn't exist: " + cause);
        loadError = cause;
        return false;
    }
    bitmap = 1;

    const bool withGl = contextCurrent();
    // Without a context any size the format allows is read; the check against the
    // driver's limit comes when the font is made with its texture.
    const int largest = withGl ? maxTextureSize() : 1 << 16;
    // The header says what the file must hold before any more of it is read: a file of any
    // size that is no font, or does not hold what it says, costs its first bytes.
    std::vector<uint8_t> bytes(fontSizesEnd);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    uint64_t needed = 0;
    FontFileResult read = checkFontHeader(bytes.data(), bytes.size(), size, largest, needed);
    if (read.error == FontFileError::None) {
        const std::size_t start = bytes.size();
        bytes.resize(static_cast<std::size_t>(needed));
        bytes.resize(start + std::fread(bytes.data() + start, 1, bytes.size() - start, file.get()));
        read = readFontFile(bytes.data(), bytes.size(), largest);
    }
    if (read.error == FontFileError::BadMagic || extensionOf(path.text) != "qzf") {
        Logs::instance().writeString("unknown font format :" + read.magic);
        loadError = "not a font file";
        return false;
    }
    if (read.error == FontFileError::BadSize) {
        textLog().writeString("[Font::remakeFont] Error, font " + path.relative() + " has an unusable texture size " +
                              std::to_string(read.data.width) + " x " + std::to_string(read.data.height));
        loadError = "unusable texture size";
        return false;
    }
    if (read.error == FontFileError::Truncated) {
        textLog().writeString("[Font::remakeFont] Error, font " + path.relative() +
                              " is shorter than its header and pixels");
        loadError = "shorter than its header and pixels";
        return false;
    }

    FontFileData& data = read.data;
    glyphs = data.glyphs;
    lineHeight = data.lineHeight;
    placeGlyphs(glyphs, data.width, data.height, lineHeight);
    blankGlyphs = findBlankGlyphs(glyphs, data.width, data.height, data.bitmap);
    glyphInk = findGlyphInk(glyphs, data.width, data.height, data.bitmap);
    if (!withGl) return true;

    if (hasTexture) glDeleteTextures(1, &texture);
    texels.reset();
    glGenTextures(1, &texture);
    hasTexture = 1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    textureFilter = std::make_shared<int>(GL_LINEAR);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are W bytes, whatever W is
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, data.width, data.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 data.bitmap.data());
    glPopClientAttrib();
    texels = std::make_shared<const std::vector<uint8_t>>(std::move(data.bitmap));
    texelsWidth = data.width;
    texelsHeight = data.height;

    // A font first set up before the window existed got no lists then.
    if (!hasLists()) listBase = glGenLists(fontGlyphCount);
    compileGlyphLists();
    return true;
}

void Font::compileGlyphLists() {
    if (!hasLists()) return;
    for (int c = 0; c < fontGlyphCount; ++c) compileGlyphList(c);
    listedGlyphs = glyphs;
    listedSpacing = spacing;
    listedBlank = blankGlyphs;
    listedInk = glyphInk;
    listStamp = ++lastListStamp;
}

void Font::compileGlyphList(int c) {
    if (!hasLists()) return;  // never list 0 onward: those belong to other fonts
    const FontGlyph& g = glyphs[static_cast<size_t>(c)];
    const GLuint list = listBase + static_cast<GLuint>(c);
    const float w = static_cast<float>(g.width);
    const float h = static_cast<float>(g.height);
    glDeleteLists(list, 1);
    glNewList(list, GL_COMPILE);
    glPushMatrix();
    glTranslatef(g.offsetX, g.offsetY, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(g.texLeft, g.texBottom);
    glVertex3f(0, -h, 0);
    glTexCoord2f(g.texLeft, g.texTop);
    glVertex3f(0, 0, 0);
    glTexCoord2f(g.texRight, g.texTop);
    glVertex3f(w, 0, 0);
    glTexCoord2f(g.texRight, g.texBottom);
    glVertex3f(w, -h, 0);
    glEnd();
    glPopMatrix();
    glTranslatef(g.advanceX * spacing, 0, 0);
    glEndList();
}

bool Font::rebuildDisplayLists() {
    glListBase(0);
    compileGlyphLists();
    return true;
}

namespace {

// The state of a text draw over the window, the caller's matrices kept; undone by
// endTextState.
void beginTextState(GLuint texture) {
    const int width = engineSettings ? engineSettings->width : 1024;
    const int height = engineSettings ? engineSettings->height : 768;

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Around the renderer's record: the viewport is the 2D pass's, and endTextState pops both
    // matrices back.
    windowProjection(nullptr, width, height, windowPixels(width, height));

    if (glActiveTextureARB) {  // loaded at start-up, where the engine requires it
        const int units = textureUnitCount();
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glDisable(GL_TEXTURE_CUBE_MAP);
        // Units up to 8, as far as the driver has them.
        for (int unit = 1; unit <= 8 && unit < units; ++unit) {
            glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
            glDisable(GL_TEXTURE_2D);
            if (unit <= 2) glDisable(GL_TEXTURE_CUBE_MAP);
        }
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void endTextState() {
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glListBase(0);
}

// Texels one to one on whole pixels: every sample lies on a texel's centre, where the
// nearest texel is what the linear filter gives, for less work a pixel. The filter of the
// font's bound texture stays as the last draw set it: set for every draw, it made the GL take
// the texture's state anew each time.
void useFilter(const Font& font, GLint filter) {
    if (font.textureFilter && *font.textureFilter == filter) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (font.textureFilter) *font.textureFilter = filter;
}

// The arrays of the caller are left as they were.
void beginArrays() {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (glClientActiveTextureARB) glClientActiveTextureARB(GL_TEXTURE0_ARB);
    if (glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

void TextRun::flush() {
    if (used == 0 || !font) {
        used = 0;
        font = nullptr;
        return;
    }
    // The colour array leaves the current colour undefined; the caller's is kept.
    glPushAttrib(GL_CURRENT_BIT);
    beginTextState(font->texture);
    beginArrays();
    glEnableClientState(GL_COLOR_ARRAY);
    const float* v = vertices.data();
    GLsizei corners = static_cast<GLsizei>(used / runCornerFloats);
    lastStrips = 0;
    if (drawStrips()) {
        v = stripCorners.data();
        corners = static_cast<GLsizei>(stripCorners.size() / runCornerFloats);
        lastStrips = strips.strips.size();
    } else {
        useFilter(*font, GL_NEAREST);
    }
    glVertexPointer(3, GL_FLOAT, runCornerFloats * sizeof(float), v);
    glTexCoordPointer(2, GL_FLOAT, runCornerFloats * sizeof(float), v + 3);
    glColorPointer(4, GL_FLOAT, runCornerFloats * sizeof(float), v + 5);
    glDrawArrays(GL_QUADS, 0, corners);
    glPopClientAttrib();
    endTextState();
    glPopAttrib();
    used = 0;
    font = nullptr;
}

TextRun::~TextRun() {
    // Left to the context when it is gone or not current.
    if (!texturesContext || platform::currentGLContext() != texturesContext) return;
    for (const StripTexture& t : textures)
        if (t.name) glDeleteTextures(1, &t.name);
}

// Composes the strips and binds a texture holding their image, under the state the run is
// drawn with; false, the font's texture left bound, where the glyphs' quads are to be drawn.
bool TextRun::drawStrips() {
    if (stripLimit <= 0 || !font->texels || !zeroAlphaWritesNothing) return false;
    const AlphaImageView atlas{font->texels->data(), font->texelsWidth, font->texelsHeight};
    // A run too large for a 4096-texel square is drawn as its glyphs rather than held twice.
    const int largest = std::min(stripLimit, 4096);
    if (!composeTextStrips(vertices.data(), used / (4 * runCornerFloats), atlas, largest, strips)) return false;
    if (strips.strips.empty()) return false;

    // Names made in another context are not ours to use (nor to delete).
    const void* context = platform::currentGLContext();
    if (context != texturesContext) {
        for (StripTexture& t : textures) t = StripTexture{};
        texturesContext = context;
    }
    StripTexture& texture = textures[nextTexture++ % std::size(textures)];
    if (!texture.name) glGenTextures(1, &texture.name);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    if (texture.width != strips.width || texture.height < strips.height) {
        const int height = static_cast<int>(std::bit_ceil(static_cast<unsigned>(strips.height)));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, strips.width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        texture.width = strips.width;
        texture.height = height;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, strips.width, strips.height, GL_ALPHA, GL_UNSIGNED_BYTE,
                    strips.texels.data());
    glPopClientAttrib();

    // Each strip's quad, its corners in the glyphs' order, texel for texel over its image.
    const float w = static_cast<float>(texture.width);
    const float h = static_cast<float>(texture.height);
    stripCorners.resize(strips.strips.size() * 4 * runCornerFloats);
    float* out = stripCorners.data();
    for (const TextStrip& s : strips.strips) {
        const float s0 = static_cast<float>(s.imageX) / w;
        const float s1 = (static_cast<float>(s.imageX) + (s.right - s.left)) / w;
        const float t0 = static_cast<float>(s.imageY) / h;
        const float t1 = (static_cast<float>(s.imageY) + (s.top - s.bottom)) / h;
        const float place[4][4] = {
            {s.left, s.bottom, s0, t1}, {s.left, s.top, s0, t0}, {s.right, s.top, s1, t0}, {s.right, s.bottom, s1, t1}};
        for (const auto& p : place) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = s.z;
            out[3] = p[2];
            out[4] = p[3];
            std::copy(s.color, s.color + 4, out + 5);
            out += runCornerFloats;
        }
    }
    return true;
}

void Font::draw(float x, float y, float z, const std::string& text, const TextDrawState& state,
                TextQuadCache* cache, TextRun* run) {
    const Vector4& color = state.color;
    glColor4f(color.x, color.y, color.z, color.w);
    update();
    TextQuadCache& kept = cache ? *cache : lastText;
    // Blank glyphs (spaces) are sent only where a zero alpha could change a buffer.
    const bool leaveOutBlanks = state.zeroAlphaWritesNothing;
    // Text on whole pixels at scale 1 is sampled texel for texel (see useFilter): there a
    // quad needs to cover only its glyph's ink, which spares the rasterizer the rest of the
    // line box that every glyph of a font file spans.
    const bool unscaled = drawScale.x == 1 && drawScale.y == 1;
    const bool inkOnly = leaveOutBlanks && unscaled;
    if (kept.listStamp != listStamp || kept.text != text || kept.blanksLeftOut != leaveOutBlanks ||
        kept.inkAsked != inkOnly) {
        const std::vector<std::string> lines = prepareTextLines(text);
        const GlyphFlags* blanks = leaveOutBlanks ? &listedBlank : nullptr;
        placeGlyphQuads(listedGlyphs, listedSpacing, lines, kept.quads, blanks, inkOnly ? &listedInk : nullptr);
        // Off whole pixels the linear filter reaches past the ink.
        if (inkOnly && !kept.quads.onPixelGrid) placeGlyphQuads(listedGlyphs, listedSpacing, lines, kept.quads, blanks);
        kept.text = text;
        kept.listStamp = listStamp;
        kept.blanksLeftOut = leaveOutBlanks;
        kept.inkAsked = inkOnly;
    }
    // Without lists the font was never made with its texture: it draws nothing.
    const bool drawn = hasLists() && !kept.quads.corners.empty();
    const bool nearest = kept.quads.onPixelGrid && unscaled;
    if (run) {
        if (run->font != this || !nearest || run->zeroAlphaWritesNothing != state.zeroAlphaWritesNothing) run->flush();
        if (nearest) {
            run->font = this;
            run->zeroAlphaWritesNothing = state.zeroAlphaWritesNothing;
            if (drawn) addToRun(*run, x, y, z, kept.quads, color);
            return;
        }
    }

    beginTextState(texture);
    if (drawn) {
        beginArrays();
        useFilter(*this, nearest ? GL_NEAREST : GL_LINEAR);
        const float* corners = kept.quads.corners.data();
        glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), corners);
        glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), corners + 2);
        float d = 0;
        for (const GlyphQuads::Line& line : kept.quads.lines) {
            if (line.cornerCount > 0) {
                glLoadIdentity();
                glTranslatef(std::trunc(x), std::trunc(y - d), z);
                glScalef(drawScale.x, drawScale.y, 1);
                glDrawArrays(GL_QUADS, line.firstCorner, line.cornerCount);
            }
            d += leading * lineHeight * drawScale.y;
        }
        glPopClientAttrib();
    }
    endTextState();
}

void Font::addToRun(TextRun& run, float x, float y, float z, const GlyphQuads& quads, const Vector4& color) const {
    // Whole pixels plus whole pixels: the places are those the line's translation gave.
    float d = 0;
    for (const GlyphQuads::Line& line : quads.lines) {
        const float left = std::trunc(x);
        const float top = std::trunc(y - d);
        const float* corner = quads.corners.data() + static_cast<size_t>(line.firstCorner) * 4;
        const size_t at = run.used;
        run.used += static_cast<size_t>(line.cornerCount) * runCornerFloats;
        if (run.vertices.size() < run.used) run.vertices.resize(std::max(run.used, 2 * run.vertices.size()));
        float* out = run.vertices.data() + at;
        for (int c = 0; c < line.cornerCount; ++c, corner += 4, out += runCornerFloats) {
            out[0] = corner[0] + left;
            out[1] = corner[1] + top;
            out[2] = z;
            out[3] = corner[2];
            out[4] = corner[3];
            out[5] = color.x;
            out[6] = color.y;
            out[7] = color.z;
            out[8] = color.w;
        }
        d += leading * lineHeight;
    }
}

void Font::release() {
    texels.reset();
    // Names can only be freed in the context that made them; once it is gone, so are they.
    if (!contextCurrent()) return;
    glListBase(0);
    if (hasLists()) glDeleteLists(listBase, fontGlyphCount);
    if (hasTexture) glDeleteTextures(1, &texture);
}

Vector2 Font::layoutText(const std::string& text, bool displacement) {
    if (text.empty()) return Vector2(0, 0);
    update();
    return layoutTextLines(FontMetrics{glyphs, lineHeight, spacing, leading}, prepareTextLines(text), displacement);
}

Vector2 Font::getSizeSmart(const std::string& text) {
    if (text.empty()) return Vector2(0, 0);
    update();
    return smartSizeOfLines(FontMetrics{glyphs, lineHeight, spacing, leading}, prepareTextLines(text));
}
