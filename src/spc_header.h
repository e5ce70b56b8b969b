#ifndef RUVEL_SPC_HEADER_H
#define RUVEL_SPC_HEADER_H

#include <cstddef>
#include <cstdint>

// The SPC file's layout, as the format names its parts: the 256-byte header
// with its ID666 tag, in the text layout or the binary one, and the extended
// tag that may follow the sound memory. Everything that reads or writes a
// file takes its offsets and sizes from here.

// The header.
constexpr std::size_t header_size = 256;            // 0x100
constexpr std::size_t signature_offset = 0;         // 0x00
constexpr char signature[] = "SNES-SPC700 Sound File Data";
constexpr std::size_t signature_size = 27;          // 0x1B: what identifies the format
static_assert(sizeof signature - 1 == signature_size, "the signature is 27 bytes");
constexpr std::size_t version_text_size = 33;       // 0x21: the signature, " v0.30"
constexpr std::size_t marker_offset = 33;           // 0x21: two bytes of 26 (0x1A)
constexpr std::size_t tag_marker_offset = 35;       // 0x23
constexpr unsigned char tag_included = 26;          // 0x1A
constexpr unsigned char tag_not_included = 27;      // 0x1B
constexpr std::size_t minor_version_offset = 36;    // 0x24
constexpr std::size_t pc_offset = 37;               // 0x25: program counter
constexpr std::size_t pc_size = 2;                  // 0x02: 16-bit
constexpr std::size_t a_offset = 39;                // 0x27: the CPU's registers, a byte each
constexpr std::size_t x_offset = 40;                // 0x28
constexpr std::size_t y_offset = 41;                // 0x29
constexpr std::size_t psw_offset = 42;              // 0x2A: the flags
constexpr std::size_t sp_offset = 43;               // 0x2B: stack pointer

// The ID666 tag, fields common to both layouts.
constexpr std::size_t tag_area_offset = 46;         // 0x2E: the tag's first byte; it runs to the header's end
constexpr std::size_t song_title_offset = 46;       // 0x2E
constexpr std::size_t game_title_offset = 78;       // 0x4E
constexpr std::size_t dumper_offset = 110;          // 0x6E
constexpr std::size_t comments_offset = 126;        // 0x7E
constexpr std::size_t title_size = 32;              // 0x20: song title, game title, comments, artist
constexpr std::size_t dumper_size = 16;             // 0x10
constexpr std::size_t date_offset = 158;            // 0x9E: "MM/DD/YYYY" as text; day, month, year in binary
constexpr std::size_t date_text_size = 11;          // 0x0B
constexpr std::size_t song_length_offset = 169;     // 0xA9: seconds
constexpr std::size_t fade_length_offset = 172;     // 0xAC: milliseconds

// The binary layout: little-endian integers, and the artist one byte earlier.
constexpr std::size_t song_length_binary_size = 3;  // 0x03: 24-bit
constexpr std::size_t fade_length_binary_size = 4;  // 0x04: 32-bit
constexpr std::size_t artist_binary_offset = 176;   // 0xB0

// The text layout: decimal digits, NUL-padded.
constexpr std::size_t song_length_text_size = 3;    // 0x03
constexpr std::size_t fade_length_text_size = 5;    // 0x05
constexpr std::size_t artist_text_offset = 177;     // 0xB1
constexpr std::size_t emulator_text_offset = 210;   // 0xD2: a digit, or NUL

// The layout is decided from bytes that the tool never writes, so that its
// own write cannot change the decision: the date (158 to 168) and byte 176,
// the last of a text fade length and the first of a binary artist. In a
// text tag only NUL and the characters , - . / 0-9 : (0x2C to 0x3A) stand
// there.
constexpr std::size_t text_date_end = date_offset + date_text_size;                     // 169, 0xA9
constexpr std::size_t text_fields_end = fade_length_offset + fade_length_text_size;     // 177, 0xB1
constexpr std::size_t fade_text_last_offset = text_fields_end - 1;                      // 176, 0xB0
constexpr unsigned char text_field_lowest = 0x2C;   // ','
constexpr unsigned char text_field_highest = 0x3A;  // ':'
static_assert(text_date_end == song_length_offset, "the song length follows the date");

