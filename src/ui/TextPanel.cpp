/*
 * Keeps a text's box in step with the text's measured size and draws it with fixed-function
 * OpenGL. Setting the text measures it and resizes the box. Drawing resolves the font, remeasures
 * if its spacing or leading changed, turns position and box into window units, then scales the
 * glyphs to fill the box. Both paths share one cached measurement, and drawing leaves behind the
 * corner and size it used. Coordinates have y upward with zero at the window's top, so places
 * inside the window have negative y.
 */
#include "ui/TextPanel.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "ui/FontManager.h"
#include "ui/PercentBox.h"

namespace {

// Without engine settings the window counts as 1024 by 768.
int windowWidth() { return engineSettings ? engineSettings->width : 1024; }
int windowHeight() { return engineSettings ? engineSettings->height : 768; }

}  // namespace

// The numbers are kept as given; draw converts them on each call, using the percent flag and
// window height of that moment.
void TextPanel::setScissor(float x, float y, float w, float h) {
    scissorRect[0] = x;
    scissorRect[1] = y;
    scissorRect[2] = w;
    scissorRect[3] = h;
    scissorOn = true;
}

void TextPanel::setFont(const std::string& fontName) {
    if (const int* chosen = fontManager.fontNames.at(fontName)) {
        // Compared before the assignment, since a different font earns a fresh report from draw.
        // An unknown name leaves the current font in place.
        if (*chosen != font) noFontReported = false;
        font = *chosen;
    } else
        ScriptMessages::instance().add("Error, no font named '" + fontName + "'");
}

Vector2 TextPanel::measure(int f) {
    const Font* current = fontManager.font(f);
    // With no font object there is nothing to key the cache on, so the size is asked for directly.
    if (!current) return fontManager.getSize(f, text);
    Measured& m = measured;
    // The pointer alone is not enough, because the same font object can take a new size, file,
    // spacing or leading.
    if (m.font == current && m.index == f && m.size == current->size && m.listStamp == current->listStamp &&
        m.spacing == current->spacing && m.leading == current->leading && m.lineHeight == current->lineHeight &&
        m.text == text && m.path == current->path.text)
        return m.value;
    // Measuring may make the font again (a new size or file): the key is taken after it.
    const Vector2 value = fontManager.getSize(f, text);
    m.font = current;
    m.index = f;
    m.text = text;
    m.path = current->path.text;
    m.size = current->size;
    m.listStamp = current->listStamp;
    m.spacing = current->spacing;
    m.leading = current->leading;
    m.lineHeight = current->lineHeight;
    m.value = value;
    return value;
}

bool TextPanel::setText(const std::string& newText) {
    // With no fonts the new text is dropped and the old one stays.
    if (fontManager.fontCount() == 0) {
        Logs::instance().write("Error, could not set text.  No fonts loaded");
        return false;
    }
    if (newText != text) noFontReported = false;
    text = newText;
    const int f = font == -1 ? fontManager.getDefaultFont() : font;
    float rx = 1;
    float ry = 1;
    // The ratio needs the old text size, so it is taken before measuring. A text 200 wide in a box
    // 0.5 wide gives 400; a new text 300 wide then gets a box 300 / 400 = 0.75 wide.
    if (percent && textSize.x != 0 && textSize.y != 0) {
        rx = textSize.x / scale.x;
        ry = textSize.y / scale.y;
    }
    textSize = measure(f);
    scale = Vector2(textSize.x / rx, textSize.y / ry);
    return false;
}

