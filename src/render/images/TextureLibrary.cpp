/*
 * Loads texture library files and reads single pictures out of them. Loading parses only the entry
 * table and adds the names, end offsets and path to the image store, while the pictures stay on
 * disk. A later request looks its path up among those names, picks the format from the ending,
 * opens the library again, moves to the entry's first byte and passes the open file to the
 * matching reader.
 */
#include "render/images/TextureLibrary.h"

#include <climits>
#include <memory>

#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "render/images/Bmp.h"
#include "render/images/FileLoader.h"
#include "render/images/Jpg.h"
#include "render/images/Textures.h"
#include "render/images/Tga.h"

TextureLibrary& appendLibrary() { return imageStore().textureLibraries.emplace_back(); }
TextureLibrary& libraryAt(int32_t index) {
    return imageStore().textureLibraries.at(static_cast<std::size_t>(index));
}
int32_t libraryCount() { return static_cast<int32_t>(imageStore().textureLibraries.size()); }

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File openForReading(const Path& path, std::string& cause) { return File(openImageFile(path, cause), std::fclose); }

}  // namespace

bool TextureLibrary::load(Path path) {
    std::string cause;
    File file = openForReading(path, cause);
    if (!file) {
        ScriptMessages::instance().add("error, library file " + path.absolute() + " not found: " + cause);
        return false;
    }
    // Parsed into a local, so a bad file adds nothing to the store.
    TextureLibrary library;
    if (const LibraryParse outcome = parseTextureLibrary(file.get(), library); outcome != LibraryParse::Ok) {
        ScriptMessages::instance().add("error, bad file " + path.relative() + " (" + libraryParseProblem(outcome) + ")");
        return false;
    }
    // The parser leaves the path unset, and later reads of an entry open the file through it.
    library.path = Path(path.relative());
    appendLibrary() = std::move(library);
    return true;
}

namespace {

struct Found {
    const TextureLibrary* library = nullptr;
    std::size_t index = 0;
};

// The last entry, over every library in load order, whose name equals the path's relative
// text character for character.
Found findEntry(const Path& path) {
    const std::string key = path.relative();
    Found found;
    for (const TextureLibrary& library : imageStore().textureLibraries)
        for (std::size_t i = 0; i < library.names.size(); ++i)
            if (library.names[i] == key) found = {&library, i};
    // formatOf cuts four characters off the end, so shorter names must not get through: "a.bmp"
    // passes, ".bmp" counts as not found. Testing the last match is enough, since all matches
    // equal the key.
    if (found.library && found.library->names[found.index].size() < 5) return Found{};
    return found;
}

enum class Format { Bmp, Tga, Jpg, Unknown };

// Needs a name of at least four characters, or size() - 4 wraps around. `ending` keeps its own
// case for the error text and only the comparison is lowered: "wall.TGA" gives ".TGA" and Tga.
Format formatOf(const std::string& name, std::string& ending) {
    ending = name.substr(name.size() - 4);
    const std::string lower = lowerCase(ending);
    if (lower == ".bmp") return Format::Bmp;
    if (lower == ".tga") return Format::Tga;
    if (lower == ".jpg") return Format::Jpg;
    return Format::Unknown;
}

ImageData unknownEnding(const std::string& ending) {
    ImageData image;
    image.error = "unknown file type '" + ending + "'";
    // Failures are kept under -1, the value the texture loads return, and each one replaces the
    // last.
    imageStore().textureImageMap[-1] = image;
    return image;
}

// Opens the library at the entry's first byte; null when the file is gone or shorter, with
// why in `cause` when it did not open.
std::FILE* openAtEntry(const Found& found, std::string& cause) {
    File file = openForReading(found.library->path, cause);
    if (!file) return nullptr;
    const uint64_t start = libraryEntryStart(*found.library, found.index);
    // fseek takes a long, which has 32 bits on some platforms, so a larger start is refused before
    // the cast.
    if (start > uint64_t(LONG_MAX) || std::fseek(file.get(), long(start), SEEK_SET) != 0) return nullptr;
    // Ownership passes to the caller here; the earlier returns close the file themselves.
    return file.release();
}

ImageData missingLibrary(const Found& found, std::string cause) {
    ImageData image;
    image.error = "library file " + found.library->path.relative() + " could not be read";
    if (!cause.empty()) image.error += ": " + cause;
    image.cause = std::move(cause);
    return image;
}

// The full read of an entry, or why it failed.
ImageData readEntry(const Found& found, Format format) {
    const Path entryPath(found.library->names[found.index]);
    std::string cause;
    std::FILE* file = openAtEntry(found, cause);
    if (!file) return missingLibrary(found, std::move(cause));
    if (format == Format::Bmp) {
        const uint32_t end = found.library->offsets[found.index];
        // Offsets are ends, so a length is the difference of two neighbours: with ends 100 and
        // 250, entry 0 has 100 bytes and entry 1 has 150. The parser accepts only increasing ends,
        // so this cannot wrap.
        const uint32_t previous = found.index == 0 ? 0 : found.library->offsets[found.index - 1];
        return bmpLoader.Load(file, long(end - previous), entryPath);
    }
    if (format == Format::Tga) return tgaLoader.Load(file, entryPath);
    return jpgLoader.Load(file, entryPath);
}

int32_t loadFromLibraries(const Path& path, int32_t (*make)(ImageData)) {
    const Found found = findEntry(path);
    if (!found.library) return -1;
    std::string ending;
    const Format format = formatOf(found.library->names[found.index], ending);
    if (format == Format::Unknown) {
        unknownEnding(ending);
        return -1;
    }
    // A failed read goes through `make` too, which records an image that is not loaded under -1
    // and returns -1.
    return make(readEntry(found, format));
}

}  // namespace

int32_t loadTextureFromLibraries(Path path) { return loadFromLibraries(path, makeMipmappedTexture); }

int32_t loadPaddedTextureFromLibraries(Path path) { return loadFromLibraries(path, makePaddedTexture); }

ImageData loadImageInfoFromLibraries(Path path) {
    const Found found = findEntry(path);
    if (!found.library) return ImageData();
    std::string ending;
    const Format format = formatOf(found.library->names[found.index], ending);
    if (format == Format::Unknown) return unknownEnding(ending);
    const Path entryPath(found.library->names[found.index]);
    std::string cause;
    std::FILE* file = openAtEntry(found, cause);
    if (!file) return missingLibrary(found, std::move(cause));
    // A header that reads well still comes back as not loaded, with the reason, when its size is
    // refused for textures.
    if (format == Format::Bmp) return checkedHeader(bmpLoader.readInfo(file, entryPath));
    if (format == Format::Tga) return checkedHeader(tgaLoader.readInfo(file, entryPath));
    return checkedHeader(jpgLoader.readInfo(file, entryPath));
}
