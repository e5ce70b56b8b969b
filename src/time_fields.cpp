#include "time_fields.h"

#include "bytes.h"
#include "header.h"
#include "platform.h"

namespace {

// A text field: digits, then only NULs.
TimeField text_field(const unsigned char* field, std::size_t size)
{
    std::size_t digits = 0;
    std::uint32_t value = 0;
    while (digits < size && is_digit(field[digits]))
        value = value * 10 + static_cast<std::uint32_t>(field[digits++] - '0');  // at most 5 digits
    std::size_t end = digits;
    while (end < size && field[end] == '\0')
        ++end;
    // The leftover check comes first: NULs followed by a stray byte hold no digits either, yet are
    // not_a_number. So "18" and a NUL is a number, three NULs are not_set, and "1x0" is
    // not_a_number.
    const FieldRead read = end != size ? FieldRead::not_a_number : digits == 0 ? FieldRead::not_set : FieldRead::number;
    return {read, value, field, size};
}

// Where a time field lies, and its size in each layout.
struct FieldPlace {
    std::size_t offset;
    std::size_t text_size;
    std::size_t binary_size;
};
constexpr FieldPlace song_length_place{song_length_offset, song_length_text_size, song_length_binary_size};
constexpr FieldPlace fade_length_place{fade_length_offset, fade_length_text_size, fade_length_binary_size};

TimeField field_of(const Header& header, Layout layout, const FieldPlace& place)
{
    const unsigned char* field = &header.bytes[place.offset];
    if (layout == Layout::text)
        return text_field(field, place.text_size);
    // Any bytes make a binary number, so a field of zeros reads as the number 0, not as not_set.
    return {FieldRead::number, load_little_endian(field, place.binary_size), field, place.binary_size};
}

} // namespace

TimeField song_length_field(const Header& header, Layout layout)
{
    return field_of(header, layout, song_length_place);
}

TimeField fade_length_field(const Header& header, Layout layout)
{
    return field_of(header, layout, fade_length_place);
}

std::size_t time_fields_size(Layout layout)
{
    return layout == Layout::text ? time_fields_text_size : time_fields_binary_size;
}

std::uint32_t song_length_max(Layout layout)
{
    return layout == Layout::text ? song_length_text_max : song_length_binary_max;
}

std::uint32_t fade_length_max(Layout layout)
{
    return layout == Layout::text ? fade_length_text_max : fade_length_binary_max;
}

std::size_t time_field_bytes(Layout layout, std::uint32_t song_length, std::uint32_t fade_length,
                             unsigned char bytes[time_fields_max_size])
{
    unsigned char* song = &bytes[song_length_offset - time_fields_offset];
    unsigned char* fade = &bytes[fade_length_offset - time_fields_offset];
    if (layout == Layout::text) {
        // The last argument asks for leading zeros: a song length of 5 becomes "005", a fade of
        // 500 stays "500" with NULs after it.
        store_digits(song_length, song, song_length_text_size, true);
        store_digits(fade_length, fade, fade_length_text_size, fade_length == 0);
    } else {
        store_little_endian(song_length, song, song_length_binary_size);
        store_little_endian(fade_length, fade, fade_length_binary_size);
    }
    return time_fields_size(layout);
}

bool write_time_fields(std::FILE* spc, Layout layout, std::uint32_t song_length, std::uint32_t fade_length)
{
    // Sized for the text layout; the binary one leaves the last byte unset, so no more than `size`
    // bytes may be written.
    unsigned char bytes[time_fields_max_size];
    const std::size_t size = time_field_bytes(layout, song_length, fade_length, bytes);
    return write_at(spc, time_fields_offset, bytes, size);
}
