#ifndef RUVEL_BLOCK_READ_H
#define RUVEL_BLOCK_READ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// Points to `count` bytes of the file from `offset`, at most `read_size`,
// reading the block that begins there when they are not at hand, and adds
// them to the checksum. Null when they reach past the limit, or on a read
// error (then `failed` is set).
const unsigned char* looked_at(std::FILE* spc, BlockRead* read, std::uint64_t offset, std::size_t count);

// Adds `size` bytes to a checksum (of FNV-1a's form, 64 bits: enough to tell
// a changed file from the one read).
constexpr std::uint64_t checksum_basis = 14695981039346656037ULL;
void add_to_checksum(std::uint64_t* checksum, const unsigned char* bytes, std::size_t size);

#endif
