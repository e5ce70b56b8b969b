#include "time_fields.h"

#include "byte_order.h"

bool write_time_fields(std::FILE* spc, std::uint32_t song_length, std::uint32_t fade_length)
{
    unsigned char time_fields[time_fields_size];

    store_little_endian(song_length, &time_fields[song_length_offset - time_fields_offset], song_length_size);
    store_little_endian(fade_length, &time_fields[fade_length_offset - time_fields_offset], fade_length_size);

    return std::fseek(spc, time_fields_offset, SEEK_SET) == 0 &&
           std::fwrite(time_fields, 1, sizeof time_fields, spc) == sizeof time_fields &&
           std::fflush(spc) == 0;
}
