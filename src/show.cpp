#include "show.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "byte_order.h"
#include "extended_tag.h"
#include "header.h"
#include "messages.h"
#include "reason.h"
#include "spc_file.h"

namespace {

// A text field as the tag holds it: its number, without leading zeros,
// when it holds digits and then only NULs; "not set" when it holds nothing;
// otherwise its bytes in quotes, a NUL as \x00. The layout rule lets only
// NUL and , - . / 0-9 : stand there.
void print_text_field(const char* name, const unsigned char* field, std::size_t size, const char* unit)
{
    std::size_t digits = 0;
    while (digits < size && is_digit(field[digits]))
        ++digits;
    std::size_t end = digits;
    while (end < size && field[end] == '\0')
        ++end;
    if (end == size && digits == 0) {
        std::printf(", %s %s", name, text::show_not_set);
    } else if (end == size) {
        // Leading zeros, as the tool writes a song length, are no part of
        // the number.
        std::size_t first = 0;
        while (first + 1 < digits && field[first] == '0')
            ++first;
        std::printf(", %s %.*s %s", name, static_cast<int>(digits - first),
                    reinterpret_cast<const char*>(&field[first]), unit);
    } else {
        std::printf(", %s \"", name);
        for (std::size_t i = 0; i < size; ++i) {
            if (field[i] == '\0')
                std::printf("\\x00");
            else
                std::printf("%c", field[i]);
        }
        std::printf("\"");
    }
}

// Ticks of 1/64000 s as a number of `ticks_per_unit` units, exactly: both
// 64000 and 64 divide a power of ten, so the fraction has an end.
void print_ticks(const char* name, std::uint32_t ticks, std::uint32_t ticks_per_unit, const char* unit)
{
    const std::uint32_t whole = ticks / ticks_per_unit;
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
        std::printf(", %s %lu %s", name, static_cast<unsigned long>(whole), unit);
    else
        std::printf(", %s %lu.%0*lu %s", name, static_cast<unsigned long>(whole), places,
                    static_cast<unsigned long>(scaled), unit);  // below 10^9
}

void print_tag(const Header& header)
{
    if (!tag_is_included(header)) {
        std::printf("%s", text::show_no_tag);
        return;
    }
    const unsigned char* song = &header.bytes[song_length_offset];
    const unsigned char* fade = &header.bytes[fade_length_offset];
    if (tag_layout(header) == Layout::text) {
        std::printf("%s", text::show_text_tag);
        print_text_field("song", song, song_length_text_size, "s");
        print_text_field("fade", fade, fade_length_text_size, "ms");
    } else {
        std::printf("%s, song %lu s, fade %lu ms", text::show_binary_tag,
                    static_cast<unsigned long>(load_little_endian(song, song_length_binary_size)),
                    static_cast<unsigned long>(load_little_endian(fade, fade_length_binary_size)));
    }
}

void print_time_items(const TimeItems& time_items)
{
    for (const unsigned char id : {item_intro_length, item_fade_length}) {
        for (std::size_t i = 0; i < time_items.count; ++i) {
            const TimeItem& item = time_items.items[i];
            if (item.id != id)
                continue;
            if (id == item_intro_length)
                print_ticks("extended intro", item.ticks, ticks_per_second, "s");
            else
                print_ticks("extended fade", item.ticks, ticks_per_millisecond, "ms");
            break;  // players read the first
        }
    }
}

} // namespace

bool show_file(const char* path)
{
    // The lines so far first, where both streams share a screen or a file.
    if (std::fflush(stdout) != 0)
        return false;
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    if (spc == nullptr) {
        print_reason(path, open_reason(errno));
        return false;
    }
    Header header;
    TimeItems time_items;
    const HeaderRead header_read = read_header(spc, &header);
    const bool read = header_read != HeaderRead::failed &&
                      (header_read == HeaderRead::not_spc_file || read_extended_tag(spc, &time_items));
    const int error = errno;
    (void)std::fclose(spc);  // opened for reading: nothing to lose
    if (!read) {
        print_reason(path, failure_reason(error));
        return false;
    }
    std::printf("%s: ", path);
    if (header_read == HeaderRead::not_spc_file) {
        std::printf("%s", text::show_not_an_spc_file);
    } else {
        print_tag(header);
        print_time_items(time_items);
    }
    std::printf("\n");
    return std::ferror(stdout) == 0;
}
