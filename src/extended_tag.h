#ifndef RUVEL_EXTENDED_TAG_H
#define RUVEL_EXTENDED_TAG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "block_read.h"
#include "spc_header.h"

// An intro length or fade length item of the extended tag, held as a 32-bit
// integer: where its value lies in the file, and the value.
struct TimeItem {
    unsigned char id;        // item_intro_length or item_fade_length
    std::uint64_t offset;    // of the 4-byte value
    std::uint32_t ticks;     // 1/64000 s
};

// A walk over the chunk, item after item, as players walk it: up to the
// chunk's size, the end of the file or the first byte of an APE tag,
// whichever comes first, stopping at an item that runs past that end. After
// a payload, padding is stepped over only while its bytes are zero: a
// non-zero byte there begins the next item, as some writers put no padding.
// Every byte the walk looks at (the chunk's header, each item's header,
// padding and time value) goes into the reader's checksum, so that a second
// walk tells whether the file still holds what the first one read.
struct ChunkWalk {
    BlockRead read;              // its `failed`: a read error, with errno set
    std::uint64_t next = 0;      // the next item's header
    std::uint64_t end = 0;       // where the walk stops
    std::uint64_t chunk_end = 0; // where the chunk ends, as its size says
};

// Begins a walk of the file, whose chunk may reach up to `limit` (the file's
// size, or the APE tag's first byte), reading into `at_hand`'s buffer and
// taking what it holds first. False when the file holds no extended
// tag, or on a read error (`walk->read.failed`).
bool start_walk(std::FILE* spc, const FileBytes& at_hand, std::uint64_t limit, ChunkWalk* walk);

// The next intro or fade length item held as a 32-bit integer; the other
// items are passed over. False at the walk's end, or on a read error.
bool next_time_item(std::FILE* spc, ChunkWalk* walk, TimeItem* item);

// What a whole walk found.
constexpr std::size_t extended_block_size = 65536;  // 0x10000: a whole chunk in one read, as real files hold

// The time items whose places a read keeps, so that the change writes them
// without walking the chunk once more; a chunk with more is walked again.
constexpr std::size_t extended_kept_items_max = 16;

struct ExtendedTag {
    bool present = false;
    std::uint64_t chunk_end = 0;     // as the chunk's size says
    std::uint64_t intro_items = 0;
    std::uint64_t fade_items = 0;
    std::uint32_t first_intro = 0;   // the ticks players read, of the first of each
    std::uint32_t first_fade = 0;
    std::uint64_t items_end = 0;     // the end of the last time item's value, 0 when none
    std::uint64_t checksum = 0;
    TimeItem kept[extended_kept_items_max] = {};  // the first time items, in the chunk's order
};

// Walks the whole extended tag of the file, as start_walk takes it. Reads in
// blocks of up to 64 KiB. Returns
// false on a read error, with errno set.
bool read_extended_tag(std::FILE* spc, const FileBytes& at_hand, std::uint64_t limit, ExtendedTag* tag);

// The value an intro length item takes for `song_length` and a fade length
// item for `fade_length`, both within the extended maximums.
std::uint32_t time_item_ticks(unsigned char id, std::uint32_t song_length, std::uint32_t fade_length);

// A new chunk for a file that has none: an intro length item where the song
// length is above 0 and within the extended maximum, and a fade length item
// likewise. Makes it in `bytes` and returns its size, 0 when neither item
// would be there.
constexpr std::size_t added_extended_tag_max = extended_tag_header_size + 2 * (item_header_size + item_integer_size);
std::size_t make_extended_tag(std::uint32_t song_length, std::uint32_t fade_length,
                              unsigned char bytes[added_extended_tag_max]);

#endif
