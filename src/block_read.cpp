#include "block_read.h"

#include <cstring>

#include "platform.h"

namespace {

constexpr std::uint64_t checksum_prime = 1099511628211ULL;

} // namespace

void add_to_checksum(std::uint64_t* checksum, const unsigned char* bytes, std::size_t size)
{
    // A word at a time: each step is a bijection of the running value, so a
    // change in any one word always shows.
    std::size_t i = 0;
    for (; size - i >= sizeof(std::uint64_t); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, &bytes[i], sizeof word);
        *checksum = (*checksum ^ word) * checksum_prime;
    }
    for (; i < size; ++i)
        *checksum = (*checksum ^ bytes[i]) * checksum_prime;
}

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

const unsigned char* looked_at(std::FILE* spc, BlockRead* read, std::uint64_t offset, std::size_t count)
{
    if (offset > read->limit || read->limit - offset < count || count > read->read_size)
        return nullptr;
    const unsigned char* bytes = nullptr;
    if (offset >= read->start && offset - read->start <= read->size && read->size - (offset - read->start) >= count) {
        bytes = &read->bytes[offset - read->start];
    } else {
        // Sized from the limit, so that a read takes one call and none
        // reaches past it.
        const std::uint64_t rest = read->limit - offset;
        const std::size_t wanted = rest < read->read_size ? static_cast<std::size_t>(rest) : read->read_size;
        read->start = offset;
        read->size = 0;
        if (!read_at(spc, offset, read->bytes, wanted, &read->size)) {
            read->failed = true;
            return nullptr;
        }
        if (read->size < count)
            return nullptr;
        bytes = read->bytes;
    }
    add_to_checksum(&read->checksum, bytes, count);
    return bytes;
}
