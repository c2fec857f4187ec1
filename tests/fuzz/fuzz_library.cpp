/*
 * Parses the input as a texture library and checks the table it gives: empty after a refusal,
 * otherwise ordered and within the input.
 */
#include "FuzzInput.h"
#include "render/images/TextureLibraryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = openInput(data, size);
    if (!file) return 0;
    TextureLibrary library;
    const LibraryParse result = parseTextureLibrary(file, library);
    std::fclose(file);
    if (result != LibraryParse::Ok) {
        if (!library.names.empty() || !library.offsets.empty()) std::abort();
        return 0;
    }
    // An accepted table: one offset per name, increasing, every entry inside the file.
    if (library.names.size() != library.offsets.size()) std::abort();
    for (size_t i = 0; i < library.offsets.size(); ++i) {
        if (i > 0 && library.offsets[i] <= library.offsets[i - 1]) std::abort();
        if (libraryEntryStart(library, i) > size) std::abort();
    }
    // The last entry's length is its offset less the one before, or the whole offset when there is
    // only one: offsets 10 and 25 give 15 bytes, which must fit after the entry's start.
    if (!library.offsets.empty() &&
        libraryEntryStart(library, library.offsets.size() - 1) +
                (library.offsets.back() - (library.offsets.size() > 1 ? library.offsets[library.offsets.size() - 2] : 0)) >
            size)
        std::abort();
    return 0;
}