static_assert(song_length_offset + song_length_binary_size == fade_length_offset,
              "the binary fade length follows the song length");
static_assert(song_length_offset + song_length_text_size == fade_length_offset,
              "the text fade length follows the song length");
static_assert(text_fields_end == artist_text_offset, "the text artist follows the fade length");

// Largest values each layout holds. Binary: 24 bits of seconds, and
// milliseconds kept below the sign bit because players read the fade as
// signed. Text: three and five digits.
constexpr std::uint32_t song_length_binary_max = 16777215;  // 0xFFFFFF
constexpr std::uint32_t fade_length_binary_max = 2147483647; // 0x7FFFFFFF
constexpr std::uint32_t song_length_text_max = 999;
constexpr std::uint32_t fade_length_text_max = 99999;

// The sound unit's state after the header: its 64 KiB of RAM and the DSP's
// 128 registers. Players take a file that ends after the registers.
constexpr std::size_t ram_offset = 256;                // 0x100
constexpr std::size_t ram_size = 65536;                // 0x10000
constexpr std::size_t dsp_registers_offset = 65792;    // 0x10100
constexpr std::size_t dsp_registers_size = 128;        // 0x80
constexpr std::size_t sound_state_end = 65920;         // 0x10180
static_assert(ram_offset + ram_size == dsp_registers_offset, "the DSP's registers follow the RAM");
static_assert(dsp_registers_offset + dsp_registers_size == sound_state_end, "the state ends with the registers");

// The extended tag: a chunk after the sound memory, DSP registers and extra
// RAM, holding items of a 4-byte header (id, type, 16-bit value or payload
// size) and, for a type other than data, a payload padded to 4 bytes.
constexpr std::size_t extended_tag_offset = 66048;     // 0x10200
constexpr char extended_tag_id[] = "xid6";
constexpr std::size_t extended_tag_id_size = 4;        // 0x04
constexpr std::size_t extended_tag_size_offset = 4;    // 0x04: 32-bit size of the items, after the header
constexpr std::size_t extended_tag_header_size = 8;    // 0x08
constexpr std::size_t item_header_size = 4;            // 0x04
constexpr std::size_t item_type_offset = 1;            // 0x01
constexpr std::size_t item_value_offset = 2;           // 0x02: 16-bit
constexpr std::size_t item_alignment = 4;              // 0x04
constexpr unsigned char item_type_data = 0;            // the value is the item's data
constexpr unsigned char item_type_string = 1;
constexpr unsigned char item_type_integer = 4;         // a 32-bit little-endian payload
constexpr std::size_t item_integer_size = 4;           // 0x04
constexpr unsigned char item_song_name = 0x01;
constexpr unsigned char item_intro_length = 0x30;      // 1/64000 s
constexpr unsigned char item_loop_length = 0x31;
constexpr unsigned char item_end_length = 0x32;
constexpr unsigned char item_fade_length = 0x33;       // 1/64000 s
constexpr unsigned char item_loop_count = 0x35;
constexpr std::uint32_t ticks_per_second = 64000;
constexpr std::uint32_t ticks_per_millisecond = 64;
static_assert(sizeof extended_tag_id - 1 == extended_tag_id_size, "the chunk's id is 4 bytes");

// The largest song length and fade length whose ticks fit 32 bits.
constexpr std::uint32_t song_length_extended_max = 67108;     // 0xFFFFFFFF / 64000
constexpr std::uint32_t fade_length_extended_max = 67108863;  // 0xFFFFFFFF / 64
static_assert(std::uint64_t{song_length_extended_max + 1} * ticks_per_second > 0xFFFFFFFFU &&
                  std::uint64_t{song_length_extended_max} * ticks_per_second <= 0xFFFFFFFFU,
              "the largest song length that fits");
