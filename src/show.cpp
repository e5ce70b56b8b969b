#include "show.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "escape.h"
#include "file_state.h"
#include "header.h"
#include "messages.h"
#include "platform.h"
#include "players.h"
#include "reason.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

// A time field as the tag holds it: its number; "not set" when a text
// field holds nothing; otherwise its bytes in quotes, escaped, a NUL as \x00.
void print_field(std::FILE* out, const char* name, const TimeField& field, const char* unit)
{
    if (field.read == FieldRead::number) {
        (void)std::fprintf(out, ", %s %lu %s", name, static_cast<unsigned long>(field.value), unit);
    } else if (field.read == FieldRead::not_set) {
        (void)std::fprintf(out, ", %s %s", name, text::show_not_set);
    } else {
        (void)std::fprintf(out, ", %s \"", name);
        print_escaped(out, reinterpret_cast<const char*>(field.bytes), field.size);
        (void)std::fprintf(out, "\"");
    }
}

// Prints `ticks` as a number of units of `ticks_per_unit` ticks, exactly:
// 64000, 64 and 1000 each divide a power of ten, so the fraction has an end.
void print_exact(std::FILE* out, std::uint64_t ticks, std::uint32_t ticks_per_unit)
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
        (void)std::fprintf(out, "%llu", static_cast<unsigned long long>(whole));
    else
        (void)std::fprintf(out, "%llu.%0*lu", static_cast<unsigned long long>(whole), places,
                    static_cast<unsigned long>(scaled));  // below 10^9
}

void print_ticks(std::FILE* out, const char* name, std::uint64_t ticks, std::uint32_t ticks_per_unit, const char* unit)
{
    (void)std::fprintf(out, ", %s ", name);
    print_exact(out, ticks, ticks_per_unit);
    (void)std::fprintf(out, " %s", unit);
}

void print_tag(std::FILE* out, const Header& header)
{
    if (!tag_is_included(header)) {
        (void)std::fprintf(out, "%s", text::show_no_tag);
        return;
    }
    const Layout layout = tag_layout(header);
    (void)std::fprintf(out, "%s", layout == Layout::text ? text::show_text_tag : text::show_binary_tag);
    print_field(out, "song", song_length_field(header, layout), "s");
    print_field(out, "fade", fade_length_field(header, layout), "ms");
}

void print_extended_tag(std::FILE* out, const ExtendedTag& extended)
{
    // Players read the first of each.
    if (extended.intro_items > 0)
        print_ticks(out, "extended intro", extended.first_intro, ticks_per_second, "s");
    if (extended.fade_items > 0)
        print_ticks(out, "extended fade", extended.first_fade, ticks_per_millisecond, "ms");
}

void print_ape_tag(std::FILE* out, const ApeTag& ape)
{
    if (!ape.present)
        return;
    if (!ape.has_song && !ape.has_fade)
        (void)std::fprintf(out, ", %s", text::show_ape_without_times);
    if (ape.has_song)
        print_ticks(out, "APE song", ape.song_milliseconds, milliseconds_per_second, "s");
    if (ape.has_fade)
        print_ticks(out, "APE fade", ape.fade_milliseconds, 1, "ms");
}

// A time as it will be: as it is where the two are the same, otherwise the
// old value (or "none") and an arrow.
struct Times {
    bool had;
    std::uint64_t old_ticks;
    std::uint64_t new_ticks;
};

void print_change(std::FILE* out, const char* name, Times times, std::uint32_t ticks_per_unit, const char* unit)
{
    (void)std::fprintf(out, ", %s ", name);
    if (!times.had) {
        (void)std::fprintf(out, "%s -> ", text::plan_none);
    } else if (times.old_ticks != times.new_ticks) {
        print_exact(out, times.old_ticks, ticks_per_unit);
        (void)std::fprintf(out, " %s -> ", unit);
    }
    print_exact(out, times.new_ticks, ticks_per_unit);
    (void)std::fprintf(out, " %s", unit);
}

// An ID666 field as it will be; one that holds no number, as it stands.
void print_field_change(std::FILE* out, const char* name, const TimeField& field, std::uint32_t value, const char* unit)
{
    if (field.read == FieldRead::number) {
        print_change(out, name, {true, field.value, value}, 1, unit);
        return;
    }
    print_field(out, name, field, unit);
    (void)std::fprintf(out, " -> %lu %s", static_cast<unsigned long>(value), unit);
}

FileState shown;

// Where a player takes the times from, as --players tells it.
void print_source(const Playing& p)
{
    const bool both = p.song_from_extended && p.fade_from_extended;
    const bool one = p.song_from_extended || p.fade_from_extended;
    const char* layout = p.source == Source::text_tag ? "the text tag" : "the binary tag";
    if (p.source == Source::ape_tag)
        std::printf("the APE tag");
    else if (p.source == Source::id3v1_tag)
        std::printf("the ID3v1 tag");
    else if (p.source == Source::no_tag)
        std::printf("%s", one ? "the extended tag" : "no tag");
    else if (both)
        std::printf("the extended tag");
    else if (one)
        std::printf("%s and the extended tag", layout);
    else
        std::printf("%s", layout);
}

// "  NAME: SONG, FADE, from WHERE"
void print_player(const char* name, const Playing& p)
{
    std::printf("  %s: ", name);
    if (p.song_known && p.song > 0) {
        std::printf("song ");
        print_exact(stdout, static_cast<std::uint64_t>(p.song), p.song_per_second);
        std::printf(" s, ");
    } else {
        std::printf("its default length, ");
    }
    if (p.fade == FadeKind::never)
        std::printf("never a file's fade");
    else if (p.fade == FadeKind::unknown)
        std::printf("its default fade");
    else if (p.fade_milliseconds == 0)
        std::printf("no fade");
    else
        std::printf("fade %llu ms", static_cast<unsigned long long>(p.fade_milliseconds));
    std::printf(", from ");
    print_source(p);
    std::printf("\n");
}

