#ifndef RUVEL_SPC_FILE_H
#define RUVEL_SPC_FILE_H

#include <cstdio>

#include "platform.h"

// Opens the regular file `path` names for `access`, unbuffered, so that the
// header is read in one read of its 256 bytes, nothing beyond, and each
// field reaches the file in one write: a run stopped midway cannot leave
// half a field. Returns null with errno set when that fails (errno 0 for a
// file that is not a regular file), having closed what it opened.
std::FILE* open_spc_file(const char* path, FileAccess access);

// Owns an open SPC file: closes it when it goes out of scope, on every path
// that gives up, unless close() has closed it first, with its result
// checked, on the path that wrote.
struct SpcFile {
    explicit SpcFile(std::FILE* opened) : stream(opened) {}
    SpcFile(const SpcFile&) = delete;
    SpcFile& operator=(const SpcFile&) = delete;
    ~SpcFile()
    {
        if (stream != nullptr)
            (void)std::fclose(stream);  // given up: the failure is what is told
    }
    // Closes the file; false when what was written did not all reach it.
    bool close()
    {
        std::FILE* closing = stream;
        stream = nullptr;
        return std::fclose(closing) == 0;
    }
    std::FILE* stream;
};

#endif
