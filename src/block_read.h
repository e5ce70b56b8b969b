#ifndef RUVEL_BLOCK_READ_H
#define RUVEL_BLOCK_READ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Reads a part of a file in blocks, so that a walk over small pieces (the
// items of a tag) takes one read per block, and none past `limit`. Every
// piece the walk looks at goes into `checksum`, so that a second walk tells
// whether the file still holds what the first one read.
struct BlockRead {
    unsigned char* bytes = nullptr;  // `capacity` bytes of the caller's
    std::size_t capacity = 0;
    std::size_t read_size = 0;       // of one read, at most `capacity`
    std::uint64_t limit = 0;         // no read reaches past it
    std::uint64_t start = 0;         // of the block at hand
    std::size_t size = 0;            // of it, 0 when none
    std::uint64_t checksum = 0;
    bool failed = false;             // a read error, with errno set
};

// Bytes of the file read once, from `start`, for several readers to share.
struct FileBytes {
    unsigned char* bytes;
    std::size_t capacity;
    std::uint64_t start;
    std::size_t size;   // of them read, 0 when none
};

// A reader of blocks of up to `read_size` bytes into `at_hand`'s buffer, up
// to `limit`, that takes what `at_hand` holds first.
void start_block_read(BlockRead* read, std::size_t read_size, const FileBytes& at_hand, std::uint64_t limit);

// Reads the block from `offset` on: the slow path of bytes_at().
const unsigned char* read_block_at(std::FILE* spc, BlockRead* read, std::uint64_t offset, std::size_t count);

// Points to `count` bytes of the file from `offset`, at most `read_size`,
// reading the block that begins there when they are not at hand. Null when
// they reach past the limit, or on a read error (then `failed` is set).
inline const unsigned char* bytes_at(std::FILE* spc, BlockRead* read, std::uint64_t offset, std::size_t count)
{
    // Inline, as a walk asks for a few bytes at a time.
    if (offset <= read->limit && read->limit - offset >= count && count <= read->read_size &&
        offset >= read->start && offset - read->start <= read->size && read->size - (offset - read->start) >= count)
        return &read->bytes[offset - read->start];
    return read_block_at(spc, read, offset, count);
}

// Adds `size` bytes to a checksum (of FNV-1a's form, 64 bits: enough to tell
// a changed file from the one read).
constexpr std::uint64_t checksum_basis = 14695981039346656037ULL;
constexpr std::uint64_t checksum_prime = 1099511628211ULL;
inline void add_to_checksum(std::uint64_t* checksum, const unsigned char* bytes, std::size_t size)
{
    // A word at a time: each step is a bijection of the running value, so a
    // change in any one word always shows.
    std::size_t i = 0;
    for (; size - i >= sizeof(std::uint64_t); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, &bytes[i], sizeof word);
        *checksum = (*checksum ^ word) * checksum_prime;
    }
    for (; i < size; ++i)
        *checksum = (*checksum ^ bytes[i]) * checksum_prime;
}

// bytes_at(), the bytes then added to the checksum.
inline const unsigned char* looked_at(std::FILE* spc, BlockRead* read, std::uint64_t offset, std::size_t count)
{
    const unsigned char* bytes = bytes_at(spc, read, offset, count);
    if (bytes != nullptr)
        add_to_checksum(&read->checksum, bytes, count);
    return bytes;
}

#endif
