#include "escape.h"

#include <cstdint>

namespace {

// The size of the UTF-8 sequence at `at`, 0 when the byte there begins none
// (or the sequence is cut, overlong, a surrogate or past U+10FFFF), and the
// code point it spells.
std::size_t sequence_at(const unsigned char* bytes, std::size_t size, std::size_t at, std::uint32_t* point)
{
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
        *point = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        *point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        *point = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        *point = lead & 0x07U;
    } else {
        return 0;
    }
    if (size - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[at + i] & 0xC0U) != 0x80U)
            return 0;
        *point = (*point << 6U) | (bytes[at + i] & 0x3FU);
    }
    if (*point < lowest || *point > 0x10FFFF || (*point >= 0xD800 && *point <= 0xDFFF))
        return 0;
    return length;
}

// True for the characters shown as their bytes' escapes: C0 and C1
// controls, the line and paragraph separators, and the marks that turn the
// direction of what follows.
bool is_control(std::uint32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C || point == 0x200E ||
           point == 0x200F || point == 0x2028 || point == 0x2029 || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

// One byte's escape, into `piece`; returns its size.
std::size_t byte_escape(unsigned char c, char piece[4])
{
    constexpr char hex[] = "0123456789ABCDEF";
    piece[0] = '\\';
    if (c == '\r' || c == '\n' || c == '\t' || c == '\\') {
        piece[1] = c == '\r' ? 'r' : c == '\n' ? 'n' : c == '\t' ? 't' : '\\';
        return 2;
    }
    piece[1] = 'x';
    piece[2] = hex[c >> 4U];
    piece[3] = hex[c & 0x0FU];
    return 4;
}

// A walk over the bytes, piece by piece: a run of characters shown as they
// are, or one byte's escape.
struct Walk {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at;
    std::size_t escaping;  // bytes of the sequence at `at` still to escape
};
struct Piece {
    const char* bytes;
    std::size_t size;
    char escape[4];
};

bool next_piece(Walk* walk, Piece* piece)
{
    if (walk->escaping > 0) {
        piece->size = byte_escape(walk->bytes[walk->at++], piece->escape);
        piece->bytes = piece->escape;
        --walk->escaping;
        return true;
    }
    const std::size_t plain = walk->at;
    while (walk->at < walk->size) {
        std::uint32_t point = 0;
        const std::size_t length = sequence_at(walk->bytes, walk->size, walk->at, &point);
        if (length == 0 || is_control(point) || point == '\\') {
            walk->escaping = length == 0 ? 1 : length;
            break;
        }
        walk->at += length;
    }
    if (walk->at > plain) {
        piece->bytes = reinterpret_cast<const char*>(&walk->bytes[plain]);
        piece->size = walk->at - plain;
        return true;
    }
    return walk->escaping > 0 && next_piece(walk, piece);
}

} // namespace

void print_escaped(std::FILE* out, const char* bytes, std::size_t size)
{
    // Gathered into a string for fputs, which every line uses anyway.
    char text[256];
    std::size_t at = 0;
    Walk walk{reinterpret_cast<const unsigned char*>(bytes), size, 0, 0};
    Piece piece {};
    while (next_piece(&walk, &piece)) {
        for (std::size_t i = 0; i < piece.size; ++i) {
            text[at++] = piece.bytes[i];
            if (at == sizeof text - 1) {
                text[at] = '\0';
                (void)std::fputs(text, out);
                at = 0;
            }
        }
    }
    text[at] = '\0';
    (void)std::fputs(text, out);
}

std::size_t escape_into(char* out, std::size_t room, const char* bytes, std::size_t size)
{
    Walk walk{reinterpret_cast<const unsigned char*>(bytes), size, 0, 0};
    Piece piece {};
    std::size_t at = 0;
    while (next_piece(&walk, &piece) && room - at >= piece.size) {
        for (std::size_t i = 0; i < piece.size; ++i)
            out[at++] = piece.bytes[i];
    }
    out[at] = '\0';
    return at;
}

bool is_utf8(const char* bytes, std::size_t size)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t at = 0; at < size;) {
        std::uint32_t point = 0;
        const std::size_t length = sequence_at(text, size, at, &point);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}
