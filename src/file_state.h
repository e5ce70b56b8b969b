#ifndef RUVEL_FILE_STATE_H
#define RUVEL_FILE_STATE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ape_tag.h"
#include "extended_tag.h"
#include "header.h"
#include "spc_header.h"

// What an SPC file holds, as every mode reads it, and the answers it takes.

// What the file holds, as read after the open.
struct FileState {
    std::FILE* spc = nullptr;
    std::uint64_t size = 0;
    Header header {};
    Layout layout = Layout::binary;
    ExtendedTag extended;
    ApeTag ape;
    // The file's bytes from the sound memory's end, where they were read
    // whole (at most 64 KiB, at `end_bytes`); null otherwise. The tags'
    // readers take their blocks here too.
    unsigned char end_buffer[extended_block_size];
    const unsigned char* end_bytes = nullptr;
    std::size_t end_size = 0;
};

// Reads the header, the extended tag and the APE tag of the open file into
// `state`. A file shorter than its header or without the signature is no SPC
// file; `failed` is a read error, with errno set.
HeaderRead read_file_state(std::FILE* spc, FileState* state);

// Where the extended chunk's walk ends at the latest: the APE tag's first
// byte, or the file's end.
std::uint64_t extended_tag_limit(const FileState& state);

// The largest answers the file takes, each with the tag that holds it least
// (text::text_tag_name and the others).
struct AnswerLimits {
    std::uint32_t song_max;
    const char* song_tag;
    std::uint32_t fade_max;
    const char* fade_tag;
};
AnswerLimits answer_limits(const FileState& state);

#endif
