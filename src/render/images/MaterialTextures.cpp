// The texture entries of materials, made from image files.
#include "render/images/TextureImages.h"

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "render/images/ImageData.h"
#include "render/images/ImageTools.h"
#include "render/images/TextureLibrary.h"
#include "render/images/Textures.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/TextureImage.h"

bool loadTextureImage(TextureImage& entry, Path file, bool normalMap, std::string& cause) {
    if (normalMap) {
        // The height's reason is kept even if the load succeeds, so a later failure in this branch
        // returns whatever the reader said.
        ImageData height = loadImage(file);
        cause = height.reason();
        if (!height.loaded || !height.pixels) return false;
        // Releases the height's pixels on success and on failure, so just the new buffer is left
        // to let go here.
        ImageData normals = makeNormalMap(height);
        if (!normals.pixels) return false;
        // The entry only borrows the buffer for the upload. It stays owned by `normals`, and the
        // entry's pointer is cleared after the release so that it doesn't dangle.
        entry.pixels = normals.pixels;
        entry.width = normals.width;
        entry.height = normals.height;
        entry.bytesPerPixel = static_cast<uint16_t>(normals.bytesPerPixel);
        std::string problem;
        const bool uploaded = uploadTextureImage(entry, &problem);
        // The stored entry keeps no pixels: the GL texture holds them now.
        normals.releasePixels();
        entry.pixels = nullptr;
        // A normal map the GL did not take is refused, not drawn black.
        if (!uploaded && !problem.empty()) {
            Logs::channel(LogChannel::Renderer).writeString("normal map of '" + file.relative() + "': " + problem);
            // The upload may have created a GL name before it failed; that texture is deleted
            // because the entry is being refused.
            if (entry.isUploaded()) {
                const GLuint name = entry.glId;
                glDeleteTextures(1, &name);
            }
            return false;
        }
        return true;
    }
    ImageData failure;
    int glName = loadTexture(file, failure);
    if (glName == -1) {
        // Set before the libraries are tried, so `cause` may hold text even when a library
        // supplies the texture. It has meaning only when false is returned.
        cause = failure.reason();
        glName = loadTextureFromLibraries(file);
    }
    if (glName == -1) return false;
    const ImageData description = imageDataOf(glName);
    entry.width = description.width;
    entry.height = description.height;
    entry.bytesPerPixel = static_cast<uint16_t>(description.bytesPerPixel);
    // In this branch the entry takes the GL name and the image's measurements, but no pixel
    // pointer.
    entry.setGlId(static_cast<unsigned int>(glName));
    return true;
}

// Without a current Level it returns false and adds no message.
bool addMaterialTexture(Material& material, const std::string& type, Path file) {
    Level* level = currentLevel;
    if (!level) return false;
    TextureImage entry;
    entry.filePath = file.absolute();
    entry.name = textureEntryName(file.relative());
    std::string cause;
    // The type is compared in lower case, so "Bump" also asks for a normal map; addTexture below
    // gets it as it was written.
    if (!loadTextureImage(entry, file, lowerCase(type) == "bump", cause)) {
        std::string text = "Material::addTexture error, file '" + file.relative() + "' not found!";
        if (!cause.empty()) text += " (" + cause + ")";
        ScriptMessages::instance().add(text);
        Logs::channel(LogChannel::Renderer).writeString(text);
        return false;
    }
    return material.addTexture(*level, type, entry);
}
