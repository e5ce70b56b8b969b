#include "time_fields.h"

#include "byte_order.h"

bool write_time_fields(std::FILE* spc, std::uint32_t song_length, std::uint32_t fade_length)
{
    unsigned char song[song_length_size];
    unsigned char fade[fade_length_size];

    store_little_endian(song_length, song, sizeof song);
    store_little_endian(fade_length, fade, sizeof fade);

    return std::fseek(spc, song_length_offset, SEEK_SET) == 0 &&
           std::fwrite(song, 1, sizeof song, spc) == sizeof song &&
           std::fseek(spc, fade_length_offset, SEEK_SET) == 0 &&
           std::fwrite(fade, 1, sizeof fade, spc) == sizeof fade &&
           std::fflush(spc) == 0;
}
