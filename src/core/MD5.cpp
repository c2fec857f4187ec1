/*
 * Computes an MD5 digest of data that may arrive in pieces of any size. update counts the bits and
 * passes whole 64-byte blocks to transform, which folds them into state, while a tail shorter than
 * a block waits in buffer. finalize pads the message through update itself, then writes state out
 * as the digest. The order is any number of update calls, one finalize, then hex_digest; a call
 * out of that order prints a message to the standard error and changes nothing.
 */
#include "core/MD5.h"

#include <cstring>
#include <iostream>

namespace {

inline uint32_t load32(const unsigned char* p) {
    // Compiles to one load on little-endian hosts, and is correct on any host.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Lowest byte first on any host: 0x67452301 is stored as 01 23 45 67.
inline void store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// s must stay within 1 to 31, since a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The auxiliary functions F, H and I, in forms with one fewer operation than the textbook ones.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The word and the constant do not depend on the previous step, so they are added first.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    a += (x) + (t) + f(b, c, d);         \
    a = rotl(a, s) + b;

// G(b, c, d) = (b & d) | (c & ~d): the two terms share no bits, so their sum is their union,
// and the term without b, the result of the step before, can be computed ahead of it.
#define MD5_STEP_G(a, b, c, d, x, t, s)         \
    a += (x) + (t) + (c & ~d) + (b & d);       \
    a = rotl(a, s) + b;

// The first byte is the single 1 bit that opens the padding, and the rest are zero. finalize takes
// between 1 and 64 bytes from here.
const unsigned char padding[64] = {0x80};

}  // namespace

MD5::MD5() : state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, count{0, 0}, buffer{}, digest{},
             finalized(false) {}

// Works on whole blocks only and touches neither count nor buffer, so the caller keeps those in
// step. The input needs no alignment, because load32 reads it byte by byte.
void MD5::transform(const unsigned char* block, size_t blockCount) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    for (; blockCount > 0; --blockCount, block += 64) {
        const uint32_t x0 = load32(block), x1 = load32(block + 4), x2 = load32(block + 8),
                       x3 = load32(block + 12), x4 = load32(block + 16), x5 = load32(block + 20),
                       x6 = load32(block + 24), x7 = load32(block + 28), x8 = load32(block + 32),
                       x9 = load32(block + 36), x10 = load32(block + 40), x11 = load32(block + 44),
                       x12 = load32(block + 48), x13 = load32(block + 52), x14 = load32(block + 56),
                       x15 = load32(block + 60);
        // The values before this block are added back after the 64 steps, and the sums are the
        // starting values of the next block.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Four rounds of sixteen steps. The registers' roles rotate through the argument order, so
        // no values are moved between steps. Each round takes every word once in its own order:
        // for step k from 0, word k, then 5k+1, 3k+5 and 7k, all modulo 16.
        MD5_STEP(F, a, b, c, d, x0, 0xd76aa478, 7)
        MD5_STEP(F, d, a, b, c, x1, 0xe8c7b756, 12)
        MD5_STEP(F, c, d, a, b, x2, 0x242070db, 17)
        MD5_STEP(F, b, c, d, a, x3, 0xc1bdceee, 22)
        MD5_STEP(F, a, b, c, d, x4, 0xf57c0faf, 7)
        MD5_STEP(F, d, a, b, c, x5, 0x4787c62a, 12)
        MD5_STEP(F, c, d, a, b, x6, 0xa8304613, 17)
        MD5_STEP(F, b, c, d, a, x7, 0xfd469501, 22)
        MD5_STEP(F, a, b, c, d, x8, 0x698098d8, 7)
        MD5_STEP(F, d, a, b, c, x9, 0x8b44f7af, 12)
        MD5_STEP(F, c, d, a, b, x10, 0xffff5bb1, 17)
        MD5_STEP(F, b, c, d, a, x11, 0x895cd7be, 22)
        MD5_STEP(F, a, b, c, d, x12, 0x6b901122, 7)
        MD5_STEP(F, d, a, b, c, x13, 0xfd987193, 12)
        MD5_STEP(F, c, d, a, b, x14, 0xa679438e, 17)
        MD5_STEP(F, b, c, d, a, x15, 0x49b40821, 22)

        MD5_STEP_G(a, b, c, d, x1, 0xf61e2562, 5)
        MD5_STEP_G(d, a, b, c, x6, 0xc040b340, 9)
        MD5_STEP_G(c, d, a, b, x11, 0x265e5a51, 14)
        MD5_STEP_G(b, c, d, a, x0, 0xe9b6c7aa, 20)
        MD5_STEP_G(a, b, c, d, x5, 0xd62f105d, 5)
        MD5_STEP_G(d, a, b, c, x10, 0x02441453, 9)
        MD5_STEP_G(c, d, a, b, x15, 0xd8a1e681, 14)
        MD5_STEP_G(b, c, d, a, x4, 0xe7d3fbc8, 20)
        MD5_STEP_G(a, b, c, d, x9, 0x21e1cde6, 5)
        MD5_STEP_G(d, a, b, c, x14, 0xc33707d6, 9)
        MD5_STEP_G(c, d, a, b, x3, 0xf4d50d87, 14)
        MD5_STEP_G(b, c, d, a, x8, 0x455a14ed, 20)
        MD5_STEP_G(a, b, c, d, x13, 0xa9e3e905, 5)
        MD5_STEP_G(d, a, b, c, x2, 0xfcefa3f8, 9)
        MD5_STEP_G(c, d, a, b, x7, 0x676f02d9, 14)
        MD5_STEP_G(b, c, d, a, x12, 0x8d2a4c8a, 20)

        MD5_STEP(H, a, b, c, d, x5, 0xfffa3942, 4)
        MD5_STEP(H, d, a, b, c, x8, 0x8771f681, 11)
        MD5_STEP(H, c, d, a, b, x11, 0x6d9d6122, 16)
        MD5_STEP(H, b, c, d, a, x14, 0xfde5380c, 23)
        MD5_STEP(H, a, b, c, d, x1, 0xa4beea44, 4)
        MD5_STEP(H, d, a, b, c, x4, 0x4bdecfa9, 11)
        MD5_STEP(H, c, d, a, b, x7, 0xf6bb4b60, 16)
        MD5_STEP(H, b, c, d, a, x10, 0xbebfbc70, 23)
        MD5_STEP(H, a, b, c, d, x13, 0x289b7ec6, 4)
        MD5_STEP(H, d, a, b, c, x0, 0xeaa127fa, 11)
        MD5_STEP(H, c, d, a, b, x3, 0xd4ef3085, 16)
        MD5_STEP(H, b, c, d, a, x6, 0x04881d05, 23)
        MD5_STEP(H, a, b, c, d, x9, 0xd9d4d039, 4)
        MD5_STEP(H, d, a, b, c, x12, 0xe6db99e5, 11)
        MD5_STEP(H, c, d, a, b, x15, 0x1fa27cf8, 16)
        MD5_STEP(H, b, c, d, a, x2, 0xc4ac5665, 23)

        MD5_STEP(I, a, b, c, d, x0, 0xf4292244, 6)
        MD5_STEP(I, d, a, b, c, x7, 0x432aff97, 10)
        MD5_STEP(I, c, d, a, b, x14, 0xab9423a7, 15)
        MD5_STEP(I, b, c, d, a, x5, 0xfc93a039, 21)
        MD5_STEP(I, a, b, c, d, x12, 0x655b59c3, 6)
        MD5_STEP(I, d, a, b, c, x3, 0x8f0ccc92, 10)
        MD5_STEP(I, c, d, a, b, x10, 0xffeff47d, 15)
        MD5_STEP(I, b, c, d, a, x1, 0x85845dd1, 21)
        MD5_STEP(I, a, b, c, d, x8, 0x6fa87e4f, 6)
        MD5_STEP(I, d, a, b, c, x15, 0xfe2ce6e0, 10)
        MD5_STEP(I, c, d, a, b, x6, 0xa3014314, 15)
        MD5_STEP(I, b, c, d, a, x13, 0x4e0811a1, 21)
        MD5_STEP(I, a, b, c, d, x4, 0xf7537e82, 6)
        MD5_STEP(I, d, a, b, c, x11, 0xbd3af235, 10)
        MD5_STEP(I, c, d, a, b, x2, 0x2ad7d2bb, 15)
        MD5_STEP(I, b, c, d, a, x9, 0xeb86d391, 21)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }

    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP
#undef MD5_STEP_G

// A null input is fine with length 0, as the return comes before the pointer is used.
void MD5::update(const void* input, uint32_t length) {
    if (finalized) {
        std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
        return;
    }
    if (length == 0) return;
    const unsigned char* in = static_cast<const unsigned char*>(input);

    // Bytes already waiting in buffer, taken before count moves on: after 70 bytes count[0] is
    // 560, and 70 modulo 64 gives 6.
    size_t index = (count[0] >> 3) & 0x3f;
    const uint32_t bitsLow = length << 3;
    count[0] += bitsLow;
    // An unsigned sum smaller than what was added has wrapped, so one is carried into the high
    // word.
    if (count[0] < bitsLow) ++count[1];
    // These are the top three bits that the shift by 3 pushed out of bitsLow. A length of
    // 0x20000000 bytes adds 0 to the low word and 1 to the high one.
    count[1] += length >> 29;

    size_t remaining = length;
    if (index != 0) {
        const size_t fill = 64 - index;
        // Too little to complete the block: the bytes join the waiting ones, and count already
        // includes them.
        if (remaining < fill) {
            std::memcpy(buffer + index, in, remaining);
            return;
        }
        std::memcpy(buffer + index, in, fill);
        transform(buffer, 1);
        in += fill;
        remaining -= fill;
    }

    // Whole blocks straight from the caller's bytes; only a tail waits in the buffer.
    const size_t blocks = remaining / 64;
    if (blocks > 0) {
        transform(in, blocks);
        in += blocks * 64;
        remaining -= blocks * 64;
    }
    // The tail goes to the start of buffer, which is free here: it was either empty on entry or
    // has just been transformed.
    if (remaining > 0) std::memcpy(buffer, in, remaining);
}

void MD5::finalize() {
    if (finalized) {
        std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
        return;
    }
    unsigned char bits[8];
    // The length is saved before padding, because the update calls below advance count, and the
    // message's own length is what must be hashed.
    store32(bits, count[0]);
    store32(bits + 4, count[1]);

    const uint32_t index = (count[0] >> 3) & 0x3f;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes waiting it
    // adds 53; with 60 waiting there is no room left, so it adds 60 and runs into a further block.
    // At least one byte is always added.
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    // These 8 bytes complete the last block, so update transforms it and state is final before it
    // is copied to digest.
    update(bits, 8);

    for (int i = 0; i < 4; ++i) store32(digest + 4 * i, state[i]);
    std::memset(buffer, 0, sizeof buffer);
    // Set only after the two update calls, which would otherwise be refused.
    finalized = true;
}

// Gives 32 lowercase digits, or an empty string before finalize. It changes nothing, so it can be
// called repeatedly.
std::string MD5::hex_digest() const {
    if (!finalized) {
        std::cerr << "MD5::hex_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        return std::string();
    }
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // High half of the byte first, keeping leading zeros: 0x0a becomes "0a".
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return text;
}
