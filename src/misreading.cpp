#include "misreading.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes.h"
#include "extended_tag.h"
#include "header.h"
#include "messages.h"
#include "spc_header.h"
#include "time_fields.h"

namespace {

// The file as the change leaves it: its state, and its tail from the sound
// memory's end, with the extended tag added in front where the change adds it.
struct After {
    FileState state;
    unsigned char tail[added_extended_tag_max + extended_block_size];
    std::size_t tail_size;
};

void foretell(const FileState& state, const Tail& tail, std::uint32_t song_length, std::uint32_t fade_length,
              After* after)
{
    after->state.header = state.header;
    after->state.layout = state.layout;
    after->state.extended = state.extended;
    after->state.ape = state.ape;
    after->state.size = state.size;
    unsigned char fields[time_fields_max_size];
    const std::size_t size = time_field_bytes(state.layout, song_length, fade_length, fields);
    std::memcpy(&after->state.header.bytes[time_fields_offset], fields, size);
    if (tag_may_be_marked(state.header))
        after->state.header.bytes[tag_marker_offset] = tag_included;
    // The APE tag's time items hold the answers, as foobar2000 reads them.
    ApeTag& ape = after->state.ape;
    if (ape.present) {
        ape.has_song = ape.has_fade = true;
        ape.song_milliseconds = std::uint64_t{song_length} * milliseconds_per_second;
        ape.fade_milliseconds = fade_length;
        ape.song_atoi = static_cast<std::int32_t>(ape.song_milliseconds);
        ape.fade_atoi = static_cast<std::int32_t>(fade_length);
    }
    // A file without an extended tag gets one where it can take it.
    std::size_t added = 0;
    const bool room = state.size == extended_tag_offset || (state.ape.present && state.ape.start == extended_tag_offset);
    if (!state.extended.present && room)
        added = make_extended_tag(song_length, fade_length, after->tail);
    if (tail.size > 0)
        std::memcpy(after->tail + added, tail.bytes, tail.size);
    after->tail_size = added + tail.size;
    // The time items the change rewrites, where the tail holds them.
    for (const TimeItem& item : state.extended.kept) {
        if (item.offset < extended_tag_offset || item.offset + 4 > extended_tag_offset + tail.size)
            continue;
        store_little_endian(time_item_ticks(item.id, song_length, fade_length),
                            after->tail + (item.offset - extended_tag_offset), 4);
    }
}

// What the players will play, as one line's text.
struct Told {
    char text[1024];  // room for every player's words
    std::size_t size;
};

void append(Told* told, const char* words)
{
    const std::size_t room = sizeof told->text - 1 - told->size;
    const std::size_t size = std::min(std::strlen(words), room);
    std::memcpy(told->text + told->size, words, size);
    told->size += size;
    told->text[told->size] = '\0';
}

void append_number(Told* told, const char* format, unsigned long long number)
{
    char digits[32];
    (void)std::snprintf(digits, sizeof digits, format, number);
    append(told, digits);
}

// "libgme plays a fade of 1000 ms", "Cog plays a song of 18 s and a fade of 0 ms".
void tell(Told* told, const char* name, const Playing& p, bool song, bool fade)
{
    if (told->size > 0)
        append(told, "; ");
    append(told, name);
    append(told, text::misreading_plays);
    if (song) {
        const std::uint64_t ms = static_cast<std::uint64_t>(p.song) * milliseconds_per_second / p.song_per_second;
        append(told, text::misreading_song);
        append_number(told, "%llu", ms / milliseconds_per_second);
        if (ms % milliseconds_per_second != 0)
            append_number(told, ".%03llu", ms % milliseconds_per_second);
        append(told, " s");
    }
    if (fade) {
        append(told, song ? text::misreading_and_fade : text::misreading_fade);
        append_number(told, "%llu ms", p.fade_milliseconds);
    }
}

// What a player plays that differs from the answers: a song length above 0
// and not the answer's, a fade above 0 and not the answer's.
struct Differs {
    bool song;
    bool fade;
};

// The answers, in seconds and milliseconds.
struct Answered {
    std::uint32_t song;
    std::uint32_t fade;
};

Differs differs(const Playing& p, const Answered& answered)
{
    const bool song = p.song_known && p.song > 0 &&
                      static_cast<std::uint64_t>(p.song) * milliseconds_per_second / p.song_per_second !=
                          std::uint64_t{answered.song} * milliseconds_per_second;
    // A fade of 0 is none read: the player has no fade there to misread.
    const bool fade = p.fade == FadeKind::known && p.fade_milliseconds != 0 && p.fade_milliseconds != answered.fade;
    return {song, fade};
}

// Every player's reading of the file as writing `answered` leaves it, and
// whether the header still marks no tag then. False where the memory for
// the foretelling could not be had.
bool read_after(const FileState& state, const Tail& tail, const Answered& answered,
                Playing readings[modelled_player_count], bool* marked_absent)
{
    auto* after = static_cast<After*>(std::malloc(sizeof(After)));
    if (after == nullptr)
        return false;
    foretell(state, tail, answered.song, answered.fade, after);
    const Tail after_tail {after->tail, after->tail_size};
    for (unsigned i = 0; i < modelled_player_count; ++i)
        readings[i] = modelled_players[i].read(after->state, after_tail);
    *marked_absent = after->state.header.bytes[tag_marker_offset] == tag_not_included;
    std::free(after);
    return true;
}

} // namespace

bool tell_misreadings(const Place& place, const FileState& state, const Tail& tail, std::uint32_t song_length,
                      std::uint32_t fade_length)
{
    Playing readings[modelled_player_count];
    bool marked_absent = false;
    if (!read_after(state, tail, {song_length, fade_length}, readings, &marked_absent))
        return false;
    // Where the header marks no tag and the write leaves the mark, those that
    // honour it first, in one clause.
    const auto unread = [&](unsigned i) { return marked_absent && readings[i].source == Source::no_tag; };
    unsigned unread_count = 0;
    for (unsigned i = 0; i < modelled_player_count; ++i)
        unread_count += unread(i) ? 1 : 0;
    Told told {};
    unsigned named = 0;
    for (unsigned i = 0; i < modelled_player_count; ++i) {
        if (!unread(i))
            continue;
        append(&told, named == 0 ? "" : named + 1 == unread_count ? " and " : ", ");
        append(&told, modelled_players[i].name);
        ++named;
    }
    if (unread_count > 0)
        append(&told, text::misreading_no_tag);
    for (unsigned i = 0; i < modelled_player_count; ++i) {
        const Differs d = differs(readings[i], {song_length, fade_length});
        if (!unread(i) && (d.song || d.fade))
            tell(&told, modelled_players[i].name, readings[i], d.song, d.fade);
    }
    if (told.size > 0)
        print_reason(place, told.text);
    return true;
}

bool fade_read_by_all(const FileState& state, const Tail& tail, std::uint32_t song_length, std::uint32_t fade_length)
{
    Playing readings[modelled_player_count];
    bool marked_absent = false;
    if (!read_after(state, tail, {song_length, fade_length}, readings, &marked_absent))
        return false;
    return std::all_of(readings, readings + modelled_player_count,
                       [&](const Playing& p) { return !differs(p, {song_length, fade_length}).fade; });
}
