#include "ui/Font.h"

#include "render/device/GlEntryPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "ui/TextLayout.h"

namespace {

Logger& textLog() { return Logs::channel(LogChannel::Text); }

bool contextCurrent() { return platform::currentGLContext() != nullptr; }

int maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 0;
}

int textureUnitCount() {
    static GLint units = 0;
    if (units <= 0) glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return units;
}

unsigned lastListStamp = 0;

// The batch of draws that keep none of their own.
TextBatch& sharedBatch() {
    static TextBatch batch;
    return batch;
}

// Whether a fragment of alpha 0 leaves every buffer as it was under the state the draw
// keeps: the blend it sets adds nothing, no depth or stencil test writes, and the texture's
// alpha reaches the fragment as a factor.
bool zeroAlphaDrawsNothing() {
    if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_COLOR_LOGIC_OP)) return false;
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    if (value != GL_MODULATE) return false;
    value = GL_FUNC_ADD;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    if (value != GL_FUNC_ADD) return false;
    value = GL_FUNC_ADD;
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
    if (value != GL_FUNC_ADD) return false;
    value = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    return value == 0;
}

}  // namespace

bool Font::Init() {
    glListBase(0);
    textLog().write("[Font::Init] init");
    listBase = glGenLists(fontGlyphCount);
    textLog().writeString("listBase:" + std::to_string(listBase));
    // A font without a file name would otherwise count as made, from nothing.
    if (path.text.empty())
        loadError = "no file name given";
    else if (update())
        return true;
    // Written once, at the load: a failed font is tried again at each draw.
    textLog().writeString("[Font::Init] Error loading file '" + path.relative() + "', " + loadError);
    return false;
}

bool Font::update() {
    if (static_cast<int>(size) != builtSize || path.text != builtPath.text) {
        // Without a context only the glyph table can be read, once for a size and path: the
        // font is made again, with its GL objects, once a context is current.
        const bool withGl = contextCurrent();
        if (!withGl && static_cast<int>(size) == readSize && path.text == readPath.text) return true;
        if (!makeFont()) return false;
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

bool Font::makeFont() {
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
    return false;
}

bool Font::remakeFont() {
    textLog().writeString("[Font::remakeFont] remake " + path.relative());
    const std::string absolute = path.absolute();
    std::uint64_t size = 0;
    // Only a regular file is opened: a named pipe would block the open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        platform::openRegularFile(platform::resolveForReading(absolute), size), std::fclose);
    if (!file) {
        textLog().writeString("[Font::remakeFont] Error, font " + absolute + " doesn't exist");
        loadError = "file not found";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bitmap = 1;

    const bool withGl = contextCurrent();
    // Without a context any size the format allows is read; the check against the
    // driver's limit comes when the font is made with its texture.
    FontFileResult read = readFontFile(bytes.data(), bytes.size(), withGl ? maxTextureSize() : 1 << 16);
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
    glGenTextures(1, &texture);
    hasTexture = 1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are W bytes, whatever W is
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, data.width, data.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 data.bitmap.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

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

    glViewport(0, 0, width, height);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, -height, 0, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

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
// nearest texel is what the linear filter gives, for less work a pixel. The filter stays as
// the last draw set it: set for every draw, it made the GL take the texture's state anew
// each time.
void useFilter(GLint filter) {
    GLint current = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &current);
    if (current == filter) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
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
    constexpr int stride = 9;
    // The colour array leaves the current colour undefined; the caller's is kept.
    GLfloat color[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, color);
    beginTextState(font->texture);
    beginArrays();
    glEnableClientState(GL_COLOR_ARRAY);
    useFilter(GL_NEAREST);
    const float* v = vertices.data();
    glVertexPointer(3, GL_FLOAT, stride * sizeof(float), v);
    glTexCoordPointer(2, GL_FLOAT, stride * sizeof(float), v + 3);
    glColorPointer(4, GL_FLOAT, stride * sizeof(float), v + 5);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(used / stride));
    glPopClientAttrib();
    endTextState();
    glColor4fv(color);
    used = 0;
    font = nullptr;
}

void Font::draw(float x, float y, float z, const std::string& text, TextBatch* batch, TextRun* run) {
    update();
    TextBatch& kept = batch ? *batch : sharedBatch();
    // Blank glyphs (spaces) are sent only where a zero alpha could change a buffer.
    const bool leaveOutBlanks = zeroAlphaDrawsNothing();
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
        if (run->font != this || !nearest) run->flush();
        if (nearest) {
            run->font = this;
            if (drawn) addToRun(*run, x, y, z, kept.quads);
            return;
        }
    }

    beginTextState(texture);
    if (drawn) {
        beginArrays();
        useFilter(nearest ? GL_NEAREST : GL_LINEAR);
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

void Font::addToRun(TextRun& run, float x, float y, float z, const GlyphQuads& quads) const {
    GLfloat color[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, color);
    // Whole pixels plus whole pixels: the places are those the line's translation gave.
    float d = 0;
    for (const GlyphQuads::Line& line : quads.lines) {
        const float left = std::trunc(x);
        const float top = std::trunc(y - d);
        const float* corner = quads.corners.data() + static_cast<size_t>(line.firstCorner) * 4;
        const size_t at = run.used;
        run.used += static_cast<size_t>(line.cornerCount) * 9;
        if (run.vertices.size() < run.used) run.vertices.resize(std::max(run.used, 2 * run.vertices.size()));
        float* out = run.vertices.data() + at;
        for (int c = 0; c < line.cornerCount; ++c, corner += 4, out += 9) {
            out[0] = corner[0] + left;
            out[1] = corner[1] + top;
            out[2] = z;
            out[3] = corner[2];
            out[4] = corner[3];
            std::copy(color, color + 4, out + 5);
        }
        d += leading * lineHeight;
    }
}

void Font::release() {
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
