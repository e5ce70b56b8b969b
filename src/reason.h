#ifndef RUVEL_REASON_H
#define RUVEL_REASON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "answer.h"
#include "header.h"

enum class Written;  // file_change.h

// Why a file could not be changed, told on standard error as
// "ruvel: FILE: reason" (or "ruvel: LIST:LINE: FILE: reason" for a line of a
// list), so that a loop that discards standard output still says which file
// failed and why. Names and quoted answers are escaped, so that no byte of
// them can move the cursor, clear the screen or begin a line of its own.


// The system's text for `error`, from a failure to open the file; for 0,
// which the check of the file's type leaves, "Not a regular file".
const char* open_reason(int error);

// The system's text for `error`, from a failure to read or write; an input
// or output error when the C library left no error number.
const char* failure_reason(int error);

// Why the file is no SPC file.
const char* not_spc_reason(HeaderRead read);

// Why an answer was rejected: its words quoted, or the tag that holds no
// larger number and its maximum. `error` is errno after a read error.
const char* answer_reason(AnswerRead read, const Answer& answer, int error, const char* tag, std::uint32_t max);

// Why writing failed, `error` being errno then.
const char* write_reason(Written written, int error);

// `reason` for a line of a list whose bytes are not UTF-8, which is the
// likely cause.
const char* not_utf8_reason(const char* reason);

// The failing file, and where it was named: the list and its line, or
// nowhere (a null list) for the file on the command line.
struct Place {
    const char* list;
    unsigned long line;
    const char* path;
};

// Gives standard error a buffer, so that each line, written piece by piece
// and then flushed, goes out whole where it fits, and in pieces, never cut,
// where it does not. Called before anything is written to it, as C asks.
void buffer_standard_error();

// Prints the line for the file at `place`; without a name (null), the
// list and its line alone.
void print_reason(const Place& place, const char* reason);

#endif
