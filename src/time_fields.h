#ifndef RUVEL_TIME_FIELDS_H
#define RUVEL_TIME_FIELDS_H

#include <cstdint>
#include <cstdio>

#include "spc_header.h"

// The time fields lie side by side from the song length's offset: 7 bytes
// in the binary layout, 8 in the text one, written as one block.
constexpr std::size_t time_fields_offset = song_length_offset;                                     // 169, 0xA9
constexpr std::size_t time_fields_binary_size = song_length_binary_size + fade_length_binary_size;  // 7
constexpr std::size_t time_fields_text_size = song_length_text_size + fade_length_text_size;        // 8
constexpr std::size_t time_fields_max_size = time_fields_text_size;

// How many bytes the time fields take in `layout`.
std::size_t time_fields_size(Layout layout);

// The largest song length and fade length that a tag of `layout` holds.
std::uint32_t song_length_max(Layout layout);
std::uint32_t fade_length_max(Layout layout);

// The bytes of both time fields in `layout`, from offset 169; returns how
// many. In a text tag the song length has three digits with leading zeros
// and the fade length its digits followed by NULs, "00000" for no fade: a
// common reader takes a lone digit before a NUL for another number, and
// reads only four digits of a fade, so neither form may appear. The values
// must lie within the layout's maximums.
std::size_t time_field_bytes(Layout layout, std::uint32_t song_length, std::uint32_t fade_length,
                             unsigned char bytes[time_fields_max_size]);

// A time field as the tag holds it: a number; in a text tag, nothing at all
// (every byte NUL), or bytes that are no number (anything but digits
// followed only by NULs).
enum class FieldRead { number, not_set, not_a_number };
struct TimeField {
    FieldRead read;
    std::uint32_t value;         // for a number
    const unsigned char* bytes;  // the field in the header
    std::size_t size;
};

// The song length and the fade length fields of `header`, read in `layout`:
// the reverse of time_field_bytes() for every value it takes.
TimeField song_length_field(const Header& header, Layout layout);
TimeField fade_length_field(const Header& header, Layout layout);

// Writes both time fields in place with one write, so that a run stopped
// midway cannot leave a new song length beside an old fade length. Returns
// false when the write fails; the file stays open either way.
bool write_time_fields(std::FILE* spc, Layout layout, std::uint32_t song_length, std::uint32_t fade_length);

#endif
