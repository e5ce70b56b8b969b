#include "extended_tag.h"

#include <cstring>

#include "byte_order.h"

namespace {

constexpr std::size_t block_size = 65536;  // 0x10000: a whole chunk in one read, as real files hold

// The part of the file read last, from `start`; `size` bytes of it are
// there. `file_size` tells each read how much there is to read, so that it
// takes one call and none past the end.
struct Block {
    std::uint64_t file_size = 0;
    std::uint64_t start = 0;
    std::size_t size = 0;
    unsigned char bytes[block_size];
};

Block block;

// The file's size, or the most a long reaches when it is larger.
bool find_file_size(std::FILE* spc)
{
    if (std::fseek(spc, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(spc);
    block.file_size = end >= 0 ? static_cast<std::uint64_t>(end) : 0x7FFFFFFFU;
    return true;
}

// Points to `count` bytes of the file from `offset`, reading the block that
// begins there when they are not at hand. Null when the file ends before
// them, or on a read error (then `*failed` is set).
const unsigned char* file_bytes(std::FILE* spc, std::uint64_t offset, std::size_t count, bool* failed)
{
    // Beyond what a long reaches, the file cannot be positioned portably.
    if (offset + count > block.file_size || offset + count > 0x7FFFFFFFU)
        return nullptr;
    if (offset >= block.start && offset - block.start + count <= block.size)
        return &block.bytes[offset - block.start];
    const std::uint64_t rest = block.file_size - offset;
    const std::size_t wanted = rest < block_size ? static_cast<std::size_t>(rest) : block_size;
    block.start = offset;
    block.size = 0;
    if (std::fseek(spc, static_cast<long>(offset), SEEK_SET) != 0) {
        *failed = true;
        return nullptr;
    }
    block.size = std::fread(block.bytes, 1, wanted, spc);
    if (block.size < wanted && std::ferror(spc) != 0) {
        *failed = true;
        return nullptr;
    }
    return count <= block.size ? block.bytes : nullptr;
}

std::uint64_t padded(std::uint64_t size)
{
    return (size + item_alignment - 1) / item_alignment * item_alignment;
}

} // namespace

bool read_extended_tag(std::FILE* spc, TimeItems* time_items)
{
    time_items->count = 0;
    block.size = 0;
    if (!find_file_size(spc))
        return false;
    bool failed = false;
    const unsigned char* chunk = file_bytes(spc, extended_tag_offset, extended_tag_header_size, &failed);
    if (chunk == nullptr || std::memcmp(chunk, extended_tag_id, extended_tag_id_size) != 0)
        return !failed;
    const std::uint64_t end = extended_tag_offset + extended_tag_header_size +
                              std::uint64_t{load_little_endian(&chunk[extended_tag_size_offset], 4)};

    std::uint64_t item = extended_tag_offset + extended_tag_header_size;
    while (item + item_header_size <= end) {
        const unsigned char* header = file_bytes(spc, item, item_header_size, &failed);
        if (header == nullptr)
            break;
        const unsigned char id = header[0];
        const unsigned char type = header[item_type_offset];
        const std::uint32_t value = load_little_endian(&header[item_value_offset], 2);
        const std::uint64_t payload = type == item_type_data ? 0 : padded(value);
        if (item + item_header_size + payload > end)
            break;
        if ((id == item_intro_length || id == item_fade_length) && type == item_type_integer &&
            value == item_integer_size) {
            const std::uint64_t offset = item + item_header_size;
            const unsigned char* ticks = file_bytes(spc, offset, item_integer_size, &failed);
            if (ticks == nullptr)
                break;
            if (time_items->count < time_items_max)
                time_items->items[time_items->count++] = {id, offset, load_little_endian(ticks, item_integer_size)};
        }
        item += item_header_size + payload;
    }
    return !failed;
}

bool has_time_item(const TimeItems& time_items, unsigned char id)
{
    for (std::size_t i = 0; i < time_items.count; ++i)
        if (time_items.items[i].id == id)
            return true;
    return false;
}

std::uint64_t time_items_end(const TimeItems& time_items)
{
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < time_items.count; ++i)
        if (time_items.items[i].offset + item_integer_size > end)
            end = time_items.items[i].offset + item_integer_size;
    return end;
}

bool write_time_items(std::FILE* spc, const TimeItems& time_items, std::uint32_t song_length,
                      std::uint32_t fade_length)
{
    for (std::size_t i = 0; i < time_items.count; ++i) {
        const TimeItem& item = time_items.items[i];
        const std::uint32_t ticks =
            item.id == item_intro_length ? song_length * ticks_per_second : fade_length * ticks_per_millisecond;
        unsigned char bytes[item_integer_size];
        store_little_endian(ticks, bytes, item_integer_size);
        if (std::fseek(spc, static_cast<long>(item.offset), SEEK_SET) != 0 ||
            std::fwrite(bytes, 1, sizeof bytes, spc) != sizeof bytes || std::fflush(spc) != 0)
            return false;
    }
    return true;
}
