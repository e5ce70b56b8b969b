#ifndef RUVEL_DECIMAL_H
#define RUVEL_DECIMAL_H

#include <cstddef>
#include <cstdint>

// Decimal digits of a number, as the text tag, the APE tag and the players'
// readings write them.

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

#endif
