#ifndef RUVEL_PLATFORM_H
#define RUVEL_PLATFORM_H

#include <cstdint>
#include <cstdio>

// What the tool asks of the system beyond the C library, so that main reads
// the same everywhere: the standard streams, the checked open, positions and
// sizes of 64 bits, the lock, holding stops, and the console window on
// Windows. platform_posix.cpp and platform_windows.cpp each hold one half.

// Makes the standard streams safe before any file is opened: a closed
// standard input or error gets the null device (POSIX), so that the SPC file
// never takes their place; standard input is read as bytes and Ctrl-C,
// Ctrl-Break and a closed window end the run (Windows). Returns false when
// that cannot be done.
bool make_standard_streams_safe();

// True when the person at the console stopped the run (on Windows, with
// Ctrl-C, Ctrl-Break or by closing the window), so that the answer read so
// far is no answer and nothing may be written.
bool run_was_stopped();

// What the file is opened for: reading alone, for --show, or update.
enum class FileAccess { read, update };

// Opens the file that `path` names for `access`, in binary mode, only when it
// is a regular file (or a symbolic link to one), with the check made on the
// file opened, not on the path, so that a directory, a FIFO, a device or a
// socket put in its place meanwhile is never opened, released or waited for.
// Returns null with errno set when that fails, errno 0 when the file is of
// another type and not a directory.
std::FILE* open_regular_file(const char* path, FileAccess access);

// Makes the file `path` names and opens it for writing, in binary mode,
// only where no file of that name exists. Null with errno set otherwise.
std::FILE* create_new_file(const char* path);

// Opens the list of tracks that `path` names for reading, where it is a
// regular file or a pipe (a FIFO from a shell's process substitution too).
// Null with errno set when that fails, errno 0 when it is a device or a
// socket, which is not opened where its kind shows before.
std::FILE* open_list(const char* path);

// True when standard output or standard error is the file `spc` has open, so
// that the tool's own lines would land in it.
bool is_standard_output_or_error(std::FILE* spc);

// True when `path` still names the file `spc` has open: not replaced,
// removed or renamed while the tool waited for its answers. Otherwise errno
// says why, 0 when another file has taken the name.
bool path_names_open_file(const char* path, std::FILE* spc);

// Reads up to `size` bytes of the file `spc` has open from `offset`, counted
// with 64 bits on every system, in one read where the system allows, into
// `bytes`; `*got` says how many, fewer at the file's end. Returns false on a
// read error, with errno set.
bool read_at(std::FILE* spc, std::uint64_t offset, unsigned char* bytes, std::size_t size, std::size_t* got);

// The error of a read from a stream that failed just now, in errno's words:
// on Windows the system's own where the C library tells less.
int stream_read_error();

// Writes `size` bytes at `offset` in one write. Returns false when it fails
// or comes back short, with errno set.
bool write_at(std::FILE* spc, std::uint64_t offset, const unsigned char* bytes, std::size_t size);

// The size of the file `spc` has open.
bool file_size(std::FILE* spc, std::uint64_t* size);

// Cuts the file `spc` has open to `size` bytes.
bool cut_file(std::FILE* spc, std::uint64_t size);

// Takes an exclusive lock on the whole file, waiting for another run's to
// end, so that the writes of two runs never interleave; advisory on POSIX,
// and on Windows one that holds off other readers and writers too.
bool lock_file(std::FILE* spc);

// Releases the lock at once: Windows may release that of a closed file or
// an ended process only some time later.
void unlock_file(std::FILE* spc);

// From hold_stops() to release_stops(), an interrupt, a termination, a
// hang-up or a quit (on Windows, Ctrl-C, Ctrl-Break and a closed window)
// waits, and ends the run only after release, so that it lands before the
// first write of a change or after the last.
void hold_stops();
void release_stops();

// Runs `work(context)` so that a kill of the tool cannot cut it short: on
// POSIX in a process of its own, which the tool waits for and which goes on
// to its end if the tool is killed meanwhile (a kill lands between two pages
// of a long write); on Windows in the tool itself. False with errno set when
// that process cannot be started; otherwise `*result` is what `work`
// returned, a number from 0 to 255, or -1 when the work was itself ended
// before it returned.
bool run_to_its_end(int (*work)(void*), void* context, int* result);

// True when the process may write up to byte `end` of a file, so that a write
// ending there is neither cut short nor ended by the size-limit signal;
// otherwise errno is EFBIG.
bool file_size_limit_reaches(std::uint64_t end);

// On Windows, when the tool has its console window to itself (started from
// Explorer, say, which closes the window as soon as the tool exits) and reads
// that console, asks for Enter and waits for a fresh key press, so that its
// last lines can be read. Elsewhere, and under a shell or a script, it does
// nothing. The run is over by then: a stop while it waits closes the window
// and ends the run with its `status`.
void hold_own_console_window(int status);

// How many threads can run at once: the processors online, at least 1.
unsigned processor_count();

// A thread of the process's own that runs `entry(context)`, for --guess,
// which runs the sound programs of several files at once.
struct Worker {
    void (*entry)(void*);
    void* context;
    std::uintptr_t handle;
};

// Makes open_regular_file() safe to call from several threads at once,
// before they start.
void prepare_opens_from_threads();

// Starts `worker` on its entry; false when the system has no thread to give.
bool start_worker(Worker* worker);

// Waits for the worker's entry to return.
void wait_for_worker(Worker* worker);

// True when the standard stream `stream` (stdin, stdout or stderr) is a
// terminal or a console: a person answers there, or a line can be rewritten
// in place, or a name could drive it.
bool is_terminal(std::FILE* stream);

// The real path (no link, no "." or "..") of the folder that holds the
// regular file standard output is, into `folder` of `size` bytes. False
// when standard output is no regular file or its folder cannot be told
// (always on Windows).
bool output_file_folder(char* folder, std::size_t size);

// The real path of the folder `path` names, into `folder` of `size` bytes.
// False when it cannot be told.
bool real_folder(const char* path, char* folder, std::size_t size);

#endif
