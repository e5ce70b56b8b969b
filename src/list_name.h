#ifndef RUVEL_LIST_NAME_H
#define RUVEL_LIST_NAME_H

#include <cstddef>

// The names --guess writes into a list, as --list reads them: relative to
// the folder the list is saved in, so that a list made in one folder and
// saved in another names the files it was made from.

// The folder a list printed to standard output lands in, where that is a
// regular file in a folder other than the working one; otherwise unknown,
// and names are written as given.
struct ListFolder {
    bool known;
    char path[4096];  // 0x1000: real, without a slash at its end but for the root
    char working[4096];
};
void find_list_folder(ListFolder* folder);

// `name` (as given, relative to the working folder or absolute) as seen
// from the list's folder, in memory from the C library that the caller
// frees; null where it stays as given: an absolute name, an unknown folder,
// or one whose folder cannot be told.
char* name_in_list(const ListFolder& folder, const char* name);

// Whether a list line can hold `name`: one with a line break in it, or one
// that begins or ends with a blank, which the list's reader passes over,
// cannot.
bool list_line_holds(const char* name);

#endif
