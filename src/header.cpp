#include "header.h"

#include "bytes.h"

#include <cstring>

#include "platform.h"

namespace {

bool is_text_field_byte(unsigned char c)
{
    return c == '\0' || (c >= text_field_lowest && c <= text_field_highest);
}

} // namespace

HeaderRead read_header(std::FILE* spc, Header* header)
{
    std::size_t got = 0;
    if (!read_at(spc, 0, header->bytes, header_size, &got))
        return HeaderRead::failed;
    // A short read comes back as success, so the size is checked before bytes that may be unfilled
    // are compared.
    if (got != header_size)
        return HeaderRead::too_short;
    if (std::memcmp(&header->bytes[signature_offset], signature, signature_size) != 0)
        return HeaderRead::no_signature;
    return HeaderRead::spc_file;
}

bool tag_is_included(const Header& header)
{
    return header.bytes[tag_marker_offset] == tag_included;
}

bool tag_may_be_marked(const Header& header)
{
    if (header.bytes[tag_marker_offset] != tag_not_included)
        return false;
    for (std::size_t i = tag_area_offset; i < header_size; ++i) {
        const unsigned char byte = header.bytes[i];
        if (byte != 0 && (byte < 0x20 || byte > 0x7E))
            return false;
    }
    return true;
}

Layout written_layout(const Header& header)
{
    if (!tag_may_be_marked(header))
        return tag_layout(header);
    Header marked = header;
    marked.bytes[tag_marker_offset] = tag_included;
    return tag_layout(marked);
}

Layout tag_layout(const Header& header)
{
    if (!tag_is_included(header))
        return Layout::binary;
    for (std::size_t i = date_offset; i < text_date_end; ++i)
        if (!is_text_field_byte(header.bytes[i]))
            return Layout::binary;
    if (!is_text_field_byte(header.bytes[fade_text_last_offset]))
        return Layout::binary;
    const unsigned char emulator = header.bytes[emulator_text_offset];
    // NUL passes every check, so an included tag with these bytes all NUL counts as text.
    return emulator == '\0' || is_digit(emulator) ? Layout::text : Layout::binary;
}
