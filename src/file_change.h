#ifndef RUVEL_FILE_CHANGE_H
#define RUVEL_FILE_CHANGE_H

#include <cstdint>
#include <cstdio>

#include "ape_tag.h"
#include "extended_tag.h"
#include "header.h"
#include "spc_header.h"

// The change of one SPC file's times: what the file holds, the answers it
// takes, and the writes, made all or none. A run reads the file, asks for
// the answers, and then writes them: under a lock, with stops held, after
// checking that the file still holds what was read.

// What the file holds, as read after the open.
struct FileState {
    std::FILE* spc = nullptr;
    std::uint64_t size = 0;
    Header header {};
    Layout layout = Layout::binary;
    ExtendedTag extended;
    ApeTag ape;
    // The file's bytes from the sound memory's end, where they were read
    // whole (at most 64 KiB); null otherwise, and until the next read.
    const unsigned char* end_bytes = nullptr;
    std::size_t end_size = 0;
};

// Reads the header, the extended tag and the APE tag of the open file into
// `state`. A file shorter than its header or without the signature is no SPC
// file; `failed` is a read error, with errno set.
HeaderRead read_file_state(std::FILE* spc, FileState* state);

// The largest answers the file takes, each with the tag that holds it least
// ("text tag", "binary tag", "extended tag" or "APE tag").
struct AnswerLimits {
    std::uint32_t song_max;
    const char* song_tag;
    std::uint32_t fade_max;
    const char* fade_tag;
};
AnswerLimits answer_limits(const FileState& state);

// How writing the change ended.
enum class Written {
    written,  // every field holds the answers
    changed,  // the file no longer holds what was read: nothing written
    failed,   // a write failed and the file is as it was; errno says why
    partly,   // a write failed and so did putting the old bytes back
    too_large,  // the APE tag would grow past its bound: nothing written
};

// Writes the song length and the fade length, which lie within
// answer_limits(), into every time field the file holds: the ID666 fields in
// one write, each extended time item in one, the APE tag in one. Nothing is
// written unless the file still holds what `state` says; a write that fails
// has the earlier ones put back.
Written write_change(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length);

#endif
