#ifndef RUVEL_SYSTEM_CHECKS_H
#define RUVEL_SYSTEM_CHECKS_H

#include <cstdint>

// The few things about the process and the named file that the C library
// cannot tell, asked of the system in one place so that main reads the same
// everywhere.

// Puts the null device on standard input and standard error when the tool was
// started with either closed, so that the SPC file never takes their place:
// closed input then reads as an empty one, and nothing written to standard
// error can land in the file. Returns false when that cannot be done.
bool fill_closed_standard_streams();

// True when `path` names a regular file, or a symbolic link to one: not a
// directory, a FIFO, a device or a socket, which opening alone could disturb.
bool is_regular_file(const char* path);

// True when the process may write up to byte `end` of a file, so that a write
// ending there is neither cut short nor ended by the size-limit signal.
bool file_size_limit_reaches(std::uint64_t end);

// On Windows, when the tool has its console window to itself (started from
// Explorer, say, which closes the window as soon as the tool exits) and reads
// that console, asks for Enter and waits for a fresh key press, so that its
// last lines can be read. Elsewhere, and under a shell or a script, it does
// nothing.
void hold_own_console_window();

#endif
