/*
 * Reads and writes binary data through one interface for memory and for an open file. The reader
 * serves requests from a window, which is the given block for memory and a buffer moved along by
 * refill for a file. The writer gathers small writes in a block and hands it to a thread while a
 * second block is filled; without a file it appends to a vector. Both keep a good flag that a
 * failure clears: after that the reader refuses further reads and the writer sends nothing more to
 * the file.
 */
#include "levelfile/BinaryStream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/FileReplacement.h"

namespace {
// The least a refill reads unless less is left, and the size from which a read may bypass the
// window.
constexpr uint64_t readChunk = 1 << 16;
}

BinaryReader::BinaryReader(const void* data, uint64_t size)
    : window(static_cast<const uint8_t*>(data)), windowSize(size), total(size) {}

// Offset 0 is the file's position at this call: opened at byte 100 of a 350-byte file, total is
// 250. The position is restored after measuring. A null file leaves the reader failed.
BinaryReader::BinaryReader(std::FILE* f) : file(f) {
    const long start = f ? std::ftell(f) : -1;
    if (start < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        good = false;
        return;
    }
    const long end = std::ftell(f);
    if (end < start || std::fseek(f, start, SEEK_SET) != 0) {
        good = false;
        return;
    }
    fileBase = static_cast<uint64_t>(start);
    total = static_cast<uint64_t>(end - start);
}

bool BinaryReader::seek(uint64_t offset) {
    if (!good || offset > total) {
        good = false;
        return false;
    }
    pos = offset;
    return true;
}

// A count above total becomes total + 1, which seek refuses; adding it to pos could wrap round to
// a valid offset.
bool BinaryReader::skip(uint64_t count) { return seek(count <= total ? pos + count : total + 1); }

// Dividing avoids the overflow of count * itemSize. With 100 bytes left and items of 12, 100 / 12
// gives 8, so 8 items pass and 9 fail the reader.
bool BinaryReader::canHold(int64_t count, uint64_t itemSize) {
    if (!good || count < 0) {
        good = false;
        return false;
    }
    const uint64_t left = remaining();
    if (itemSize != 0 && static_cast<uint64_t>(count) > left / itemSize) {
        good = false;
        return false;
    }
    return true;
}

bool BinaryReader::refill(uint64_t least) {
    if (!file) return false;
    const uint64_t count = std::min(std::max(readChunk, least), total - pos);
    buffer.resize(count);
    if (std::fseek(file, static_cast<long>(fileBase + pos), SEEK_SET) != 0 ||
        std::fread(buffer.data(), 1, count, file) != count) {
        // The buffer has already been resized and perhaps overwritten, so the old window must not
        // serve another read.
        windowSize = 0;
        return false;
    }
    window = buffer.data();
    windowStart = pos;
    windowSize = count;
    return true;
}

bool BinaryReader::bytes(void* out, uint64_t count) {
    // Subtracting from total keeps the range check from wrapping, as pos + count could.
    if (!good || count > total || pos > total - count) {
        good = false;
        return false;
    }
    auto* dest = static_cast<uint8_t*>(out);
    if (runReader && !file && count >= readChunk) {
        if (!runReader(runContext, pos, dest, count)) {
            good = false;
            return false;
        }
        pos += count;
        return true;
    }
    while (count > 0) {
        // A read that crosses the window's end takes what is there and goes round again for the
        // rest.
        if (pos >= windowStart && pos < windowStart + windowSize) {
            const uint64_t n = std::min(count, windowStart + windowSize - pos);
            std::memcpy(dest, window + (pos - windowStart), n);
            dest += n;
            pos += n;
            count -= n;
        } else if (file && count >= readChunk) {
            // Large blocks (pixels, vertex runs) go straight to their destination.
            if (std::fseek(file, static_cast<long>(fileBase + pos), SEEK_SET) != 0 ||
                std::fread(dest, 1, count, file) != count) {
                good = false;
                return false;
            }
            pos += count;
            count = 0;
        } else if (!refill()) {
            good = false;
            return false;
        }
    }
    return true;
}

// Returns a pointer into the window, without a copy. For a file it holds only until the next
// refill.
const uint8_t* BinaryReader::span(uint64_t count) {
    if (!good || count > total || pos > total - count) {
        good = false;
        return nullptr;
    }
    // A span must be contiguous, so one that runs past the window is read anew from pos.
    const bool inWindow = pos >= windowStart && pos - windowStart <= windowSize && count <= windowSize - (pos - windowStart);
    if (!inWindow && !refill(count)) {
        good = false;
        return nullptr;
    }
    const uint8_t* at = window + (pos - windowStart);
    pos += count;
    return at;
}

