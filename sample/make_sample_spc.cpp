// Writes the project's own sample SPC file: a valid header with an ID666 tag
// in binary form that names it as ruvel's sample, and a sound processor that
// waits in a two-byte loop with no voice keyed on, so it plays silence.
// Taken from no game and no other program.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "time_fields.h"

namespace {

// The SPC file's layout.
constexpr std::size_t signature_offset = 0;         // 0x00
constexpr std::size_t signature_size = 33;          // 0x21
constexpr std::size_t marker_offset = 33;           // 0x21: two bytes of 26 (0x1A)
constexpr std::size_t tag_marker_offset = 35;       // 0x23: 26 (0x1A) when a tag is present
constexpr std::size_t minor_version_offset = 36;    // 0x24
constexpr std::size_t pc_offset = 37;               // 0x25: program counter
constexpr std::size_t pc_size = 2;                  // 0x02: 16-bit
constexpr std::size_t sp_offset = 43;               // 0x2B: stack pointer
constexpr std::size_t song_title_offset = 46;       // 0x2E
constexpr std::size_t game_title_offset = 78;       // 0x4E
constexpr std::size_t dumper_offset = 110;          // 0x6E
constexpr std::size_t comments_offset = 126;        // 0x7E
constexpr std::size_t artist_offset = 176;          // 0xB0 in the binary form
constexpr std::size_t title_size = 32;              // 0x20: song title, game title, comments, artist
constexpr std::size_t dumper_size = 16;             // 0x10
constexpr std::size_t ram_offset = 256;             // 0x100: 64 KiB of sound memory
constexpr std::size_t spc_file_size = 66048;        // 0x10200: memory, DSP registers, extra RAM

constexpr unsigned char marker = 26;                // 0x1A
constexpr unsigned char minor_version = 30;         // 0x1E
constexpr std::uint32_t idle_loop_address = 512;    // 0x200
constexpr unsigned char stack_pointer = 239;        // 0xEF
constexpr unsigned char branch_to_itself[] = {47, 254};  // 0x2F 0xFE: BRA to its own address

constexpr std::uint32_t sample_song_length = 60;    // seconds
constexpr std::uint32_t sample_fade_length = 5000;  // milliseconds

unsigned char image[spc_file_size];

// Copies `text` into a text field of `size` bytes; the rest stays zero.
void put_text(const char* text, unsigned char* field, std::size_t size)
{
    for (std::size_t i = 0; i < size && text[i] != '\0'; ++i)
        field[i] = static_cast<unsigned char>(text[i]);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        (void)std::fputs("usage: make_sample_spc file.spc\n", stderr);  // the status tells the build
        return EXIT_FAILURE;
    }

    put_text("SNES-SPC700 Sound File Data v0.30", &image[signature_offset], signature_size);
    image[marker_offset] = marker;
    image[marker_offset + 1] = marker;
    image[tag_marker_offset] = marker;
    image[minor_version_offset] = minor_version;
    store_little_endian(idle_loop_address, &image[pc_offset], pc_size);
    image[sp_offset] = stack_pointer;

    put_text("ruvel sample (silence)", &image[song_title_offset], title_size);
    put_text("ruvel sample file", &image[game_title_offset], title_size);
    put_text("ruvel", &image[dumper_offset], dumper_size);
    put_text("made by ruvel's build, no game", &image[comments_offset], title_size);
    put_text("the ruvel authors", &image[artist_offset], title_size);
    store_little_endian(sample_song_length, &image[song_length_offset], song_length_size);
    store_little_endian(sample_fade_length, &image[fade_length_offset], fade_length_size);

    std::memcpy(&image[ram_offset + idle_loop_address], branch_to_itself, sizeof branch_to_itself);

    std::FILE* spc = std::fopen(argv[1], "wb");
    if (spc == nullptr) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot create %s\n", argv[1]);
        return EXIT_FAILURE;
    }
    const bool written = std::fwrite(image, 1, sizeof image, spc) == sizeof image;
    if (std::fclose(spc) != 0 || !written) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot write %s\n", argv[1]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
