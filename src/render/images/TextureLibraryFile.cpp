/*
 * Parses the QZT1 container: the magic, a count at byte 260, the entry table from byte 264 and the
 * picture data straight after it. A table record is a name length, the name with a terminator
 * unless it is empty, and the entry's end offset counted from the start of the data. That start is
 * not stored, so both the parser and the later lookup add it up from the record sizes.
 */
#include "render/images/TextureLibraryFile.h"

#include "render/images/FileLoader.h"

namespace {

constexpr long magicBytes = 4;
constexpr long countOffset = 260;
constexpr uint64_t tableStart = 264;

// Put together low byte first, whatever the machine's own order: 2C 01 00 00 gives 300. A short
// read leaves `value` as it was.
bool readUint32(std::FILE* file, uint32_t& value) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// The binary-string size of a name: 4 for an empty one, else its length + 5.
uint64_t nameRecordSize(const std::string& name) { return name.empty() ? 4 : name.size() + 5; }

}  // namespace

LibraryParse parseTextureLibrary(std::FILE* file, TextureLibrary& library) {
    const long size = remainingBytes(file);
    if (size < 0) return LibraryParse::Malformed;
    const long start = std::ftell(file);
    char magic[magicBytes];
    if (std::fread(magic, 1, magicBytes, file) != magicBytes || magic[0] != 'Q' || magic[1] != 'Z' ||
        magic[2] != 'T' || magic[3] != '1')
        return LibraryParse::BadMagic;

    uint32_t count = 0;
    if (std::fseek(file, start + countOffset, SEEK_SET) != 0 || !readUint32(file, count))
        return LibraryParse::Malformed;
    // Every entry takes at least 8 bytes of the table.
    const uint64_t fileSize = static_cast<uint64_t>(size);
    // The size test comes first so that the subtraction cannot wrap. A file of 280 bytes has room
    // for (280 - 264) / 8 = 2 entries, so a count of 3 fails before anything is reserved for it.
    if (fileSize < tableStart || count > (fileSize - tableStart) / 8) return LibraryParse::Malformed;

    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
    names.reserve(count);
    offsets.reserve(count);
    uint64_t dataStart = tableStart;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rawLength = 0;
        if (!readUint32(file, rawLength)) return LibraryParse::Malformed;
        const int32_t length = static_cast<int32_t>(rawLength);
        // Checked before the string is sized, so a damaged length cannot ask for more memory than
        // the file has bytes.
        if (length < 0 || uint64_t(length) + dataStart + 4 > fileSize) return LibraryParse::Malformed;
        std::string name(static_cast<std::size_t>(length), '\0');
        if (length > 0) {
            // Read only to step over it; its value is not checked.
            char terminator = 0;
            if (std::fread(name.data(), 1, name.size(), file) != name.size() ||
                std::fread(&terminator, 1, 1, file) != 1)
                return LibraryParse::Malformed;
        }
        uint32_t end = 0;
        if (!readUint32(file, end)) return LibraryParse::Malformed;
        // Each entry ends after the previous one: no entry runs backwards or is empty.
        if (end <= (offsets.empty() ? 0u : offsets.back())) return LibraryParse::Malformed;
        // A five-letter name such as "a.bmp" takes 10 bytes and its end offset 4, moving the start
        // from 264 to 278.
        dataStart += nameRecordSize(name) + 4;
        names.push_back(std::move(name));
        offsets.push_back(end);
    }
    // The last entry's data must lie inside the file.
    if (!offsets.empty() && dataStart + offsets.back() > fileSize) return LibraryParse::Malformed;
    library.names = std::move(names);
    library.offsets = std::move(offsets);
    return LibraryParse::Ok;
}

const char* libraryParseProblem(LibraryParse outcome) {
    switch (outcome) {
        case LibraryParse::Ok: break;
        case LibraryParse::BadMagic: return "not a texture library: it does not start with QZT1";
        case LibraryParse::Malformed: return "its table of pictures is cut short or damaged";
    }
    return "";
}

uint64_t libraryEntryStart(const TextureLibrary& library, std::size_t index) {
    uint64_t start = tableStart;
    // Every name counts, whichever entry is asked for, because the data follows the whole table.
    // With "a.bmp" and "b.tga" it starts at 264 + 14 + 14 = 292, so entry 1 after an end of 100
    // starts at 392.
    for (const std::string& name : library.names) start += nameRecordSize(name) + 4;
    return start + (index == 0 ? 0 : library.offsets[index - 1]);
}