// Writes the blocks handed to it, one at a time and in order, on a thread of its own.
class BinaryWriter::BlockWriter {
public:
    explicit BlockWriter(platform::FileReplacement& file) : file(file), thread([this] { run(); }) {}
    ~BlockWriter() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Waits for the block handed before; false once a write has failed.
    bool wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return pending == nullptr; });
        return !failed;
    }
    // After wait(); `data` stays untouched until the next wait() returns.
    void hand(const uint8_t* data, size_t size) {
        {
            std::lock_guard lock(mutex);
            pending = data;
            pendingSize = size;
        }
        changed.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending != nullptr || stopping; });
            // A pending block is written even when stopping is set, so the destructor loses
            // nothing.
            if (!pending) return;
            const uint8_t* data = pending;
            const size_t size = pendingSize;
            // The write runs without the lock. The block stays untouched meanwhile because pending
            // is cleared only afterwards.
            lock.unlock();
            const bool written = file.write(data, size);
            lock.lock();
            failed = failed || !written;
            pending = nullptr;
            changed.notify_all();
        }
    }

    platform::FileReplacement& file;
    std::mutex mutex;
    std::condition_variable changed;
    const uint8_t* pending = nullptr;
    size_t pendingSize = 0;
    bool failed = false;
    bool stopping = false;
    std::thread thread;  // last: it starts once the rest is made
};

BinaryWriter::BinaryWriter() = default;

BinaryWriter::BinaryWriter(platform::FileReplacement& f) : block(new uint8_t[blockSize]), file(&f) { good = f.ok(); }

BinaryWriter::~BinaryWriter() {
    if (file) flush();
}

// Needed before this thread writes to the file itself or reuses the block handed over last.
bool BinaryWriter::settle() {
    if (writer && !writer->wait()) good = false;
    return good;
}

bool BinaryWriter::flush() {
    if (!file) return good;
    settle();
    if (good && used > 0 && !file->write(block.get(), used)) good = false;
    // Counted even after a failure, so flushed follows the bytes accepted, not those known to be
    // written.
    flushed += used;
    used = 0;
    return good;
}

// The thread starts with the first block handed over; output that fits in one block goes out
// through flush without it.
void BinaryWriter::handOver() {
    if (good && !writer) {
        try {
            spare.reset(new uint8_t[blockSize]);
            writer = std::make_unique<BlockWriter>(*file);
        } catch (...) {
            writer.reset();  // no thread or no memory for one: the blocks are written here
        }
    }
    if (!good || !settle()) {
        // After a failed write nothing more goes to the file.
    } else if (writer) {
        writer->hand(block.get(), used);
        // The spare is free by now, since settle waited for its write.
        block.swap(spare);
    } else if (!file->write(block.get(), used)) {
        good = false;
    }
    flushed += used;
    used = 0;
}

void BinaryWriter::put(const void* data, uint64_t count) {
    if (count == 0) return;
    const auto* from = static_cast<const uint8_t*>(data);
    if (!file) {
        memory.insert(memory.end(), from, from + count);
        return;
    }
    if (count >= blockSize) {
        // Large blocks (pixels) go to the file without a copy, after what came before them.
        if (used > 0) handOver();
        // Waiting first keeps the order and keeps two threads from writing at once.
        if (settle() && !file->write(from, count)) good = false;
        flushed += count;
        return;
    }
    // With 10 bytes free and a count of 25, 10 complete this block and 15 open the next.
    const uint64_t first = blockSize - used;  // less than count
    std::memcpy(block.get() + used, from, first);
    used = blockSize;
    handOver();
    std::memcpy(block.get(), from + first, count - first);
    used = count - first;
}

// For a file, count must not exceed blockSize. Fill the returned bytes before the next write,
// which may move or hand over the storage.
uint8_t* BinaryWriter::room(uint64_t count) {
    if (!file) {
        const std::size_t at = memory.size();
        memory.resize(at + count);
        return memory.data() + at;
    }
    if (used + count > blockSize) handOver();
    uint8_t* at = block.get() + used;
    used += count;
    return at;
}

void BinaryWriter::zeros(uint64_t count) {
    static const uint8_t nothing[256] = {};
    // For 600 zeros the loop writes 256 twice and leaves 88 for the last call.
    for (; count > sizeof nothing; count -= sizeof nothing) bytes(nothing, sizeof nothing);
    bytes(nothing, count);
}

// Four bytes of length, then the text and its terminator: "hello" takes 4 + 5 + 1 = 10. An empty
// text has no terminator.
int32_t binaryStringSize(const std::string& text) {
    return text.empty() ? 4 : static_cast<int32_t>(text.size()) + 5;
}

void writeBinaryString(BinaryWriter& out, const std::string& text) {
    out.i32(static_cast<int32_t>(text.size()));
    if (text.empty()) return;
    out.bytes(text.data(), text.size());
    out.u8(0);
}

BinaryReader& readBinaryString(BinaryReader& in, std::string& text) {
    text.clear();
    const int32_t length = in.i32();
    if (length < 0) in.fail();
    if (length <= 0 || !in.canHold(static_cast<int64_t>(length) + 1, 1)) return in;
    text.resize(static_cast<size_t>(length) + 1);
    if (!in.bytes(text.data(), text.size())) {
        text.clear();
        return in;
    }
    // Cuts the text at its first zero byte, which also drops the stored terminator.
    text.resize(std::strlen(text.c_str()));
    return in;
}
