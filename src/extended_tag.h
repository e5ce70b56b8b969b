#ifndef RUVEL_EXTENDED_TAG_H
#define RUVEL_EXTENDED_TAG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "spc_header.h"

// An intro length or fade length item of the extended tag, held as a 32-bit
// integer: where its value lies in the file, and the value.
struct TimeItem {
    unsigned char id;        // item_intro_length or item_fade_length
    std::uint64_t offset;    // of the 4-byte value
    std::uint32_t ticks;     // 1/64000 s
};

// The time items found. A fixed few, so that the tool needs no allocation
// and no C++ run-time library: real files hold one of each.
constexpr std::size_t time_items_max = 8;
struct TimeItems {
    TimeItem items[time_items_max];
    std::size_t count = 0;
};

// Walks the extended tag, when the file holds one after its sound memory,
// as players do: item after item up to the chunk's size or the end of the
// file, whichever comes first, stopping at an item that runs past that end.
// Collects the intro and fade length items held as 32-bit integers; others
// are passed over, and so are time items beyond the first eight. Reads in
// blocks, one read for a chunk of up to 64 KiB. Returns false on a read
// error, with errno set.
bool read_extended_tag(std::FILE* spc, TimeItems* time_items);

// True when one of `time_items` has `id`.
bool has_time_item(const TimeItems& time_items, unsigned char id);

// The end of the last item value, 0 when there is none.
std::uint64_t time_items_end(const TimeItems& time_items);

// Writes the song length into every intro length item and the fade length
// into every fade length item, each value in one write, and flushes them.
// The values must lie within the extended maximums. Returns false when a
// positioning, a write or the flush fails.
bool write_time_items(std::FILE* spc, const TimeItems& time_items, std::uint32_t song_length,
                      std::uint32_t fade_length);

#endif
