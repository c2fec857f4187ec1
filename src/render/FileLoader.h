#pragma once

#include "core/Path.h"
#include "render/ImageData.h"

// An image file format. Each format has exactly one instance (bmpLoader, tgaLoader,
// jpgLoader) that callers use directly.
class FileLoader {
public:
    virtual ImageData loadFile(const Path& path) = 0;
    virtual bool save(const Path& path, const ImageData& image) = 0;

protected:
    FileLoader() = default;
    ~FileLoader() = default;  // the instances are globals, never deleted through the base
};
