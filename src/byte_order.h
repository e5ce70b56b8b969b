#ifndef RUVEL_BYTE_ORDER_H
#define RUVEL_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>

// Lays out the low `size` bytes of `value`, least significant first,
// as the SPC header stores every binary integer.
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

#endif
