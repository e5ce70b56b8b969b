#ifndef RUVEL_APE_TAG_H
#define RUVEL_APE_TAG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "spc_header.h"

// The file's end from the APEv2 tag on: the tag (header, items, footer) and
// a final ID3v1 tag, as the file holds it, and room for the times to grow.
constexpr std::size_t ape_region_max = ape_tag_max + id3v1_size;
// Two items added, each with a key of up to 10 characters and 10 digits.
constexpr std::size_t ape_added_max = 2 * (ape_item_key_offset + sizeof ape_song_length_key + 10);
// Every item, 11 bytes at the least, widened by up to 10 digits: the tag
// grows at most to twice its size, and by the two added.
constexpr std::size_t ape_change_max = 2 * ape_region_max + ape_added_max;

// A readable APEv2 tag at the file's end: one that foobar2000 reads first.
struct ApeTag {
    bool present = false;
    std::uint64_t start = 0;       // in the file: the header, or the first item
    std::size_t size = 0;          // of `bytes`: from `start` to the file's end
    std::size_t items = 0;         // in `bytes`: the first item
    std::size_t footer = 0;        // in `bytes`: the footer
    bool has_header = false;
    std::uint32_t item_count = 0;
    bool has_song = false;         // an spc_length item, in milliseconds
    bool has_fade = false;         // an spc_fade item, in milliseconds
    std::uint64_t song_milliseconds = 0;  // of the first of each, as foobar2000 reads it
    std::uint64_t fade_milliseconds = 0;
    unsigned char bytes[ape_region_max];
};

// Looks for the tag at the end of the file, whose size is `file_size`: a
// footer in its last 32 bytes, or in the 32 before a final ID3v1 tag. The
// tag must begin at or after `after` (the sound memory's end, or the
// extended tag's), fit 64 KiB, and hold exactly the items it counts, each
// with a key of 2 to 255 printable characters; otherwise it is no tag that
// foobar2000 reads, and `present` stays false. Reads the footer's block,
// then the whole tag in one read. Returns false on a read error, with errno
// set.
bool read_ape_tag(std::FILE* spc, std::uint64_t file_size, std::uint64_t after, ApeTag* tag);

// The tag's bytes with `song_milliseconds` and `fade_milliseconds` in every
// spc_length and spc_fade item: a value as wide as the old one where the
// digits fit, with leading zeros, so that nothing moves; wider otherwise.
// Missing items are added after the last. Every other byte is kept, the
// counts and sizes in the footer and header updated.
struct ApeChange {
    std::size_t size = 0;          // of `bytes`, from the tag's start to the new end
    std::size_t first_change = 0;  // the first byte that differs from the old tag
    std::size_t change_end = 0;    // just past the last byte that differs, or the new end when it grew
    unsigned char bytes[ape_change_max];
};
void make_ape_change(const ApeTag& tag, std::uint32_t song_milliseconds, std::uint32_t fade_milliseconds,
                     ApeChange* change);

#endif
