#ifndef RUVEL_TIME_FIELDS_H
#define RUVEL_TIME_FIELDS_H

#include <cstdint>
#include <cstdio>

// The ID666 tag's binary time fields in the SPC header.
constexpr long song_length_offset = 169;   // 0xA9
constexpr unsigned song_length_size = 3;   // 0x03: 24-bit seconds
constexpr long fade_length_offset = 172;   // 0xAC
constexpr unsigned fade_length_size = 4;   // 0x04: 32-bit milliseconds

// Largest values the fields hold: 24 bits of seconds, and milliseconds
// kept below the sign bit because players read the fade as signed.
constexpr std::uint32_t song_length_max = 16777215;  // 0xFFFFFF
constexpr std::uint32_t fade_length_max = 2147483647; // 0x7FFFFFFF

// Writes the song length, then the fade length, in place and flushes them.
// Returns false when a positioning, a write or the flush fails; the file
// stays open either way.
bool write_time_fields(std::FILE* spc, std::uint32_t song_length, std::uint32_t fade_length);

#endif
