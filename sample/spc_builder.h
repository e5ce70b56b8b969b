#ifndef RUVEL_SAMPLE_SPC_BUILDER_H
#define RUVEL_SAMPLE_SPC_BUILDER_H

// Builds the parts of SPC files byte by byte, from the format's description:
// extended tag items and chunks, APEv2 items and tags. The tests and the
// sample maker take their files from here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of a file, kept in a std::string so that gtest prints differences.
using Bytes = std::string;

// The low `size` bytes of `value`, least significant first, as the file
// holds its integers.
Bytes little_endian(std::uint32_t value, std::size_t size);

// The image with `field` laid over it at `offset`, grown with zeros to
// reach it.
Bytes with_bytes(Bytes image, std::size_t offset, const Bytes& field);

// An extended tag item: id, type, 16-bit value or size, then the payload as
// given.
Bytes xid6_item(unsigned char id, unsigned char type, std::uint32_t value, const Bytes& payload = "");
// An item holding a 32-bit integer, such as a time in 1/64000 s.
Bytes xid6_integer(unsigned char id, std::uint32_t value);
// A string item, its text and a NUL, padded with zeros to 4 bytes unless
// `padded` is false.
Bytes xid6_string(unsigned char id, const std::string& text, bool padded = true);
// A chunk with the id "xid6" and `size`, the items' own size unless given.
Bytes xid6_chunk(const Bytes& items, long long size = -1);

// An APEv2 item: value size, flags, key, NUL, value.
Bytes ape_item(const std::string& key, const std::string& value, std::uint32_t flags = 0);
// A header or footer: "APETAGEX", version, size, count, flags, 8 zero bytes.
Bytes ape_block(std::uint32_t version, std::uint32_t size, std::uint32_t count, std::uint32_t flags);
// A whole tag of `items` with its footer, and its header in front when
// `with_header`, as foobar2000 writes it.
Bytes ape_tag(const std::vector<Bytes>& items, bool with_header = true, std::uint32_t version = 2000);

#endif