void TextPanel::draw(const Layer2dGl& gl, TextRun* run) {
    // Written as a negation so that a NaN alpha also skips the drawing.
    if (!visible || !(color.w > 0)) return;
    if (fontManager.fontCount() == 0) {
        if (!noFontReported)
            Logs::instance().write("Error, trying to draw a text panel when there are no loaded fonts.");
        noFontReported = true;
        return;
    }
    // An index past the loaded fonts falls back to the default font as well.
    const int f = font == -1 || font >= fontManager.fontCount() ? fontManager.getDefaultFont() : font;
    if (const Font* used = fontManager.font(f)) {
        // The box was sized under the old spacing, so setting the same text again refreshes it. If
        // the leading changed too, the second call finds the size already cached.
        if (measuredSpacing != used->spacing) {
            setText(text);
            measuredSpacing = used->spacing;
        }
        if (measuredLeading != used->leading) {
            setText(text);
            measuredLeading = used->leading;
        }
    }

    const int winW = windowWidth();
    const int winH = windowHeight();
    const PercentBox box = percentBox(smartCenter, winW, winH);
    if (scissorOn) {
        // A run is drawn after the scissor is off again: what it holds goes now, and this
        // text on its own.
        if (run) run->flush();
        run = nullptr;
        glEnable(GL_SCISSOR_TEST);
        const ScissorRect s = scissorRectFor(scissorRect, percent, box, winH);
        glScissor(s.x, s.y, s.width, s.height);
    }

    float x = pos.x, y = pos.y, w = scale.x, h = scale.y;
    // In percent mode pos and scale are fractions of the box: pos.x 0.5 in a box at 100 and 800
    // wide gives 500.
    if (percent) {
        x = box.x + pos.x * box.width;
        y = box.y + pos.y * box.height;
        w = scale.x * box.width;
        h = scale.y * box.height;
    }
    const float z = pos.z;
    const Vector2 size = measure(f);
    const float tx = size.x;
    const float ty = size.y;
    // A text that measures nothing (empty, or only line breaks) has no aspect to keep and
    // no extent to stretch: the box stays as given and glyphs keep their size.
    const bool measured = tx > 0 && ty > 0;
    if (keepAspectRatio && measured) {
        // Text of 200 by 50 has r = 4. In a 100 by 100 box the width is the limit, so h becomes
        // 25; in a 400 by 50 box the height is, so w becomes 200.
        const float r = tx / ty;
        if (w <= r * h) {
            if (ty > tx)
                w = r * h;
            else
                h = w / r;
        } else {
            if (tx > ty)
                w = r * h;
            else
                h = w / r;
        }
    }
    // Replaces pos: in a 1024 by 768 window a 200 by 50 box gets its top-left corner at 412, -359.
    if (center) {
        x = static_cast<float>(winW / 2) - w / 2;
        y = -static_cast<float>(winH / 2) + h / 2;
    }
    const float sx = tx > 0 ? w / tx : 1;
    const float sy = ty > 0 ? h / ty : 1;

    glColor4f(color.x, color.y, color.z, color.w);
    const TextDrawState state{color, gl.zeroAlphaWritesNothing()};
    if (align == "center") {
        // Here pos is the middle of the text, so the corner lies half the scaled size to the left
        // and up.
        const Vector2 smart = fontManager.getSizeSmart(f, text);
        const Vector3 corner(x - smart.x * sx / 2, y + smart.y * sy / 2, z);
        fontManager.drawText(f, corner.x, corner.y, corner.z, text, sx, sy, state, &glyphQuads, run);
        drawnCorner = corner;
    } else if (align == "right") {
        const float step = static_cast<float>(fontManager.getLineHeight(f)) * sy;
        float d = 0;
        // Lines differ in width and so in starting x, which is why they are drawn one by one,
        // without the quad cache that serves the whole text.
        for (const std::string& line : split(text, "\n")) {
            const float lineWidth = fontManager.getSize(f, line).x;
            fontManager.drawText(f, x - lineWidth, y - d, z, line, sx, sy, state, nullptr, run);
            d += step;
        }
        drawnCorner = Vector3(x - w, y, z);
    } else {
        fontManager.drawText(f, x, y, z, text, sx, sy, state, &glyphQuads, run);
        drawnCorner = Vector3(x, y, z);
    }
    drawnSize = Vector2(w, h);
    if (scissorOn) glDisable(GL_SCISSOR_TEST);
}
