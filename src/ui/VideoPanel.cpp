/*
 * Keeps a panel's slots, opens what their texts name and draws the result as one textured quad. A
 * slot holds only a text; that text is the key into the map of video sources or of pictures, so
 * slots with equal texts share one source and one texture. Loading a slot fills those maps, the
 * setters keep per-slot values and pass them on to a source that is already open, and drawing
 * looks every slot up again by its text. Loading, drawing and destruction make OpenGL calls, so
 * they need the context current.
 */
#include "ui/VideoPanel.h"

#include <algorithm>

#include "core/EngineSettings.h"
#include "core/ScriptMessages.h"
#include "media/VideoSource.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/passes/MaterialState.h"

namespace {

// The prefix picks the kind of source. It stays part of the map key and is cut off only to get the
// file name or camera number.
const std::string cameraPrefix = "camera:";
const std::string filePrefix = "file:";
const std::string picturePrefix = "picture:";

// A text shorter than the prefix compares as unequal, and position 0 is valid even for an empty
// text, so nothing throws.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// The GL texture a source's frames are uploaded into, with the first frame drawn.
void makeTexture(VideoSource& source) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    source.texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    source.update();
    // The null pointer reserves storage only; the pixels arrive through upload, which needs a
    // texture of this size to exist.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, source.dibWidth(), source.dibHeight(), 0, GL_BGR, GL_UNSIGNED_BYTE,
                 nullptr);
    // No mipmaps are made, and the default minifying filter would need them, leaving the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// The current frame into the bound texture; rows are padded to 4 bytes.
void upload(const VideoSource& source) {
    // The unpack alignment is client state shared with other uploads, so it is saved here and put
    // back after the call. A row of 5 pixels has 15 bytes and is read as 16.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source.dibWidth(), source.dibHeight(), GL_BGR, GL_UNSIGNED_BYTE,
                    source.dibBits());
    glPopClientAttrib();
}

}  // namespace

// The panel owns its sources and the textures of both maps. The texture name is read from the
// source, so it is deleted before the source is. Programs are not deleted here; they were made in
// the manager.
VideoPanel::~VideoPanel() {
    for (auto& [text, source] : videoSources) {
        if (source->texture) glDeleteTextures(1, &source->texture);
        delete source;
    }
    for (auto& [text, texture] : pictures) {
        const GLuint name = static_cast<GLuint>(texture);
        glDeleteTextures(1, &name);
    }
}

// Returns false, changing nothing, for a slot outside 1 to maxSlot. Otherwise both lists reach at
// least that slot and never shrink: setFps(3, 2) on a new panel leaves rates at 1, 1, 2 and three
// empty slots.
template <typename T>
bool VideoPanel::growTo(int slot, std::vector<T>& list, T filler) {
    if (slot < 1 || slot > maxSlot) return false;
    if (slots.size() < static_cast<size_t>(slot)) slots.resize(static_cast<size_t>(slot));
    if (list.size() < static_cast<size_t>(slot)) list.resize(static_cast<size_t>(slot), filler);
    return true;
}

// Gives null for a slot out of range, an empty one, one holding a picture and one whose source has
// kind None. It never grows the lists, so the getters can ask for any number.
VideoSource* VideoPanel::sourceOf(int slot) {
    if (slot < 1 || static_cast<size_t>(slot) > slots.size()) return nullptr;
    const auto found = videoSources.find(slots[static_cast<size_t>(slot) - 1]);
    return found == videoSources.end() || found->second->kind == VideoSource::None ? nullptr : found->second;
}

bool VideoPanel::openSource(const std::string& text, bool camera) {
    // A source is opened once per text; one that failed stays entered and is not retried.
    if (videoSources.count(text)) return true;
    VideoSource* source = new VideoSource;
    // Entered before opening, so the map owns the source even when opening fails; a later call
    // with the same text then returns true at the top.
    videoSources[text] = source;
    source->powerOfTwo = true;
    if (camera) {
        const std::string rest = text.substr(cameraPrefix.size());
        // Only the exact text "2" selects device 1: "camera:2" gives 1, while "camera:1" and any
        // other ending give 0.
        if (!source->initDevice(rest == "2" ? 1 : 0)) {
            report("error, could not access camera");
            return false;
        }
    } else if (!source->sourceAvi(text.substr(filePrefix.size()).c_str())) {
        report("error loading video");
        return false;
    }
    makeTexture(*source);
    return true;
}