// The first 64 KiB of a file's end, for the players' walks of its extended
// tag where the whole end was not read at once.
unsigned char tail_head[65536];

} // namespace


bool print_file_line(std::FILE* out, const char* name, HeaderRead read, const FileState& state)
{
    print_escaped(out, name, std::strlen(name));
    (void)std::fprintf(out, ": ");
    if (read != HeaderRead::spc_file) {
        (void)std::fprintf(out, "%s", text::show_not_an_spc_file);
    } else {
        print_tag(out, state.header);
        print_extended_tag(out, state.extended);
        print_ape_tag(out, state.ape);
    }
    (void)std::fprintf(out, "\n");
    return std::ferror(out) == 0;
}

bool print_planned_line(const char* name, const FileState& state, std::uint32_t song_length,
                        std::uint32_t fade_length, bool adds_extended_tag, bool holds)
{
    std::FILE* out = stdout;
    print_escaped(out, name, std::strlen(name));
    (void)std::fprintf(out, ": ");
    const Header& header = state.header;
    // A tag marked as absent is marked present by the write, where it may be.
    const bool marked = tag_may_be_marked(header);
    if (!tag_is_included(header) && !marked) {
        (void)std::fprintf(out, "%s", text::show_no_tag);
    } else {
        if (marked)
            (void)std::fprintf(out, "%s", text::show_marked_now);
        (void)std::fprintf(out, "%s", state.layout == Layout::text ? text::show_text_tag : text::show_binary_tag);
        print_field_change(out, "song", song_length_field(header, state.layout), song_length, "s");
        print_field_change(out, "fade", fade_length_field(header, state.layout), fade_length, "ms");
    }
    // The extended tag's first items, as players read them; an added tag
    // holds each time that lies in its range.
    const ExtendedTag& extended = state.extended;
    const std::uint64_t intro = std::uint64_t{time_item_ticks(item_intro_length, song_length, fade_length)};
    const std::uint64_t fade = std::uint64_t{time_item_ticks(item_fade_length, song_length, fade_length)};
    if (extended.intro_items > 0)
        print_change(out, "extended intro", {true, extended.first_intro, intro}, ticks_per_second, "s");
    else if (adds_extended_tag && song_length > 0 && song_length <= song_length_extended_max)
        print_change(out, "extended intro", {false, 0, intro}, ticks_per_second, "s");
    if (extended.fade_items > 0)
        print_change(out, "extended fade", {true, extended.first_fade, fade}, ticks_per_millisecond, "ms");
    else if (adds_extended_tag && fade_length > 0 && fade_length <= fade_length_extended_max)
        print_change(out, "extended fade", {false, 0, fade}, ticks_per_millisecond, "ms");
    const ApeTag& ape = state.ape;
    if (ape.present) {
        print_change(out, "APE song", {ape.has_song, ape.song_milliseconds, std::uint64_t{song_length} * milliseconds_per_second},
                     milliseconds_per_second, "s");
        print_change(out, "APE fade", {ape.has_fade, ape.fade_milliseconds, fade_length}, 1, "ms");
    }
    if (holds)
        (void)std::fprintf(out, "%s", text::plan_holds);
    (void)std::fprintf(out, "\n");
    return std::ferror(stdout) == 0;
}

namespace {

// Opens and reads the file for its line, and with `players` the first 64
// KiB of its end, where the read did not take it whole, into `tail`. False,
// with the reason told, when that fails.
bool read_shown(const char* path, bool players, HeaderRead* read, Tail* tail)
{
    // The lines so far first, where both streams share a screen or a file.
    if (std::fflush(stdout) != 0)
        return false;
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    if (spc == nullptr) {
        print_reason({nullptr, 0, path}, open_reason(errno));
        return false;
    }
    *read = read_file_state(spc, &shown);
    int error = *read == HeaderRead::failed ? errno : 0;
    *tail = {shown.end_bytes, shown.end_size};
    if (players && *read == HeaderRead::spc_file && tail->bytes == nullptr && shown.size > extended_tag_offset) {
        const std::uint64_t rest = shown.size - extended_tag_offset;
        const std::size_t wanted = rest < sizeof tail_head ? static_cast<std::size_t>(rest) : sizeof tail_head;
        std::size_t got = 0;
        if (!read_at(spc, extended_tag_offset, tail_head, wanted, &got))
            error = errno != 0 ? errno : EIO;
        else if (got != wanted)
            error = EIO;
        *tail = {tail_head, got};
    }
    (void)std::fclose(spc);  // opened for reading: nothing to lose
    if (*read == HeaderRead::failed || error != 0) {
        print_reason({nullptr, 0, path}, failure_reason(error));
        return false;
    }
    return true;
}

} // namespace

bool show_file(const char* path)
{
    HeaderRead read = HeaderRead::failed;
    Tail tail {};
    return read_shown(path, false, &read, &tail) && print_file_line(stdout, path, read, shown);
}

bool show_players(const char* path)
{
    HeaderRead read = HeaderRead::failed;
    Tail tail {};
    if (!read_shown(path, true, &read, &tail))
        return false;
    if (!print_file_line(stdout, path, read, shown))
        return false;
    if (read != HeaderRead::spc_file)
        return true;
    for (const ModelledPlayer& player : modelled_players)
        print_player(player.name, player.read(shown, tail));
    return std::ferror(stdout) == 0;
}
