#include "show.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "escape.h"
#include "file_change.h"
#include "header.h"
#include "messages.h"
#include "reason.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

// A time field as the tag holds it: its number; "not set" when a text
// field holds nothing; otherwise its bytes in quotes, escaped, a NUL as \x00.
void print_field(const char* name, const TimeField& field, const char* unit)
{
    if (field.read == FieldRead::number) {
        std::printf(", %s %lu %s", name, static_cast<unsigned long>(field.value), unit);
    } else if (field.read == FieldRead::not_set) {
        std::printf(", %s %s", name, text::show_not_set);
    } else {
        std::printf(", %s \"", name);
        print_escaped(stdout, reinterpret_cast<const char*>(field.bytes), field.size);
        std::printf("\"");
    }
}

// Ticks as a number of `ticks_per_unit` units, exactly: 64000, 64 and 1000
// each divide a power of ten, so the fraction has an end.
void print_ticks(const char* name, std::uint64_t ticks, std::uint32_t ticks_per_unit, const char* unit)
{
    const std::uint64_t whole = ticks / ticks_per_unit;
    int places = 0;
    std::uint64_t scale = 1;
    for (; scale % ticks_per_unit != 0; scale *= 10)
        ++places;
    // The remainder in units of 10^-places: below 10^places.
    std::uint64_t scaled = ticks % ticks_per_unit * (scale / ticks_per_unit);
    while (places > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --places;
    }
    if (places == 0)
        std::printf(", %s %llu %s", name, static_cast<unsigned long long>(whole), unit);
    else
        std::printf(", %s %llu.%0*lu %s", name, static_cast<unsigned long long>(whole), places,
                    static_cast<unsigned long>(scaled), unit);  // below 10^9
}

void print_tag(const Header& header)
{
    if (!tag_is_included(header)) {
        std::printf("%s", text::show_no_tag);
        return;
    }
    const Layout layout = tag_layout(header);
    std::printf("%s", layout == Layout::text ? text::show_text_tag : text::show_binary_tag);
    print_field("song", song_length_field(header, layout), "s");
    print_field("fade", fade_length_field(header, layout), "ms");
}

void print_extended_tag(const ExtendedTag& extended)
{
    // Players read the first of each.
    if (extended.intro_items > 0)
        print_ticks("extended intro", extended.first_intro, ticks_per_second, "s");
    if (extended.fade_items > 0)
        print_ticks("extended fade", extended.first_fade, ticks_per_millisecond, "ms");
}

void print_ape_tag(const ApeTag& ape)
{
    if (!ape.present)
        return;
    if (!ape.has_song && !ape.has_fade)
        std::printf(", %s", text::show_ape_without_times);
    if (ape.has_song)
        print_ticks("APE song", ape.song_milliseconds, milliseconds_per_second, "s");
    if (ape.has_fade)
        print_ticks("APE fade", ape.fade_milliseconds, 1, "ms");
}

FileState shown;

} // namespace

bool print_file_line(const char* name, HeaderRead read, const FileState& state)
{
    print_escaped(stdout, name, std::strlen(name));
    std::printf(": ");
    if (read != HeaderRead::spc_file) {
        std::printf("%s", text::show_not_an_spc_file);
    } else {
        print_tag(state.header);
        print_extended_tag(state.extended);
        print_ape_tag(state.ape);
    }
    std::printf("\n");
    return std::ferror(stdout) == 0;
}

bool show_file(const char* path)
{
    // The lines so far first, where both streams share a screen or a file.
    if (std::fflush(stdout) != 0)
        return false;
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    if (spc == nullptr) {
        print_reason({nullptr, 0, path}, open_reason(errno));
        return false;
    }
    const HeaderRead read = read_file_state(spc, &shown);
    const int error = errno;
    (void)std::fclose(spc);  // opened for reading: nothing to lose
    if (read == HeaderRead::failed) {
        print_reason({nullptr, 0, path}, failure_reason(error));
        return false;
    }
    return print_file_line(path, read, shown);
}
