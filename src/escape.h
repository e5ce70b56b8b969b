#ifndef RUVEL_ESCAPE_H
#define RUVEL_ESCAPE_H

#include <cstddef>
#include <cstdio>

// How the tool shows a name or a quoted answer, so that no byte of it can
// move the cursor, clear the screen, begin a line of its own or reorder what
// a person reads. The bytes are read as UTF-8, whatever the locale: each
// byte that is not part of a valid UTF-8 sequence, a C0 control, DEL, a C1
// control (U+0080 to U+009F), the line and paragraph separators (U+2028,
// U+2029) and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) are shown as \xHH for each of
// their bytes (CR, LF and tab as \r, \n and \t), a backslash as \\, and
// every other character as it is, so that names in any script stay
// readable.

// Writes `size` bytes to `out` so, as it goes: nothing is cut, whatever the
// length. A failed write shows in the stream's error flag.
void print_escaped(std::FILE* out, const char* bytes, std::size_t size);

// The same into `out`, which has room for `room` bytes and a NUL: as much
// as fits, never half an escape. Returns the size written.
std::size_t escape_into(char* out, std::size_t room, const char* bytes, std::size_t size);

// True when the `size` bytes are valid UTF-8.
bool is_utf8(const char* bytes, std::size_t size);

#endif
