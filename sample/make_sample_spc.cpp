// Writes the project's own sample SPC file: a valid header with an ID666 tag
// that names it as ruvel's sample, and a sound processor that waits in a
// two-byte loop with no voice keyed on, so it plays silence. Taken from no
// game and no other program.
//   make_sample_spc [--text] [--extended] [--ape] file.spc
// The tag is in the binary layout, or with --text in the text layout, with
// a date, as SNES9x writes it. With --extended the file ends in an extended
// tag holding the song's name, its intro length and its fade length; with
// --ape, in an APEv2 tag with a header, the title and the times, as
// foobar2000 writes it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes.h"
#include "spc_builder.h"
#include "spc_header.h"
#include "time_fields.h"

namespace {

constexpr std::size_t spc_file_size = extended_tag_offset;  // 66048, 0x10200: memory, DSP registers, extra RAM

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

constexpr const char* usage = "usage: make_sample_spc [--text] [--extended] [--ape] file.spc\n";
// What --help says besides the usage line: one line per option.
constexpr const char* options_help =
    "Writes ruvel's sample SPC file: silence, with a binary ID666 tag of 60 s and 5000 ms.\n"
    "  --text      the ID666 tag in the text layout, with a date, as SNES9x writes it\n"
    "  --extended  an extended (xid6) tag after the sound memory: the song's name and both times\n"
    "  --ape       an APEv2 tag at the end, as foobar2000 writes it: a header, the title and both times\n"
    "  --help      this text\n";

// The extended tag: the song's name, then the two times as integers.
Bytes extended_tag()
{
    return xid6_chunk(xid6_string(item_song_name, "ruvel sample (silence)") +
                      xid6_integer(item_intro_length, sample_song_length * ticks_per_second) +
                      xid6_integer(item_fade_length, sample_fade_length * ticks_per_millisecond));
}

// The APEv2 tag, as foobar2000 writes it: a header, the title, the times.
Bytes ape_tag_of_sample()
{
    return ape_tag({ape_item("Title", "ruvel sample (silence)"),
                    ape_item(ape_song_length_key, std::to_string(sample_song_length * milliseconds_per_second)),
                    ape_item(ape_fade_length_key, std::to_string(sample_fade_length))});
}

} // namespace

int main(int argc, char* argv[])
{
    bool text_layout = false;
    bool extended = false;
    bool ape = false;
    const char* spc_path = nullptr;
    for (int arg = 1; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--help") == 0 || std::strcmp(argv[arg], "-h") == 0) {
            (void)std::fputs(usage, stdout);  // a failure shows in the flush
            (void)std::fputs(options_help, stdout);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        }
        if (std::strcmp(argv[arg], "--text") == 0) {
            text_layout = true;
        } else if (std::strcmp(argv[arg], "--extended") == 0) {
            extended = true;
        } else if (std::strcmp(argv[arg], "--ape") == 0) {
            ape = true;
        } else if (argv[arg][0] == '-' || spc_path != nullptr) {
            // Never a file named like an option: ./-name says it is a name.
            (void)std::fprintf(stderr, "make_sample_spc: unknown option or second file: %s\n%s", argv[arg], usage);
            return EXIT_FAILURE;
        } else {
            spc_path = argv[arg];
        }
    }
    if (spc_path == nullptr) {
        // The status tells the build.
        (void)std::fputs(usage, stderr);
        return EXIT_FAILURE;
    }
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

    Bytes file(reinterpret_cast<const char*>(image), sizeof image);
    if (extended)
        file += extended_tag();
    if (ape)
        file += ape_tag_of_sample();

    std::FILE* spc = std::fopen(spc_path, "wb");
    if (spc == nullptr) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot create %s\n", spc_path);
        return EXIT_FAILURE;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), spc) == file.size();
    if (std::fclose(spc) != 0 || !written) {
        (void)std::fprintf(stderr, "make_sample_spc: cannot write %s\n", spc_path);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