// Closes the file only when no slot holds the text any more. The source object and its texture
// stay in the map until the panel is destroyed. A picture's text is not found among the sources,
// so its texture stays too.
void VideoPanel::releaseUnnamed(const std::string& text) {
    if (text.empty() || std::find(slots.begin(), slots.end(), text) != slots.end()) return;
    if (const auto found = videoSources.find(text); found != videoSources.end()) found->second->closeFile();
}

bool VideoPanel::loadSlot(int slot, const std::string& source) {
    // No slot 0 or below: refused without change.
    if (slot < 1 || slot > maxSlot) return false;
    if (slots.size() < static_cast<size_t>(slot)) slots.resize(static_cast<size_t>(slot));
    std::string& entry = slots[static_cast<size_t>(slot) - 1];
    // A copy, because the next line overwrites the entry it came from.
    const std::string replaced = entry;
    entry = source;
    // The new text must already be in the slot, or the search would find the old one there and
    // never close it. With "file:a.avi" in slots 1 and 2, replacing slot 1 keeps the file open for
    // slot 2.
    if (replaced != source) releaseUnnamed(replaced);
    // An empty text clears the slot and counts as success. In the cases below the text stays in
    // the slot even when loading fails.
    if (source.empty()) return true;
    if (startsWith(source, cameraPrefix)) return openSource(source, true);
    if (startsWith(source, filePrefix)) return openSource(source, false);
    if (startsWith(source, picturePrefix)) {
        const std::string file = source.substr(picturePrefix.size());
        const int texture = loadTexture(Path(file));
        if (texture == -1) {
            report("Error loading file '" + file + "', " + imageDataOf(-1).error);
            return false;
        }
        // A reloaded picture frees the texture it replaces.
        const auto old = pictures.find(source);
        // If the loader returns the name already held, deleting it would destroy the texture just
        // loaded.
        if (old != pictures.end() && old->second != texture) {
            const GLuint name = static_cast<GLuint>(old->second);
            glDeleteTextures(1, &name);
        }
        pictures[source] = texture;
        ScriptMessages::instance().note("picture '" + file + "', loaded successfully");
        return true;
    }
    report("error, unknown video source type '" + source + "', should be file:, picture: or camera:");
    return false;
}

// Programs are cached by their full text. An empty text keeps the current program. A text that
// fails to load leaves shader at -1, so the panel draws without a program, and it is not cached,
// so the next call tries it again.
bool VideoPanel::setShader(ShaderManager& manager, const std::string& programText) {
    if (programText.empty()) return true;
    const auto found = shaders.find(programText);
    if (found != shaders.end()) {
        shader = found->second;
        return true;
    }
    shader = manager.addFragmentShaderFromCode(programText);
    if (shader == -1) {
        report("error loading shader");
        return false;
    }
    shaders[programText] = shader;
    return true;
}

// An index below 1 reads parameter 1, and one above maxSlot gives a default vector. Reading can
// grow the list, and draw sends every entry of it to the program.
Vector4 VideoPanel::getShaderParameter(int index) {
    index = index < 1 ? 1 : index;
    if (index > maxSlot) return Vector4();
    if (shaderParameters.size() < static_cast<size_t>(index)) shaderParameters.resize(static_cast<size_t>(index));
    return shaderParameters[static_cast<size_t>(index) - 1];
}

// Parameter numbers below 1 are taken as 1, whereas slot numbers below 1 are refused.
bool VideoPanel::setShaderParameter(int index, const Vector4& value) {
    index = index < 1 ? 1 : index;
    if (index > maxSlot) return false;
    if (shaderParameters.size() < static_cast<size_t>(index)) shaderParameters.resize(static_cast<size_t>(index));
    shaderParameters[static_cast<size_t>(index) - 1] = value;
    return true;
}

void VideoPanel::setAutoplay(int slot, bool on) {
    if (!growTo(slot, autoplay, true)) return;
    autoplay[static_cast<size_t>(slot) - 1] = on;
    if (VideoSource* source = sourceOf(slot)) source->setPlaying(on);
}

