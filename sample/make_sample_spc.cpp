// Writes the project's own sample SPC file: a valid header with an ID666 tag
// that names it as ruvel's sample, and a sound processor that waits in a
// two-byte loop with no voice keyed on, so it plays silence. Taken from no
// game and no other program.
//   make_sample_spc [--text] [--extended] file.spc
// The tag is in the binary layout, or with --text in the text layout, with
// a date, as SNES9x writes it. With --extended the file ends in an extended
// tag holding the song's name, its intro length and its fade length.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "spc_header.h"
#include "time_fields.h"

namespace {

constexpr std::size_t ram_offset = 256;             // 0x100: 64 KiB of sound memory
constexpr std::size_t spc_file_size = extended_tag_offset;  // 66048, 0x10200: memory, DSP registers, extra RAM

constexpr unsigned char minor_version = 30;         // 0x1E
constexpr std::uint32_t idle_loop_address = 512;    // 0x200
constexpr unsigned char stack_pointer = 239;        // 0xEF
constexpr unsigned char branch_to_itself[] = {47, 254};  // 0x2F 0xFE: BRA to its own address

constexpr std::uint32_t sample_song_length = 60;    // seconds
constexpr std::uint32_t sample_fade_length = 5000;  // milliseconds
constexpr const char* sample_date = "12/22/2026";   // fixed, so that every build writes the same file
constexpr const char* sample_artist = "the ruvel authors";

// The extended tag: a string item, then the two times as integers.
constexpr std::size_t song_name_item_size = item_header_size + 24;  // the name, a NUL, padding to 4
constexpr std::size_t time_item_size = item_header_size + item_integer_size;
constexpr std::size_t extended_items_size = song_name_item_size + 2 * time_item_size;  // 44, 0x2C
constexpr std::size_t extended_tag_size = extended_tag_header_size + extended_items_size;

unsigned char image[spc_file_size + extended_tag_size];

// Copies `text` into a text field of `size` bytes; the rest stays zero.
void put_text(const char* text, unsigned char* field, std::size_t size)
{
    for (std::size_t i = 0; i < size && text[i] != '\0'; ++i)
        field[i] = static_cast<unsigned char>(text[i]);
}

struct ItemHeader {
    unsigned char id;
    unsigned char type;
    std::uint32_t value;  // the data, or the payload's size
};

// Lays an item header at `item`; returns where its payload begins.
unsigned char* put_item(unsigned char* item, const ItemHeader& header)
{
    item[0] = header.id;
    item[item_type_offset] = header.type;
    store_little_endian(header.value, &item[item_value_offset], 2);
    return item + item_header_size;
}

void put_extended_tag(unsigned char* chunk)
{
    std::memcpy(chunk, extended_tag_id, extended_tag_id_size);
    store_little_endian(extended_items_size, &chunk[extended_tag_size_offset], 4);
    unsigned char* item = &chunk[extended_tag_header_size];
    const char* name = "ruvel sample (silence)";
    put_text(name, put_item(item, {item_song_name, item_type_string, static_cast<std::uint32_t>(std::strlen(name) + 1)}), 24);
    item += song_name_item_size;
    store_little_endian(sample_song_length * ticks_per_second,
                        put_item(item, {item_intro_length, item_type_integer, item_integer_size}), item_integer_size);
    item += time_item_size;
    store_little_endian(sample_fade_length * ticks_per_millisecond,
                        put_item(item, {item_fade_length, item_type_integer, item_integer_size}), item_integer_size);
}

} // namespace

int main(int argc, char* argv[])
{
    bool text_layout = false;
    bool extended = false;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--text") == 0)
            text_layout = true;
        else if (std::strcmp(argv[arg], "--extended") == 0)
            extended = true;
        else
            break;
    }
    if (arg != argc - 1) {
        // The status tells the build.
        (void)std::fputs("usage: make_sample_spc [--text] [--extended] file.spc\n", stderr);
        return EXIT_FAILURE;
    }
    const char* spc_path = argv[arg];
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
    if (extended)
        put_extended_tag(&image[extended_tag_offset]);
    const std::size_t size = extended ? sizeof image : spc_file_size;

    std::FILE* spc = std::fopen(spc_path, "wb");
    if (spc == nullptr) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot create %s\n", spc_path);
        return EXIT_FAILURE;
    }
    const bool written = std::fwrite(image, 1, size, spc) == size;
    if (std::fclose(spc) != 0 || !written) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot write %s\n", spc_path);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
