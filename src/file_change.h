#ifndef RUVEL_FILE_CHANGE_H
#define RUVEL_FILE_CHANGE_H

#include <cstdint>

#include "file_state.h"

// The change of one SPC file's times, made all or none. A run reads the
// file (read_file_state), asks for the answers, and then writes them: under
// a lock, with stops held, after checking that the file still holds what
// was read.

// How writing the change ended.
enum class Written {
    written,  // every field holds the answers
    changed,  // the file no longer holds what was read: nothing written
    failed,   // a write failed and the file is as it was; errno says why
    partly,   // a write failed, and bytes of the change stay in the file
    too_large,  // the APE tag would grow past its bound: nothing written
};

// Writes the song length and the fade length, which lie within
// answer_limits(), into every time field the file holds: the ID666 fields in
// one write, each extended time item in one, each region of the APE tag in
// one. Nothing is written unless the file still holds what `state` says; a
// write that fails has the earlier ones put back.
// What a change does where every tag the file has holds its times already:
// writes them all the same (and adds an extended tag where the file takes
// one), or, for a list, writes nothing, so that a list of the times the
// files hold changes no byte.
enum class WhereHeld { write_all, write_nothing };
Written write_change(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length, WhereHeld where_held);

// What write_change() would do, for a dry run, with the file open for
// reading alone: every check it makes but the lock, and no write. Where the
// change could be made (`written`), whether the file already holds every
// byte it would write, and whether it would add an extended tag.
struct Planned {
    bool holds;
    bool adds_extended_tag;
};
Written plan_change(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length, WhereHeld where_held,
                    Planned* planned);

#endif
