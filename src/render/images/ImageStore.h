#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/device/Hardware.h"
#include "render/images/ImageData.h"
#include "render/images/TextureLibraryFile.h"

class ScriptVariable;

// The images room's state: what the loaders read and made, and the driver record whose
// texture flags and memory count the uploads use. The RenderState owns the application's;
// a test makes its own and binds it for its scope.
struct ImageStore {
    explicit ImageStore(Hardware& hardware) : hardware(hardware) {}
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    Hardware& hardware;
    // Every image read by loadImageByType with a known extension, and every image that a
    // script creates, in order of arrival.
    ImageList loadedImages;
    // The description (size, depth, names, error text; no pixels) of the image behind every
    // texture that the file loaders made, under its GL texture name; -1 holds the latest
    // failed load. Entries are never removed.
    std::map<int32_t, ImageData> textureImageMap;
    // The loaded libraries, in load order.
    std::vector<TextureLibrary> textureLibraries;
    // The global script table image, made by registerTextureTable, and its entries' nodes
    // by name, in the order they were made (texture.delete removes the last of a name).
    ScriptVariable* imageTable = nullptr;
    std::unordered_map<std::string, std::vector<ScriptVariable*>> imageEntries;
};

// The store the texture and image functions work on: the one last bound, else a store of
// its own over a driver record of its own (tools and tests that bind none).
ImageStore& imageStore();
// Makes `store` the one the texture and image functions work on; gives the one bound before
// (null for none). The store must outlive its binding.
ImageStore* bindImageStore(ImageStore* store);

// Binds a store for the life of the scope; the one bound before is bound again after it.
class ImageStoreBinding {
public:
    explicit ImageStoreBinding(ImageStore& store) : previous(bindImageStore(&store)) {}
    ~ImageStoreBinding() { bindImageStore(previous); }
    ImageStoreBinding(const ImageStoreBinding&) = delete;
    ImageStoreBinding& operator=(const ImageStoreBinding&) = delete;

private:
    ImageStore* previous;
};
