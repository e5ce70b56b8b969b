#include "extended_tag.h"

#include <cstring>

#include "byte_order.h"
#include "platform.h"

namespace {

constexpr std::size_t block_size = 65536;  // 0x10000: a whole chunk in one read, as real files hold

// The part of the file read last, from `start`; `size` bytes of it are
// there. Each read is sized from the file's length, so that it takes one
// call and none past the end.
struct Block {
    std::uint64_t start = 0;
    std::size_t size = 0;
    unsigned char bytes[block_size];
};

Block block;

// FNV-1a, 64 bits: enough to tell a changed file from the one walked.
constexpr std::uint64_t checksum_basis = 14695981039346656037ULL;
constexpr std::uint64_t checksum_prime = 1099511628211ULL;

void add_to_checksum(std::uint64_t* checksum, const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        *checksum = (*checksum ^ bytes[i]) * checksum_prime;
}

// Points to `count` bytes of the file from `offset`, reading the block that
// begins there when they are not at hand. Null when the file ends before
// them, or on a read error (then `walk->failed` is set).
const unsigned char* block_bytes(std::FILE* spc, ChunkWalk* walk, std::uint64_t offset, std::size_t count)
{
    if (offset > walk->file_size || walk->file_size - offset < count)
        return nullptr;
    if (offset >= block.start && offset - block.start <= block.size && block.size - (offset - block.start) >= count)
        return &block.bytes[offset - block.start];
    const std::uint64_t rest = walk->file_size - offset;
    const std::size_t wanted = rest < block_size ? static_cast<std::size_t>(rest) : block_size;
    block.start = offset;
    block.size = 0;
    if (!read_at(spc, offset, block.bytes, wanted, &block.size)) {
        walk->failed = true;
        return nullptr;
    }
    return count <= block.size ? block.bytes : nullptr;
}

// The same, for bytes that the walk looks at: they go into its checksum.
const unsigned char* file_bytes(std::FILE* spc, ChunkWalk* walk, std::uint64_t offset, std::size_t count)
{
    const unsigned char* bytes = block_bytes(spc, walk, offset, count);
    if (bytes != nullptr)
        add_to_checksum(&walk->checksum, bytes, count);
    return bytes;
}

} // namespace

bool start_walk(std::FILE* spc, std::uint64_t file_size, ChunkWalk* walk)
{
    *walk = ChunkWalk{};
    walk->file_size = file_size;
    walk->checksum = checksum_basis;
    block.size = 0;
    const unsigned char* chunk = file_bytes(spc, walk, extended_tag_offset, extended_tag_header_size);
    if (chunk == nullptr || std::memcmp(chunk, extended_tag_id, extended_tag_id_size) != 0)
        return false;
    const std::uint64_t end = extended_tag_offset + extended_tag_header_size +
                              std::uint64_t{load_little_endian(&chunk[extended_tag_size_offset], 4)};
    walk->next = extended_tag_offset + extended_tag_header_size;
    walk->chunk_end = end;
    walk->end = end < file_size ? end : file_size;
    return true;
}

bool next_time_item(std::FILE* spc, ChunkWalk* walk, TimeItem* time_item)
{
    while (!walk->failed && walk->next <= walk->end && walk->end - walk->next >= item_header_size) {
        const std::uint64_t item = walk->next;
        const unsigned char* header = file_bytes(spc, walk, item, item_header_size);
        if (header == nullptr)
            return false;
        const unsigned char id = header[0];
        const unsigned char type = header[item_type_offset];
        const std::uint32_t value = load_little_endian(&header[item_value_offset], 2);
        const std::uint64_t payload = item + item_header_size;
        const std::uint64_t payload_size = type == item_type_data ? 0 : value;
        if (walk->end - payload < payload_size)
            return false;
        walk->next = payload + payload_size;
        while (walk->next % item_alignment != 0 && walk->next < walk->end) {
            const unsigned char* padding = file_bytes(spc, walk, walk->next, 1);
            if (padding == nullptr || *padding != 0)
                break;
            ++walk->next;
        }
        if (walk->failed)
            return false;
        if ((id == item_intro_length || id == item_fade_length) && type == item_type_integer &&
            value == item_integer_size) {
            const unsigned char* ticks = file_bytes(spc, walk, payload, item_integer_size);
            if (ticks == nullptr)
                return false;
            *time_item = {id, payload, load_little_endian(ticks, item_integer_size)};
            return true;
        }
    }
    return false;
}

bool read_extended_tag(std::FILE* spc, std::uint64_t file_size, ExtendedTag* tag)
{
    *tag = ExtendedTag{};
    ChunkWalk walk;
    tag->present = start_walk(spc, file_size, &walk);
    if (tag->present) {
        tag->chunk_end = walk.chunk_end;
        TimeItem item {};
        while (next_time_item(spc, &walk, &item)) {
            const bool intro = item.id == item_intro_length;
            std::uint64_t& count = intro ? tag->intro_items : tag->fade_items;
            if (count++ == 0)
                (intro ? tag->first_intro : tag->first_fade) = item.ticks;
            tag->items_end = item.offset + item_integer_size;
        }
    }
    tag->checksum = walk.checksum;
    return !walk.failed;
}

std::uint32_t time_item_ticks(unsigned char id, std::uint32_t song_length, std::uint32_t fade_length)
{
    return id == item_intro_length ? song_length * ticks_per_second : fade_length * ticks_per_millisecond;
}
