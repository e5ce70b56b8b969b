/*
 * Sets up a block reader on the caller's buffer and refills it when bytes_at() misses; a refill
 * overwrites what earlier pointers point to.
 */
#include "block_read.h"

#include "platform.h"

void start_block_read(BlockRead* read, std::size_t read_size, const FileBytes& at_hand, std::uint64_t limit)
{
    *read = BlockRead{};
    read->bytes = at_hand.bytes;
    read->capacity = at_hand.capacity;
    read->read_size = read_size < at_hand.capacity ? read_size : at_hand.capacity;
    read->start = at_hand.start;
    read->size = at_hand.size;
    read->limit = limit;
    read->checksum = checksum_basis;
}

const unsigned char* read_block_at(std::FILE* spc, BlockRead* read, std::uint64_t offset, std::size_t count)
{
    // Compared by subtraction, as offset + count could wrap.
    if (offset > read->limit || read->limit - offset < count || count > read->read_size)
        return nullptr;
    // Sized from the limit, so that a read takes one call and none reaches
    // past it.
    const std::uint64_t rest = read->limit - offset;
    const std::size_t wanted = rest < read->read_size ? static_cast<std::size_t>(rest) : read->read_size;
    read->start = offset;
    // Emptied first, so that old bytes cannot pass for this block if the read fails.
    read->size = 0;
    if (!read_at(spc, offset, read->bytes, wanted, &read->size)) {
        read->failed = true;
        return nullptr;
    }
    // A file that ends early gives null without setting `failed`.
    return read->size >= count ? read->bytes : nullptr;
}