static_assert(std::uint64_t{fade_length_extended_max + 1} * ticks_per_millisecond > 0xFFFFFFFFU &&
                  std::uint64_t{fade_length_extended_max} * ticks_per_millisecond <= 0xFFFFFFFFU,
              "the largest fade length that fits");

// The APEv2 tag that foobar2000 keeps at the very end of the file, after the
// sound memory and any extended tag, or just before a final ID3v1 tag: an
// optional 32-byte header, the items, and a 32-byte footer of the same form.
// Its little-endian fields are counted from the start of the header or footer.
// Readers go by the footer: its size and count rule, and its flag bit 29
// (which marks a header) is not looked at.
constexpr char ape_preamble[] = "APETAGEX";
constexpr std::size_t ape_preamble_size = 8;           // 0x08
constexpr std::size_t ape_version_offset = 8;          // 0x08: 32-bit, 2000 (or 1000)
constexpr std::size_t ape_tag_size_offset = 12;        // 0x0C: 32-bit, the items and the footer
constexpr std::size_t ape_item_count_offset = 16;      // 0x10: 32-bit
constexpr std::size_t ape_flags_offset = 20;           // 0x14: 32-bit
constexpr std::size_t ape_footer_size = 32;            // 0x20: a header is as large
constexpr std::uint32_t ape_version_2000 = 2000;
constexpr std::uint32_t ape_version_1000 = 1000;
constexpr std::uint32_t ape_has_header = 0x80000000U;  // bit 31
constexpr std::size_t ape_header_counts_offset = ape_tag_size_offset;  // the size and the count, 8 bytes
constexpr std::size_t ape_header_counts_size = 8;      // 0x08
constexpr std::size_t ape_tag_max = 16777216;          // 0x1000000: header, items and footer, at most
// An item: 32-bit value size, 32-bit flags, the key and a NUL, the value.
constexpr std::size_t ape_item_value_size_offset = 0;  // 0x00
constexpr std::size_t ape_item_flags_offset = 4;       // 0x04
constexpr std::size_t ape_item_key_offset = 8;         // 0x08
constexpr std::size_t ape_key_min = 2;
constexpr std::size_t ape_key_max = 255;
constexpr unsigned char ape_key_lowest = 0x20;
constexpr unsigned char ape_key_highest = 0x7E;
constexpr std::uint32_t ape_item_text = 0;             // flags of a UTF-8 text item
// The keys foobar2000 gives the times, compared without regard to case.
constexpr char ape_song_length_key[] = "Spc_length";  // milliseconds
constexpr char ape_fade_length_key[] = "Spc_fade";    // milliseconds
// A final ID3v1 tag: 128 bytes that begin with "TAG".
constexpr char id3v1_preamble[] = "TAG";
constexpr std::size_t id3v1_preamble_size = 3;
constexpr std::size_t id3v1_size = 128;                // 0x80
static_assert(sizeof ape_preamble - 1 == ape_preamble_size, "the APE preamble is 8 bytes");
static_assert(sizeof id3v1_preamble - 1 == id3v1_preamble_size, "the ID3v1 preamble is 3 bytes");

// The largest song length whose milliseconds fit foobar2000's signed 32-bit
// number.
constexpr std::uint32_t song_length_ape_max = 2147483;        // 0x7FFFFFFF / 1000
constexpr std::uint32_t fade_length_ape_max = 2147483647;     // 0x7FFFFFFF
constexpr std::uint32_t milliseconds_per_second = 1000;
static_assert(std::uint64_t{song_length_ape_max} * milliseconds_per_second <= 0x7FFFFFFFU &&
                  std::uint64_t{song_length_ape_max + 1} * milliseconds_per_second > 0x7FFFFFFFU,
              "the largest song length whose milliseconds fit");

// Which layout a tag is in. A header that says it holds no tag is written
// as a binary one.
enum class Layout { text, binary };

// A file is an SPC file when it holds a whole header that begins with the
// signature.
struct Header {
    unsigned char bytes[header_size];
};

#endif
