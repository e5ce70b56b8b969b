#include "spc_builder.h"

Bytes little_endian(std::uint32_t value, std::size_t size)
{
    Bytes bytes;
    for (std::size_t i = 0; i < size; ++i, value >>= 8U)
        bytes += static_cast<char>(value & 0xFFU);
    return bytes;
}

Bytes with_bytes(Bytes image, std::size_t offset, const Bytes& field)
{
    if (image.size() < offset + field.size())
        image.resize(offset + field.size(), '\0');
    image.replace(offset, field.size(), field);
    return image;
}

Bytes xid6_item(unsigned char id, unsigned char type, std::uint32_t value, const Bytes& payload)
{
    return Bytes{static_cast<char>(id), static_cast<char>(type)} + little_endian(value, 2) + payload;
}

Bytes xid6_integer(unsigned char id, std::uint32_t value)
{
    return xid6_item(id, 4, 4, little_endian(value, 4));
}

Bytes xid6_string(unsigned char id, const std::string& text, bool padded)
{
    Bytes payload = text + Bytes(1, '\0');
    const std::size_t size = payload.size();
    if (padded)
        payload.resize((size + 3) / 4 * 4, '\0');
    return xid6_item(id, 1, static_cast<std::uint32_t>(size), payload);
}

Bytes xid6_chunk(const Bytes& items, long long size)
{
    const long long declared = size < 0 ? static_cast<long long>(items.size()) : size;
    return "xid6" + little_endian(static_cast<std::uint32_t>(declared), 4) + items;
}

Bytes ape_item(const std::string& key, const std::string& value, std::uint32_t flags)
{
    return little_endian(static_cast<std::uint32_t>(value.size()), 4) + little_endian(flags, 4) + key +
           Bytes(1, '\0') + value;
}

Bytes ape_block(std::uint32_t version, std::uint32_t size, std::uint32_t count, std::uint32_t flags)
{
    return "APETAGEX" + little_endian(version, 4) + little_endian(size, 4) + little_endian(count, 4) +
           little_endian(flags, 4) + Bytes(8, '\0');
}

Bytes ape_tag(const std::vector<Bytes>& items, bool with_header, std::uint32_t version)
{
    Bytes all;
    for (const Bytes& item : items)
        all += item;
    const auto size = static_cast<std::uint32_t>(all.size() + 32);
    const auto count = static_cast<std::uint32_t>(items.size());
    const std::uint32_t has_header = with_header ? 0x80000000U : 0;
    const Bytes header = with_header ? ape_block(version, size, count, has_header | 0x20000000U) : "";
    return header + all + ape_block(version, size, count, has_header);
}