void VideoPanel::setFrame(int slot, float frame) {
    if (!growTo(slot, frames, 0.0f)) return;
    frames[static_cast<size_t>(slot) - 1] = frame;
    if (VideoSource* source = sourceOf(slot)) {
        // The number is kept as given for getFrame to return, next to the whole index derived from
        // it.
        source->requestedFrame = frame;
        source->frame = VideoSource::frameIndexOf(frame);
    }
}

// Reads the open source, not the stored list, so a slot without one gives 0 even after setFrame;
// getFps does the same.
float VideoPanel::getFrame(int slot) {
    const VideoSource* source = sourceOf(slot);
    return source ? source->requestedFrame : 0.0f;
}

void VideoPanel::setFps(int slot, float rate) {
    if (!growTo(slot, rates, 1.0f)) return;
    rates[static_cast<size_t>(slot) - 1] = rate;
    if (VideoSource* source = sourceOf(slot)) source->fps = rate;
}

float VideoPanel::getFps(int slot) {
    const VideoSource* source = sourceOf(slot);
    return source ? source->fps : 0.0f;
}

Vector4 VideoPanel::rectangle() const {
    if (!percent) return Vector4(pos.x, pos.y, scale.x, scale.y);
    const float width = engineSettings ? static_cast<float>(engineSettings->width) : 0.0f;
    const float height = engineSettings ? static_cast<float>(engineSettings->height) : 0.0f;
    return Vector4(pos.x * width, pos.y * height, scale.x * width, scale.y * height);
}

void VideoPanel::draw(ShaderManager& manager) {
    if (!visible) return;
    // Units 1 to 7 (eight units, as far as the context has them), then unit 0, which stays
    // selected.
    const int units = textureUnitCount();
    // Texturing is switched off on these units first, so that one left enabled by earlier drawing
    // does not mix into this quad. With four units the loop runs from 3 down to 0.
    for (int unit = std::min(7, units - 1); unit >= 0; --unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glColor4f(color.x, color.y, color.z, color.w);
    if (shader == -1) {
        unbindPrograms();
    } else {
        manager.bind(shader);
        // The list counts from 0, so script parameter 1 is sent as parameter 0.
        for (size_t i = 0; i < shaderParameters.size(); ++i)
            manager.setFragmentParameter(static_cast<int>(i), shaderParameters[i]);
    }
    const Vector4 rect = rectangle();
    const float x = rect.x, y = rect.y, w = rect.z, h = rect.w, z = pos.z;

    for (size_t i = 0; i < slots.size(); ++i) {
        // A slot from the fifth on binds on the unit selected last.
        if (i < 4 && static_cast<int>(i) < units) glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(i));
        const std::string& text = slots[i];
        if (startsWith(text, picturePrefix)) {
            const auto picture = pictures.find(text);
            glEnable(GL_TEXTURE_2D);
            // A picture that never loaded binds texture 0, so the unit does not show what was
            // bound there before.
            glBindTexture(GL_TEXTURE_2D, picture == pictures.end() ? 0 : static_cast<GLuint>(picture->second));
            continue;
        }
        const auto found = videoSources.find(text);
        // A source that failed to open has no frame: its slot is skipped.
        if (found == videoSources.end() || !found->second->dibBits()) continue;
        VideoSource& source = *found->second;
        if (!source.texture) makeTexture(source);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, source.texture);
        // The source moves on before its frame is copied, and upload writes into whatever is
        // bound, so the bind above has to come first.
        source.update();
        upload(source);
    }

    // t runs from 0 to -1: with GL_REPEAT the bottom-up frame shows upright.
    glBegin(GL_QUADS);
    // These calls set the coordinates of unit 0 only. y points up, so the quad hangs down from its
    // top edge: y 600 and h 300 span 600 to 300.
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x, y, z);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x + w, y, z);
    glTexCoord2f(1.0f, -1.0f);
    glVertex3f(x + w, y - h, z);
    glTexCoord2f(0.0f, -1.0f);
    glVertex3f(x, y - h, z);
    glEnd();
    // The program and the enabled units stay for the caller; unit 0 is selected again so
    // that the next 2D draw binds where it expects.
    glActiveTextureARB(GL_TEXTURE0_ARB);
}
