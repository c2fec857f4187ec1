#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class FileReplacement;
}

// Little-endian binary input and output over memory or an open file, as the level files
// and the texture library files store their numbers: no padding, no alignment.

// Reads from a byte span or from a file. The size of what can be read is known from the
// start, so every length, count and offset taken from the data can be checked against it
// before anything is allocated. A read that would pass the end reads nothing, yields
// zeros and fails the stream for good: callers read a whole record and test ok() once.
class BinaryReader {
public:
    // Reads the span; the caller keeps it alive.
    BinaryReader(const void* data, uint64_t size);
    // Reads the file from its current position to its end; offsets count from that
    // position. The file stays open and owned by the caller.
    explicit BinaryReader(std::FILE* file);
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    bool ok() const { return good; }
    // The whole span of a reader made over one; null for a file.
    const uint8_t* spanData() const { return file ? nullptr : window; }
    // Copies `count` bytes from `offset` of the span's source into `out`; false when it cannot.
    using RunReader = bool (*)(const void* context, uint64_t offset, void* out, uint64_t count);
    // A span reader copies the long runs that bytes() takes (pixels) with `read` rather than
    // from the span: from the file a mapped span shows, without touching its pages.
    void readLongRunsWith(RunReader read, const void* context) {
        runReader = read;
        runContext = context;
    }
    void fail() { good = false; }
    uint64_t size() const { return total; }
    uint64_t position() const { return pos; }
    uint64_t remaining() const { return good && pos <= total ? total - pos : 0; }

    // Moves to an absolute offset; an offset past the end fails the stream.
    bool seek(uint64_t offset);
    bool skip(uint64_t count);
    // Whether `count` items of at least `itemSize` bytes each can still follow; fails the
    // stream when they cannot (a negative count counts as unreadable).
    bool canHold(int64_t count, uint64_t itemSize);

    bool bytes(void* out, uint64_t count);
    // The next `count` (above 0) bytes where they lie (in the span, or in the file window), and the
    // stream moves past them; null, and the stream failed, when fewer remain. Valid until
    // the next read: for large runs of records that are decoded rather than kept.
    const uint8_t* span(uint64_t count);
    uint8_t u8() { return value<uint8_t>(); }
    int16_t i16() { return value<int16_t>(); }
    uint16_t u16() { return value<uint16_t>(); }
    int32_t i32() { return value<int32_t>(); }
    uint32_t u32() { return value<uint32_t>(); }
    float f32() { return value<float>(); }

private:
    template <typename T>
    T value() {
        static_assert(std::endian::native == std::endian::little, "little-endian host expected");
        T v{};
        if (pos >= windowStart && pos + sizeof(T) <= windowStart + windowSize && good) {
            std::memcpy(&v, window + (pos - windowStart), sizeof(T));
            pos += sizeof(T);
        } else {
            bytes(&v, sizeof(T));
        }
        return v;
    }
    // Loads the window from the current position, at least `count` bytes of it.
    bool refill(uint64_t count = 0);

    const uint8_t* window = nullptr;  // bytes [windowStart, windowStart + windowSize) of the data
    uint64_t windowStart = 0;
    uint64_t windowSize = 0;
    uint64_t total = 0;
    uint64_t pos = 0;
    std::FILE* file = nullptr;
    uint64_t fileBase = 0;  // file position of offset 0
    std::vector<uint8_t> buffer;
    RunReader runReader = nullptr;
    const void* runContext = nullptr;
    bool good = true;
};

// Writes into memory (data()) or, buffered, into a file's new contents that the caller owns
// and commits after flush(). A file writer hands each full block to a thread of its own, which
// writes it while the next one fills. A failed file write fails the writer for good (seen
// by the next flush() at the latest); the file's commit tells whether every byte reached the
// disk.
class BinaryWriter {
public:
    BinaryWriter();
    explicit BinaryWriter(platform::FileReplacement& file);
    ~BinaryWriter();
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    bool ok() const { return good; }
    // Bytes written so far.
    uint64_t position() const { return flushed + (file ? used : memory.size()); }
    // The bytes of a memory writer.
    const std::vector<uint8_t>& data() const { return memory; }
    bool flush();

    void bytes(const void* data, uint64_t count) {
        if (file && used + count <= blockSize) {
            std::memcpy(block.get() + used, data, count);
            used += count;
        } else {
            put(data, count);
        }
    }
    void zeros(uint64_t count);
    // The next `count` bytes (at most blockSize) as room in the writer's own memory, which the
    // caller fills before its next write: a large run of records is made in place rather than
    // copied there.
    uint8_t* room(uint64_t count);
    static constexpr size_t blockSize = 1 << 20;
    void u8(uint8_t v) { bytes(&v, 1); }
    void i16(int16_t v) { bytes(&v, 2); }
    void u16(uint16_t v) { bytes(&v, 2); }
    void i32(int32_t v) { bytes(&v, 4); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void f32(float v) { bytes(&v, 4); }

private:
    static_assert(std::endian::native == std::endian::little, "little-endian host expected");
    class BlockWriter;
    void put(const void* data, uint64_t count);
    // Passes the filled part of the block on to be written and goes on in the spare one.
    void handOver();
    // Waits for the block handed over last; false when a write has failed.
    bool settle();

    std::vector<uint8_t> memory;          // a memory writer's bytes
    std::unique_ptr<uint8_t[]> block;     // a file writer's buffer, `used` bytes filled
    std::unique_ptr<uint8_t[]> spare;     // the block being written, or free
    std::unique_ptr<BlockWriter> writer;  // made with the first full block
    size_t used = 0;
    platform::FileReplacement* file = nullptr;
    uint64_t flushed = 0;
    bool good = true;
};

// The text field of the level and texture library files: an int32 length n, then, when n
// is not 0, the n characters and one zero byte.
int32_t binaryStringSize(const std::string& text);
void writeBinaryString(BinaryWriter& out, const std::string& text);
// The text ends at the first zero byte of the n + 1 read; the stream is left after them.
// A negative length, or one that runs past the end, fails the stream and gives "".
BinaryReader& readBinaryString(BinaryReader& in, std::string& text);
