#ifndef RUVEL_LIST_H
#define RUVEL_LIST_H

// ruvel --list FILE: the song length, the fade length and a file's name on
// each line (FILE "-" is standard input), each line a run of its own with
// those answers, written all or nothing. Blank lines and lines beginning
// with # are passed over; a CR before the newline and trailing blanks are
// dropped; a relative name is taken from the list's folder. Each file
// written gets the line --show prints for it on standard output; each line
// that fails, "ruvel: LIST:LINE: NAME: reason" on standard error. Returns the
// exit status: 0 when every line was written.
// With `dry_run`, every check is made and nothing written: each file is
// opened for reading alone, and each line that would be written gets the
// line it would print, with the old value and an arrow before each time
// that changes, or "; already holds those times"; the status is the one the
// real run would have.
int set_times_from_list(const char* list_path, bool dry_run);

// "usage : ruvel --list tracks.txt", and the exit status.
int print_list_usage();

#endif
