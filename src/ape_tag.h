#ifndef RUVEL_APE_TAG_H
#define RUVEL_APE_TAG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "block_read.h"
#include "spc_header.h"

// The time items whose place is kept from the read, so that the change can
// write them where they stand; those past them are made again with the
// bytes after them.
constexpr std::size_t ape_kept_items_max = 16;

// An spc_length or spc_fade item.
struct ApeTimeItem {
    std::uint64_t at;          // the item's first byte
    std::uint64_t next;        // just past its value
    std::uint32_t value_size;
    bool song;                 // spc_length; otherwise spc_fade
};

// A readable APEv2 tag at the file's end: one that foobar2000 reads first.
struct ApeTag {
    bool present = false;
    std::uint64_t start = 0;       // the header, or the first item
    std::uint64_t items = 0;       // the first item
    std::uint64_t footer = 0;
    std::uint64_t end = 0;         // the file's end: after the footer and any ID3v1 tag
    bool has_header = false;
    bool ends_with_id3v1 = false;  // the file's last 128 bytes begin with "TAG", tag or not
    unsigned char header[ape_footer_size] = {};  // as the file holds it
    std::uint32_t tag_size = 0;    // the footer's: the items and the footer
    std::uint32_t item_count = 0;  // the footer's
    bool has_song = false;         // an spc_length item, in milliseconds
    bool has_fade = false;         // an spc_fade item, in milliseconds
    std::uint64_t song_milliseconds = 0;  // of the first of each, as foobar2000 reads it
    std::uint64_t fade_milliseconds = 0;
    std::int32_t song_atoi = 0;    // the same as a 32-bit atoi returns them
    std::int32_t fade_atoi = 0;
    std::uint64_t time_items = 0;
    ApeTimeItem kept[ape_kept_items_max] = {};  // the first of them
    std::uint64_t first_unkept = 0;  // the first item past those kept, when there is one
    std::uint64_t checksum = 0;    // of every byte the read looked at
};

// Looks for the tag at the end of the file, whose size is `file_size`, as
// readers find it: a footer in its last 32 bytes, or in the 32 before a
// final ID3v1 tag, whose size and count rule. A header, where the footer
// says there is one, must begin with the preamble where the footer's size
// puts it. The tag must lie after the sound memory, fit 16 MiB, and hold
// exactly the items it counts, each with a key of 2 to 255 printable
// characters; otherwise it is no tag that foobar2000 reads, and `present`
// stays false. Reads the footer's block, then the items in blocks of 4 KiB:
// their sizes, flags and keys and the time items' values, not the other
// values; what `at_hand` holds is not read again, and its buffer takes the
// reads. Returns false on a read error, with errno set.
bool read_ape_tag(std::FILE* spc, const FileBytes& at_hand, std::uint64_t file_size, ApeTag* tag);

// A part of the file from the tag on that the change writes again: its
// bytes from `start` to `end`, made anew. A change is one or more regions in
// the file's order; a tail, the last, runs to the file's end and may grow or
// shrink.
struct ApeRegion {
    std::uint64_t start;
    std::uint64_t end;
};
struct ApePlan {
    std::size_t count = 0;
    ApeRegion regions[ape_kept_items_max + 2] = {};
    bool has_tail = false;
};

// Where the answers, in milliseconds, change the tag: each time item that
// keeps its size where it stands, and from the first one that does not (or
// the footer, when an item is added) to the end; the header where its counts
// change. Regions close together are joined, so that a small tag takes one
// write. With `whole`, the whole tag is one tail, to be moved.
void plan_ape_change(const ApeTag& tag, std::uint32_t song_milliseconds, std::uint32_t fade_milliseconds, bool whole,
                     ApePlan* plan);

// The counts the header and the footer get.
struct ApeTotals {
    std::uint32_t tag_size;
    std::uint32_t item_count;
};

// Where made bytes go: `capacity` bytes at `bytes`; null only counts them.
struct ApeOut {
    unsigned char* bytes;
    std::size_t capacity;
};

// Makes a region's new bytes from `old`, its bytes as the file holds them:
// each spc_length and spc_fade item with the answers as plain digits, as
// wide as the old value (with leading zeros) where the digits fit it;
// missing items added after the last; the header's and footer's counts from
// `totals`; every other byte kept. `*size` is their count. False when `old`
// is not the tag that was read, or the bytes do not fit `out`.
bool make_ape_region(const ApeTag& tag, const ApeRegion& region, const unsigned char* old, const ApeTotals& totals,
                     std::uint32_t song_milliseconds, std::uint32_t fade_milliseconds, const ApeOut& out,
                     std::size_t* size);


#endif
