#ifndef RUVEL_SHOW_H
#define RUVEL_SHOW_H

#include <cstdint>
#include <cstdio>

#include "file_state.h"
#include "header.h"

// Prints one line for the file `path` names, opened for reading alone:
//   song.spc: text tag, song 180 s, fade 10000 ms
//   song.spc: binary tag, song 180 s, fade 10000 ms, extended intro 63 s, extended fade 7830 ms
//   song.spc: text tag, song 180 s, fade 10000 ms, APE song 180 s, APE fade 10000 ms
//   notes.txt: not an SPC file
// The times are those the tag holds, read with the layout rule that
// decides how a run writes them; a text field that holds no number is
// shown as it stands, in quotes, or as "not set" when it is empty. A file
// that cannot be opened or read gets its reason on standard error instead.
// Returns false then, or when the line could not be written.
bool show_file(const char* path);

// The same line, then one line per popular player: the song length and the
// fade length it plays, and the tag it takes them from. Writes nothing.
bool show_players(const char* path);

// The same line for a file whose header read gave `read`, named `name`,
// to `out`.
bool print_file_line(std::FILE* out, const char* name, HeaderRead read, const FileState& state);

// The line --list would print after setting `song_length` and
// `fade_length`, with the old value and an arrow before each time that
// changes ("song 258 s -> 180 s"; "extended intro none -> 180 s" where the
// tag is added), and "; already holds those times" where no byte changes.
bool print_planned_line(const char* name, const FileState& state, std::uint32_t song_length,
                        std::uint32_t fade_length, bool adds_extended_tag, bool holds);

#endif
