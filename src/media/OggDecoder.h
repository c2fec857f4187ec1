#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <string>

#include "platform/FileAtOpen.h"

// The Vorbis decoder of one Ogg file, read through a reader of ours: the file as it was at the
// open (platform::FileAtOpen), and a bound on the reads each decoder call may make. vorbisfile
// over a plain stream spins for ever on a file that another program rewrites while it is
// read; here such a file fails the call with its cause, and the work of a call stays bounded
// whatever the file holds. Heap-allocated and never moved: the decoder points at it.
class OggDecoder {
public:
    OggDecoder() = default;
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Opens the file and the decoder on it: 0, notOpened when the file does not open
    // (failure() says why), or vorbisfile's negative error code (with failure() when the file
    // failed under it).
    static constexpr int notOpened = 1;
    int open(const std::string& osPath);
    void close();
    bool isOpen() const { return opened; }

    // The open decoder, for the calls of vorbisfile; each call that reads is given its bound
    // by allowReads first.
    OggVorbis_File* vorbis() { return &file; }
    void allowReads();
    int channels() const;
    long rate() const;

    // Whether the file failed under the calls so far (cut short, written over, a read error,
    // or more reads than a call may make); failure() then says why, as it does after a
    // failed open.
    bool fileFailed() const { return source.failed() || overRead; }
    std::string failure() const;

private:
    static size_t readCallback(void* out, size_t size, size_t count, void* self);
    static int seekCallback(void* self, ogg_int64_t offset, int whence);
    static long tellCallback(void* self);
    // Takes `bytes` from what the current call may read; false (and the file failed) once it
    // is spent.
    bool charge(std::uint64_t bytes);

    platform::FileAtOpen source;
    OggVorbis_File file{};
    bool opened = false;
    std::uint64_t position = 0;
    std::uint64_t readsLeft = 0;
    bool overRead = false;
};
