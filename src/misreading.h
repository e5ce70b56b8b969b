#ifndef RUVEL_MISREADING_H
#define RUVEL_MISREADING_H

#include <cstdint>

#include "file_state.h"
#include "players.h"
#include "reason.h"

// The players that will play other times than the answers after a change:
// each modelled player read on the file as the change leaves it, foretold
// from the bytes the change writes (the ID666 fields, the extended tag's
// time items or the tag added, the APE tag's times), without reading the
// file again. A player that plays its own default, or reads no fade (as
// libgme reads none from a binary tag), misreads nothing.

// Tells on standard error, in one line for the file at `place`, each player
// that will play another song length or fade than `song_length` and
// `fade_length` once written into the file as `state` and `tail` hold it:
//   ruvel: 01 Overture.spc: libgme plays a fade of 1000 ms
// and, first, those that read no tag where the header marks none and the
// write does not mark it present. Nothing where every player plays the
// answers. False where the memory for
// the foretelling could not be had (nothing is told then).
bool tell_misreadings(const Place& place, const FileState& state, const Tail& tail, std::uint32_t song_length,
                      std::uint32_t fade_length);

// Whether every player will play `fade_length` as the fade, or none, once
// `song_length` and `fade_length` are written into the file. False too where
// the memory for the foretelling could not be had.
bool fade_read_by_all(const FileState& state, const Tail& tail, std::uint32_t song_length, std::uint32_t fade_length);

#endif
