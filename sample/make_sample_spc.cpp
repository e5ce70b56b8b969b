// Writes the project's own sample SPC file: a valid header with an ID666 tag
// that names it as ruvel's sample, and a sound processor that waits in a
// two-byte loop with no voice keyed on, so it plays silence. Taken from no
// game and no other program.
//   make_sample_spc [--text] file.spc
// The tag is in the binary layout, or with --text in the text layout, with
// a date, as SNES9x writes it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "spc_header.h"
#include "time_fields.h"

namespace {

constexpr std::size_t ram_offset = 256;             // 0x100: 64 KiB of sound memory
constexpr std::size_t spc_file_size = 66048;        // 0x10200: memory, DSP registers, extra RAM

constexpr unsigned char minor_version = 30;         // 0x1E
constexpr std::uint32_t idle_loop_address = 512;    // 0x200
constexpr unsigned char stack_pointer = 239;        // 0xEF
constexpr unsigned char branch_to_itself[] = {47, 254};  // 0x2F 0xFE: BRA to its own address

constexpr std::uint32_t sample_song_length = 60;    // seconds
constexpr std::uint32_t sample_fade_length = 5000;  // milliseconds
constexpr const char* sample_date = "12/22/2026";   // fixed, so that every build writes the same file
constexpr const char* sample_artist = "the ruvel authors";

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
    const bool text_layout = argc == 3 && std::strcmp(argv[1], "--text") == 0;
    if (argc != 2 && !text_layout) {
        (void)std::fputs("usage: make_sample_spc [--text] file.spc\n", stderr);  // the status tells the build
        return EXIT_FAILURE;
    }
    const char* spc_path = argv[argc - 1];
    const Layout layout = text_layout ? Layout::text : Layout::binary;

    put_text("SNES-SPC700 Sound File Data v0.30", &image[signature_offset], version_text_size);
    image[marker_offset] = tag_included;
    image[marker_offset + 1] = tag_included;
    image[tag_marker_offset] = tag_included;
    image[minor_version_offset] = minor_version;
    store_little_endian(idle_loop_address, &image[pc_offset], pc_size);
    image[sp_offset] = stack_pointer;

    put_text("ruvel sample (silence)", &image[song_title_offset], title_size);
    put_text("ruvel sample file", &image[game_title_offset], title_size);
    put_text("ruvel", &image[dumper_offset], dumper_size);
    put_text("made by ruvel's build, no game", &image[comments_offset], title_size);
    if (layout == Layout::text) {
        put_text(sample_date, &image[date_offset], date_text_size);
        put_text(sample_artist, &image[artist_text_offset], title_size);
    } else {
        put_text(sample_artist, &image[artist_binary_offset], title_size);
    }
    (void)time_field_bytes(layout, sample_song_length, sample_fade_length, &image[time_fields_offset]);

    std::memcpy(&image[ram_offset + idle_loop_address], branch_to_itself, sizeof branch_to_itself);

    std::FILE* spc = std::fopen(spc_path, "wb");
    if (spc == nullptr) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot create %s\n", spc_path);
        return EXIT_FAILURE;
    }
    const bool written = std::fwrite(image, 1, sizeof image, spc) == sizeof image;
    if (std::fclose(spc) != 0 || !written) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot write %s\n", spc_path);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
