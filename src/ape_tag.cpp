#include "ape_tag.h"

#include <cstring>
#include <initializer_list>

#include "byte_order.h"
#include "platform.h"

namespace {

// The footer's block: the last 32 bytes, or the 32 before an ID3v1 tag.
constexpr std::size_t footer_block_size = ape_footer_size + id3v1_size;  // 160, 0xA0

struct TagBlock {
    std::uint32_t version;
    std::uint32_t tag_size;
    std::uint32_t item_count;
    std::uint32_t flags;
};

bool read_tag_block(const unsigned char* bytes, TagBlock* block)
{
    if (std::memcmp(bytes, ape_preamble, ape_preamble_size) != 0)
        return false;
    *block = {load_little_endian(&bytes[ape_version_offset], 4), load_little_endian(&bytes[ape_tag_size_offset], 4),
              load_little_endian(&bytes[ape_item_count_offset], 4), load_little_endian(&bytes[ape_flags_offset], 4)};
    return true;
}

// Reads `size` bytes from `offset`: false on a read error, and `*whole`
// false when the file ends before them.
bool read_block(std::FILE* spc, std::uint64_t offset, unsigned char* bytes, std::size_t size, bool* whole)
{
    std::size_t got = 0;
    const bool read = read_at(spc, offset, bytes, size, &got);
    *whole = read && got == size;
    return read;
}

unsigned char lower_case(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// True when the key of `size` characters is `name`, whatever their case.
bool key_is(const unsigned char* key, std::size_t size, const char* name)
{
    if (size != std::strlen(name))
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (lower_case(key[i]) != lower_case(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// A value as foobar2000 reads it: its leading decimal digits, after any
// white space, as C's atoi takes them; 0 when there are none.
std::uint64_t leading_number(const unsigned char* value, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    std::uint64_t number = 0;
    for (; i < size && value[i] >= '0' && value[i] <= '9' && number < 0xFFFFFFFFFFULL; ++i)
        number = number * 10 + static_cast<std::uint64_t>(value[i] - '0');
    return number;
}

// One item, from `at` within the tag's items, which end at `end`.
struct Item {
    std::size_t at;
    std::uint32_t value_size;
    std::size_t key_size;
    std::size_t value;  // where the value begins
    std::size_t next;
};

bool read_item(const unsigned char* bytes, std::size_t at, std::size_t end, Item* item)
{
    if (end - at < ape_item_key_offset)
        return false;
    item->at = at;
    item->value_size = load_little_endian(&bytes[at + ape_item_value_size_offset], 4);
    const std::size_t key = at + ape_item_key_offset;
    std::size_t k = key;
    while (k < end && k - key <= ape_key_max && bytes[k] >= ape_key_lowest && bytes[k] <= ape_key_highest)
        ++k;
    item->key_size = k - key;
    if (k == end || bytes[k] != '\0' || item->key_size < ape_key_min || item->key_size > ape_key_max)
        return false;
    item->value = k + 1;
    if (end - item->value < item->value_size)
        return false;
    item->next = item->value + item->value_size;
    return true;
}

// Checks that the items fill the tag exactly and notes the times.
bool read_items(ApeTag* tag)
{
    std::size_t at = tag->items;
    for (std::uint32_t i = 0; i < tag->item_count; ++i) {
        Item item {};
        if (!read_item(tag->bytes, at, tag->footer, &item))
            return false;
        const unsigned char* key = &tag->bytes[item.at + ape_item_key_offset];
        const std::uint64_t number = leading_number(&tag->bytes[item.value], item.value_size);
        if (key_is(key, item.key_size, ape_song_length_key) && !tag->has_song) {
            tag->has_song = true;
            tag->song_milliseconds = number;
        } else if (key_is(key, item.key_size, ape_fade_length_key) && !tag->has_fade) {
            tag->has_fade = true;
            tag->fade_milliseconds = number;
        }
        at = item.next;
    }
    return at == tag->footer;
}

// Appends an item with `key` and `digits` at `at`; returns its end.
std::size_t put_item(unsigned char* bytes, std::size_t at, std::uint32_t flags, const unsigned char* key,
                     std::size_t key_size, const unsigned char* value, std::size_t value_size)
{
    store_little_endian(static_cast<std::uint32_t>(value_size), &bytes[at + ape_item_value_size_offset], 4);
    store_little_endian(flags, &bytes[at + ape_item_flags_offset], 4);
    std::memcpy(&bytes[at + ape_item_key_offset], key, key_size);
    bytes[at + ape_item_key_offset + key_size] = '\0';
    std::memcpy(&bytes[at + ape_item_key_offset + key_size + 1], value, value_size);
    return at + ape_item_key_offset + key_size + 1 + value_size;
}

// `number` in decimal digits, at least `width` of them with leading zeros.
std::size_t put_digits(std::uint32_t number, unsigned char* digits, std::size_t width)
{
    unsigned char reversed[10];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<unsigned char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    const std::size_t size = width > count ? width : count;
    for (std::size_t i = 0; i < size; ++i)
        digits[i] = i < size - count ? '0' : reversed[size - 1 - i];
    return size;
}

// Writes the tag's size and item count into a header or footer at `at`.
void put_counts(unsigned char* bytes, std::size_t at, std::uint32_t tag_size, std::uint32_t item_count)
{
    store_little_endian(tag_size, &bytes[at + ape_tag_size_offset], 4);
    store_little_endian(item_count, &bytes[at + ape_item_count_offset], 4);
}

// The widest value a time gets: padding to an old value wider than this is
// no number foobar2000 reads any better.
constexpr std::size_t widest_kept_value = ape_tag_max;

} // namespace

bool read_ape_tag(std::FILE* spc, std::uint64_t file_size, std::uint64_t after, ApeTag* tag)
{
    tag->present = false;
    tag->has_song = tag->has_fade = false;
    tag->song_milliseconds = tag->fade_milliseconds = 0;
    if (file_size < after || file_size - after < ape_footer_size)
        return true;
    unsigned char end_block[footer_block_size];
    const std::size_t block_size =
        file_size - after < footer_block_size ? static_cast<std::size_t>(file_size - after) : footer_block_size;
    bool whole = false;
    if (!read_block(spc, file_size - block_size, end_block, block_size, &whole))
        return false;
    if (!whole)
        return true;
    // The footer ends the file, or stands just before an ID3v1 tag.
    std::size_t footer_in_block = block_size - ape_footer_size;
    TagBlock footer {};
    if (!read_tag_block(&end_block[footer_in_block], &footer)) {
        if (block_size < footer_block_size ||
            std::memcmp(&end_block[ape_footer_size], id3v1_preamble, id3v1_preamble_size) != 0)
            return true;
        footer_in_block = 0;
        if (!read_tag_block(end_block, &footer))
            return true;
    }
    if ((footer.version != ape_version_2000 && footer.version != ape_version_1000) ||
        (footer.flags & ape_is_header) != 0 || footer.tag_size < ape_footer_size)
        return true;
    const std::uint64_t footer_at = file_size - block_size + footer_in_block;
    const bool has_header = (footer.flags & ape_has_header) != 0;
    const std::uint64_t tag_bytes = std::uint64_t{footer.tag_size} + (has_header ? ape_footer_size : 0);
    const std::uint64_t footer_end = footer_at + ape_footer_size;
    if (tag_bytes > ape_tag_max || footer_end - after < tag_bytes)
        return true;
    tag->start = footer_end - tag_bytes;
    tag->size = static_cast<std::size_t>(file_size - tag->start);
    if (!read_block(spc, tag->start, tag->bytes, tag->size, &whole))
        return false;
    if (!whole)
        return true;
    tag->has_header = has_header;
    tag->items = has_header ? ape_footer_size : 0;
    tag->footer = static_cast<std::size_t>(footer_at - tag->start);
    tag->item_count = footer.item_count;
    if (has_header) {
        TagBlock header {};
        if (!read_tag_block(tag->bytes, &header) || header.version != footer.version ||
            header.tag_size != footer.tag_size || header.item_count != footer.item_count)
            return true;
    }
    tag->present = read_items(tag);
    return true;
}

namespace {

// The answers, in milliseconds, and which of the items have had theirs.
struct Times {
    std::uint32_t song_milliseconds;
    std::uint32_t fade_milliseconds;
    bool song_written;
    bool fade_written;
};

// Copies the tag's items into `out` from the first item on, each time item
// with its answer; returns where the copies end.
std::size_t copy_items(const ApeTag& tag, unsigned char* out, Times* times)
{
    static unsigned char digits[widest_kept_value];
    std::size_t at = tag.items;
    std::size_t in = tag.items;
    for (std::uint32_t i = 0; i < tag.item_count; ++i) {
        Item item {};
        (void)read_item(tag.bytes, in, tag.footer, &item);  // checked when the tag was read
        const unsigned char* key = &tag.bytes[item.at + ape_item_key_offset];
        const bool song = key_is(key, item.key_size, ape_song_length_key);
        if (song || key_is(key, item.key_size, ape_fade_length_key)) {
            const std::size_t width = item.value_size < widest_kept_value ? item.value_size : 0;
            const std::size_t size =
                put_digits(song ? times->song_milliseconds : times->fade_milliseconds, digits, width);
            at = put_item(out, at, load_little_endian(&tag.bytes[item.at + ape_item_flags_offset], 4), key,
                          item.key_size, digits, size);
            (song ? times->song_written : times->fade_written) = true;
        } else {
            std::memcpy(&out[at], &tag.bytes[item.at], item.next - item.at);
            at += item.next - item.at;
        }
        in = item.next;
    }
    return at;
}

// Where `out` first differs from the old tag, and where it last does (its
// end when it grew).
void find_change(const ApeTag& tag, ApeChange* change)
{
    const unsigned char* out = change->bytes;
    std::size_t first = 0;
    while (first < change->size && first < tag.size && out[first] == tag.bytes[first])
        ++first;
    change->first_change = first;
    std::size_t end = change->size;
    if (change->size == tag.size)
        while (end > first && out[end - 1] == tag.bytes[end - 1])
            --end;
    change->change_end = end;
}

} // namespace

void make_ape_change(const ApeTag& tag, std::uint32_t song_milliseconds, std::uint32_t fade_milliseconds,
                     ApeChange* change)
{
    unsigned char* out = change->bytes;
    std::memcpy(out, tag.bytes, tag.items);  // the header, updated below
    Times times{song_milliseconds, fade_milliseconds, false, false};
    std::size_t at = copy_items(tag, out, &times);
    std::uint32_t item_count = tag.item_count;
    for (const bool song : {true, false}) {
        if (song ? times.song_written : times.fade_written)
            continue;
        static unsigned char digits[10];
        const char* key = song ? ape_song_length_key : ape_fade_length_key;
        const std::size_t size = put_digits(song ? song_milliseconds : fade_milliseconds, digits, 0);
        at = put_item(out, at, ape_item_text, reinterpret_cast<const unsigned char*>(key), std::strlen(key), digits,
                      size);
        ++item_count;
    }
    const std::size_t footer = at;
    const std::size_t rest = tag.size - tag.footer;  // the footer and any ID3v1 tag
    std::memcpy(&out[footer], &tag.bytes[tag.footer], rest);
    const auto tag_size = static_cast<std::uint32_t>(footer + ape_footer_size - tag.items);
    put_counts(out, footer, tag_size, item_count);
    if (tag.has_header)
        put_counts(out, 0, tag_size, item_count);
    change->size = footer + rest;
    find_change(tag, change);
}
