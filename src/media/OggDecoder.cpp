#include "media/OggDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace {

// What one decoder call may read: the file many times over, which no file that stays as it
// is needs (an open reads the headers and the last pages, a seek bisects, a fill decodes a
// buffer's worth), with a floor for small files; each read or seek counts at least a page.
constexpr std::uint64_t readsPerFileSize = 16;
constexpr std::uint64_t readsFloor = 16u << 20;
constexpr std::uint64_t leastCharge = 4096;

}  // namespace

OggDecoder::~OggDecoder() { close(); }

int OggDecoder::open(const std::string& osPath) {
    close();
    if (!source.open(osPath)) return notOpened;
    position = 0;
    overRead = false;
    allowReads();
    const ov_callbacks callbacks = {readCallback, seekCallback, nullptr, tellCallback};
    const int result = ov_open_callbacks(this, &file, nullptr, 0, callbacks);
    if (result < 0) {
        // vorbisfile leaves nothing to clear after a failed open; the file closes with us.
        return result;
    }
    opened = true;
    return 0;
}

void OggDecoder::close() {
    if (opened) ov_clear(&file);
    opened = false;
    file = OggVorbis_File{};
    source.close();
    overRead = false;
}

void OggDecoder::allowReads() {
    const std::uint64_t size = source.size();
    readsLeft = size > (std::numeric_limits<std::uint64_t>::max() - readsFloor) / readsPerFileSize
                    ? std::numeric_limits<std::uint64_t>::max()
                    : size * readsPerFileSize + readsFloor;
}

int OggDecoder::channels() const { return opened && file.vi ? file.vi->channels : 0; }

long OggDecoder::rate() const { return opened && file.vi ? file.vi->rate : 0; }

std::string OggDecoder::failure() const {
    if (overRead) return "the file changed while it was read";
    return source.cause();
}

bool OggDecoder::charge(std::uint64_t bytes) {
    bytes = std::max(bytes, leastCharge);
    if (overRead || bytes > readsLeft) {
        overRead = !source.failed();
        return false;
    }
    readsLeft -= bytes;
    return true;
}

size_t OggDecoder::readCallback(void* out, size_t size, size_t count, void* self) {
    OggDecoder& decoder = *static_cast<OggDecoder*>(self);
    // vorbisfile tells a failed read from the end of the file by errno.
    errno = 0;
    if (size == 0 || count == 0) return 0;
    const size_t wanted = count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() : size * count;
    std::int64_t got = -1;
    if (decoder.charge(wanted)) got = decoder.source.read(decoder.position, out, wanted);
    if (got < 0) {
        errno = EIO;
        return 0;
    }
    // Whole items only: a part of one is read again with the next.
    const size_t items = static_cast<size_t>(got) / size;
    decoder.position += items * size;
    return items;
}

int OggDecoder::seekCallback(void* self, ogg_int64_t offset, int whence) {
    OggDecoder& decoder = *static_cast<OggDecoder*>(self);
    if (!decoder.charge(0) || !decoder.source.unchanged()) return -1;
    const std::int64_t size = static_cast<std::int64_t>(decoder.source.size());
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<std::int64_t>(decoder.position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) return -1;
    decoder.position = static_cast<std::uint64_t>(base + offset);
    return 0;
}

long OggDecoder::tellCallback(void* self) {
    return static_cast<long>(static_cast<OggDecoder*>(self)->position);
}
