#ifndef RUVEL_REASON_H
#define RUVEL_REASON_H

// Why a file could not be opened, read or written, told on standard error
// as "ruvel: FILE: reason", so that a loop that discards standard output
// still says which file failed and why.

// The system's text for `error`, from a failure to open the file; for 0,
// which the check of the file's type leaves, "Not a regular file".
const char* open_reason(int error);

// The system's text for `error`, from a failure to read or write; an input
// or output error when the C library left no error number.
const char* failure_reason(int error);

// Prints the line for `path`.
void print_reason(const char* path, const char* reason);

#endif
