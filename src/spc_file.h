#ifndef RUVEL_SPC_FILE_H
#define RUVEL_SPC_FILE_H

#include <cstdio>

#include "platform.h"

// Makes `spc` unbuffered, so that the header is read in one read of its
// 256 bytes, nothing beyond, and each field reaches the file in one write:
// a run stopped midway cannot leave half a field. Returns false when that
// cannot be done.
bool prepare_spc_stream(std::FILE* spc);

// Opens the regular file `path` names for `access` and prepares it as
// above. Returns null with errno set when either fails (errno 0 for a file
// that is not a regular file), having closed what it opened.
std::FILE* open_spc_file(const char* path, FileAccess access);

#endif
