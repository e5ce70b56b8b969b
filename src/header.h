#ifndef RUVEL_HEADER_H
#define RUVEL_HEADER_H

#include <cstdio>

#include "spc_header.h"

// What reading the header found.
enum class HeaderRead { spc_file, too_short, no_signature, failed };

// Reads the first 256 bytes of `spc` in one read, from its start. A file
// shorter than that, or one that does not begin with the signature, is not
// an SPC file; `failed` is a read error, with errno set.
HeaderRead read_header(std::FILE* spc, Header* header);

// True when byte 35 says the header holds an ID666 tag.
bool tag_is_included(const Header& header);

// True when byte 35 says the header holds no tag, and every byte of the
// tag's area (46 to 255) is NUL or printable ASCII: no binary bytes that a
// player would take for times once the tag is marked present, which a
// write of the times then does.
bool tag_may_be_marked(const Header& header);

// The layout a run writes the times in: the tag's, or, where the tag is to
// be marked present, the one it has then.
Layout written_layout(const Header& header);

// The tag's layout, decided only from bytes that no write of the times
// changes. Text when the tag is included, every byte of the date (158 to
// 168) and byte 176 is NUL or one of , - . / 0-9 :, and the emulator byte
// (210) is NUL or a digit; binary otherwise.
Layout tag_layout(const Header& header);

#endif
