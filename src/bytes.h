#ifndef RUVEL_BYTES_H
#define RUVEL_BYTES_H

#include <cstddef>
#include <cstdint>

// Small helpers for the bytes of files and lists: integers least
// significant first, as the SPC format stores every binary integer; decimal
// digits, as the text tag, the APE tag and the players' readings write
// them; and the characters that the C library would read by the locale.

// Lays out the low `size` bytes of `value`, least significant first.
inline void store_little_endian(std::uint32_t value, unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value & 0xFFU);
        value >>= 8U;
    }
}

// Reads `size` bytes, least significant first, as an unsigned integer.
inline std::uint32_t load_little_endian(const unsigned char* bytes, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = (value << 8U) | bytes[i - 1];
    return value;
}

// How many digits `value` has.
inline std::size_t digit_count(std::uint32_t value)
{
    std::size_t count = 1;
    for (; value >= 10; value /= 10)
        ++count;
    return count;
}

// Writes `value` as decimal digits into `size` bytes, the first digit first.
// With `leading_zeros`, zeros before them fill the bytes, and the value must
// fit them; otherwise NULs after them, and where the digits are more than
// `size`, the first `size` of them.
inline void store_digits(std::uint32_t value, unsigned char* field, std::size_t size, bool leading_zeros)
{
    if (leading_zeros) {
        for (std::size_t i = size; i > 0; --i) {
            field[i - 1] = static_cast<unsigned char>('0' + value % 10);
            value /= 10;
        }
        return;
    }
    unsigned char digits[10];  // a 32-bit number has at most 10
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<unsigned char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < size; ++i)
        field[i] = i < count ? digits[count - 1 - i] : '\0';
}

// An ASCII digit; `c` a byte or getc()'s EOF.
inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// The C locale's white space, as atoi and the answers' reader skip it,
// whatever the locale.
inline bool is_c_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A blank between a list line's words: a space or a tab.
inline bool is_blank(int c)
{
    return c == ' ' || c == '\t';
}

// The byte-order mark that Notepad and PowerShell put before UTF-8 text.
constexpr unsigned char utf8_byte_order_mark[] = {0xEF, 0xBB, 0xBF};

#endif
