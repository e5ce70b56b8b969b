#ifndef RUVEL_PLAYERS_H
#define RUVEL_PLAYERS_H

#include <cstddef>
#include <cstdint>

#include "file_state.h"

// What popular players and tag readers make of a file's times, each by its
// own rules as its published source has them: which tag it reads, with which
// layout rule, limits and defaults. One function per player.

// The file's bytes from the sound memory's end (66048) on, as far as the
// players' walks of the extended tag need them: the whole end, or its first
// 64 KiB.
struct Tail {
    const unsigned char* bytes;
    std::size_t size;
};

// Where a player takes the times from: the layout it decides for the ID666
// tag (or that it refuses the tag), or foobar2000's trailing tag.
enum class Source { text_tag, binary_tag, no_tag, ape_tag, id3v1_tag };

// What the player's fade is.
enum class FadeKind {
    never,    // it plays no file's fade at all
    unknown,  // it takes none from the file: its own default
    known,
};

// A player's reading: the song length of `song` / `song_per_second`
// seconds (none when not known, or not above 0: the player's own default),
// the fade in milliseconds, and whether the extended tag gave them.
struct Playing {
    Source source;
    bool song_known;
    std::int64_t song;
    std::uint32_t song_per_second;
    FadeKind fade;
    std::uint64_t fade_milliseconds;
    bool song_from_extended;
    bool fade_from_extended;
};

Playing foobar2000(const FileState& state, const Tail& tail);
Playing libgme(const FileState& state, const Tail& tail);
Playing cog(const FileState& state, const Tail& tail);
Playing deadbeef(const FileState& state, const Tail& tail);
Playing spcplay(const FileState& state, const Tail& tail);
Playing rockbox(const FileState& state, const Tail& tail);
Playing kodi(const FileState& state, const Tail& tail);
Playing bsnes_plus(const FileState& state, const Tail& tail);
Playing zxtune(const FileState& state, const Tail& tail);
Playing espctag(const FileState& state, const Tail& tail);

// Every modelled player, by name, in the order --players lists them.
struct ModelledPlayer {
    const char* name;
    Playing (*read)(const FileState&, const Tail&);
};
constexpr unsigned modelled_player_count = 10;
extern const ModelledPlayer modelled_players[modelled_player_count];

#endif
