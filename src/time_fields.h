#ifndef RUVEL_TIME_FIELDS_H
#define RUVEL_TIME_FIELDS_H

#include <cstdint>
#include <cstdio>

// The ID666 tag's binary time fields in the SPC header.
constexpr long song_length_offset = 169;   // 0xA9
constexpr unsigned song_length_size = 3;   // 0x03: 24-bit seconds
constexpr long fade_length_offset = 172;   // 0xAC
constexpr unsigned fade_length_size = 4;   // 0x04: 32-bit milliseconds

// The two fields lie side by side, so they are written as one block.
constexpr long time_fields_offset = song_length_offset;                  // 169, 0xA9
constexpr unsigned time_fields_size = song_length_size + fade_length_size;  // 7, 0x07
static_assert(song_length_offset + song_length_size == fade_length_offset,
              "the fade length follows the song length");

// Largest values the fields hold: 24 bits of seconds, and milliseconds
// kept below the sign bit because players read the fade as signed.
constexpr std::uint32_t song_length_max = 16777215;  // 0xFFFFFF
constexpr std::uint32_t fade_length_max = 2147483647; // 0x7FFFFFFF

// Writes the song length and the fade length in place, with one positioning
// and one write of both fields, and flushes them. On an unbuffered stream the
// write reaches the file in one call, so that a run stopped midway cannot
// leave a new song length beside an old fade length. Returns false when the
// positioning, the write or the flush fails; the file stays open either way.
bool write_time_fields(std::FILE* spc, std::uint32_t song_length, std::uint32_t fade_length);

#endif
