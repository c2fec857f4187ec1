#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// MD5 message digest over bytes given in any number of pieces.
class MD5 {
public:
    MD5();

    void update(const void* input, uint32_t length);
    void finalize();
    // 32 lower-case hexadecimal digits; empty before finalize().
    std::string hex_digest() const;

private:
    void transform(const unsigned char* blocks, size_t blockCount);

    uint32_t state[4];
    uint32_t count[2];  // input bits, low word first
    unsigned char buffer[64];
    unsigned char digest[16];
    bool finalized;
};
