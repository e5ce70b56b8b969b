#ifndef RUVEL_PLATFORM_H
#define RUVEL_PLATFORM_H

#include <cstdint>
#include <cstdio>

// What the tool asks of the system beyond the C library, in one place so
// that main reads the same everywhere: the standard streams, the checks on
// the named file, and the console window on Windows.

// Puts the null device on standard input and standard error when the tool was
// started with either closed, so that the SPC file never takes their place:
// closed input then reads as an empty one, and nothing written to standard
// error can land in the file. On Windows, reads standard input in binary
// mode and ends the run at Ctrl-C, Ctrl-Break or a closed console window.
// Returns false when that cannot be done.
bool fill_closed_standard_streams();

// True when the person at the console stopped the run (on Windows, with
// Ctrl-C, Ctrl-Break or by closing the window), so that the answer read so
// far is no answer and nothing may be written.
bool run_was_stopped();

// True when standard output or standard error is the file that `path` names,
// so that the tool's own lines would land in the file.
bool names_standard_output_or_error(const char* path);

// What the file is opened for: reading alone, for --show, or update.
enum class FileAccess { read, update };

// Opens the file that `path` names for `access`, in binary mode, only when it
// is a regular file (or a symbolic link to one), with the check made on the
// file opened, not on the path, so that a directory, a FIFO, a device or a
// socket put in its place meanwhile is never opened for reading or writing.
// Returns null with errno set when that fails, errno 0 when the file is of
// another type and not a directory.
std::FILE* open_regular_file(const char* path, FileAccess access);

// True when `path` still names the file `spc` has open: not replaced,
// removed or renamed while the tool waited for its answers. Otherwise errno
// says why, 0 when another file has taken the name.
bool path_names_open_file(const char* path, std::FILE* spc);

// True when the process may write up to byte `end` of a file, so that a write
// ending there is neither cut short nor ended by the size-limit signal;
// otherwise errno is EFBIG.
bool file_size_limit_reaches(std::uint64_t end);

// On Windows, when the tool has its console window to itself (started from
// Explorer, say, which closes the window as soon as the tool exits) and reads
// that console, asks for Enter and waits for a fresh key press, so that its
// last lines can be read. Elsewhere, and under a shell or a script, it does
// nothing.
void hold_own_console_window();

#endif
