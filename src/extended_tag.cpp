#include "extended_tag.h"

#include <cstring>
#include <initializer_list>

#include "bytes.h"
#include "platform.h"

bool start_walk(std::FILE* spc, const FileBytes& at_hand, std::uint64_t limit, ChunkWalk* walk)
{
    *walk = ChunkWalk{};
    start_block_read(&walk->read, extended_block_size, at_hand, limit);
    const unsigned char* chunk = looked_at(spc, &walk->read, extended_tag_offset, extended_tag_header_size);
    if (chunk == nullptr || std::memcmp(chunk, extended_tag_id, extended_tag_id_size) != 0)
        return false;
    // The size is widened to 64 bits before it is added, so a chunk claiming nearly 4 GiB cannot
    // wrap the end round to a small offset.
    const std::uint64_t end = extended_tag_offset + extended_tag_header_size +
                              std::uint64_t{load_little_endian(&chunk[extended_tag_size_offset], 4)};
    walk->next = extended_tag_offset + extended_tag_header_size;
    walk->chunk_end = end;
    walk->end = end < limit ? end : limit;
    return true;
}

bool next_time_item(std::FILE* spc, ChunkWalk* walk, TimeItem* time_item)
{
    // The order of the tests matters: the subtraction is unsigned and would wrap to a huge count
    // if `next` lay past `end`.
    while (!walk->read.failed && walk->next <= walk->end && walk->end - walk->next >= item_header_size) {
        const std::uint64_t item = walk->next;
        const unsigned char* header = looked_at(spc, &walk->read, item, item_header_size);
        if (header == nullptr)
            return false;
        const unsigned char id = header[0];
        const unsigned char type = header[item_type_offset];
        const std::uint32_t value = load_little_endian(&header[item_value_offset], 2);
        const std::uint64_t payload = item + item_header_size;
        // A data item holds its value in the header itself and has no payload; for other types the
        // same two bytes give the payload's size.
        const std::uint64_t payload_size = type == item_type_data ? 0 : value;
        if (walk->end - payload < payload_size)
            return false;
        walk->next = payload + payload_size;
        // Alignment is counted from the file's start. `next` moves before the item is judged, so a
        // passed-over item needs no further step.
        while (walk->next % item_alignment != 0 && walk->next < walk->end) {
            const unsigned char* padding = looked_at(spc, &walk->read, walk->next, 1);
            if (padding == nullptr || *padding != 0)
                break;
            ++walk->next;
        }
        // A failed padding read only breaks the loop above, so it is caught here before an item is
        // reported.
        if (walk->read.failed)
            return false;
        if ((id == item_intro_length || id == item_fade_length) && type == item_type_integer &&
            value == item_integer_size) {
            const unsigned char* ticks = looked_at(spc, &walk->read, payload, item_integer_size);
            if (ticks == nullptr)
                return false;
            *time_item = {id, payload, load_little_endian(ticks, item_integer_size)};
            return true;
        }
    }
    return false;
}

bool read_extended_tag(std::FILE* spc, const FileBytes& at_hand, std::uint64_t limit, ExtendedTag* tag)
{
    *tag = ExtendedTag{};
    ChunkWalk walk;
    tag->present = start_walk(spc, at_hand, limit, &walk);
    if (tag->present) {
        tag->chunk_end = walk.chunk_end;
        TimeItem item {};
        while (next_time_item(spc, &walk, &item)) {
            const bool intro = item.id == item_intro_length;
            std::uint64_t& count = intro ? tag->intro_items : tag->fade_items;
            if (count++ == 0)
                (intro ? tag->first_intro : tag->first_fade) = item.ticks;
            const std::uint64_t index = tag->intro_items + tag->fade_items - 1;
            if (index < extended_kept_items_max)
                tag->kept[index] = item;
            tag->items_end = item.offset + item_integer_size;
        }
    }
    tag->checksum = walk.read.checksum;
    return !walk.read.failed;
}

std::uint32_t time_item_ticks(unsigned char id, std::uint32_t song_length, std::uint32_t fade_length)
{
    // Song length is in seconds, fade length in milliseconds: 150 s gives 9,600,000 ticks, 10,000
    // ms gives 640,000. From 67,109 s the result would no longer fit 32 bits.
    return id == item_intro_length ? song_length * ticks_per_second : fade_length * ticks_per_millisecond;
}

std::size_t make_extended_tag(std::uint32_t song_length, std::uint32_t fade_length,
                              unsigned char bytes[added_extended_tag_max])
{
    std::size_t size = extended_tag_header_size;
    for (const unsigned char id : {item_intro_length, item_fade_length}) {
        const bool intro = id == item_intro_length;
        const std::uint32_t answer = intro ? song_length : fade_length;
        // An answer left out here does not stop the other from getting its item.
        if (answer == 0 || answer > (intro ? song_length_extended_max : fade_length_extended_max))
            continue;
        unsigned char* item = &bytes[size];
        item[0] = id;
        item[item_type_offset] = item_type_integer;
        store_little_endian(item_integer_size, &item[item_value_offset], 2);
        store_little_endian(time_item_ticks(id, song_length, fade_length), &item[item_header_size], item_integer_size);
        size += item_header_size + item_integer_size;
    }
    if (size == extended_tag_header_size)
        return 0;
    std::memcpy(bytes, extended_tag_id, extended_tag_id_size);
    // The stored size leaves out the chunk's own header, which start_walk adds back.
    store_little_endian(static_cast<std::uint32_t>(size - extended_tag_header_size), &bytes[extended_tag_size_offset], 4);
    return size;
}
