#include "ape_tag.h"

#include <cstring>
#include <initializer_list>

#include "block_read.h"
#include "bytes.h"
#include "platform.h"

namespace {

// The footer's block: the last 32 bytes, or the 32 before an ID3v1 tag.
constexpr std::size_t footer_block_size = ape_footer_size + id3v1_size;  // 160, 0xA0
// An item's fixed part, its longest key and the key's NUL.
constexpr std::size_t item_head_max = ape_item_key_offset + ape_key_max + 1;
// The items are read in blocks of this size: a usual tag in one read, and
// little of a large value that is passed over.
constexpr std::size_t block_size = 4096;  // 0x1000
// Regions closer than this are joined into one write.
constexpr std::uint64_t joined_gap = block_size;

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

unsigned char lower_case(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The time items' keys in lower case, as keys are compared.
constexpr char song_length_key_lower[] = "spc_length";
constexpr char fade_length_key_lower[] = "spc_fade";
static_assert(sizeof song_length_key_lower == sizeof ape_song_length_key &&
                  sizeof fade_length_key_lower == sizeof ape_fade_length_key,
              "the keys in lower case");

// True when the key of `size` characters is `lower`, in lower case and of
// `lower_size`, whatever the key's case.
bool key_is(const unsigned char* key, std::size_t size, const char* lower, std::size_t lower_size)
{
    if (size != lower_size)
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (lower_case(key[i]) != static_cast<unsigned char>(lower[i]))
            return false;
    return true;
}

// A value as foobar2000 reads it, with C's atoi, fed in pieces: white
// space, a sign, digits; 0 when negative or without digits.
struct ValueRead {
    enum { blanks, digits, done } state = blanks;
    bool negative = false;
    bool signed_ = false;
    std::uint64_t number = 0;
    std::uint32_t low_bits = 0;  // the digits' value modulo 2^32, as a 32-bit atoi keeps it
};

void feed_value(ValueRead* read, const unsigned char* bytes, std::size_t size)
{
    std::size_t i = 0;
    // Most values are digits from their first byte on.
    if (read->state == ValueRead::blanks && !read->signed_ && size > 0 && is_digit(bytes[0]))
        read->state = ValueRead::digits;
    if (read->state == ValueRead::blanks) {
        while (i < size && !read->signed_ && is_c_space(bytes[i]))
            ++i;
        if (i < size && !read->signed_ && (bytes[i] == '+' || bytes[i] == '-')) {
            read->signed_ = true;
            read->negative = bytes[i] == '-';
            ++i;
        }
        if (i < size)
            read->state = ValueRead::digits;
    }
    if (read->state == ValueRead::digits) {
        // Held apart from `read`, which the bytes might alias.
        std::uint64_t number = read->number;
        std::uint32_t low_bits = read->low_bits;
        for (; i < size; ++i) {
            const auto digit = static_cast<unsigned>(bytes[i]) - '0';
            if (digit > 9) {
                read->state = ValueRead::done;
                break;
            }
            // Past 40 bits, no time anyone reads: kept from growing further.
            if (number < 0xFFFFFFFFFFULL)
                number = number * 10 + digit;
            low_bits = low_bits * 10U + digit;
        }
        read->number = number;
        read->low_bits = low_bits;
    }
}

std::uint64_t value_number(const ValueRead& read)
{
    return read.negative ? 0 : read.number;
}

// The value as a 32-bit atoi returns it, wrapped to a signed 32-bit number.
std::int32_t value_as_int32(const ValueRead& read)
{
    const std::uint32_t bits = read.negative ? 0U - read.low_bits : read.low_bits;
    return bits <= 0x7FFFFFFFU ? static_cast<std::int32_t>(bits) : -static_cast<std::int32_t>(~bits) - 1;
}

// One item's fixed part and key, from `bytes`, of which `size` are there.
struct Item {
    std::uint32_t value_size;
    std::uint32_t flags;
    std::size_t key_size;
    std::size_t value;  // where the value begins, from the item's first byte
};

bool read_item_head(const unsigned char* bytes, std::size_t size, Item* item)
{
    if (size < ape_item_key_offset)
        return false;
    item->value_size = load_little_endian(&bytes[ape_item_value_size_offset], 4);
    item->flags = load_little_endian(&bytes[ape_item_flags_offset], 4);
    // One past the longest key, so that a key too long shows.
    const std::size_t scan_end = size < item_head_max ? size : item_head_max;
    std::size_t k = ape_item_key_offset;
    while (k < scan_end && bytes[k] >= ape_key_lowest && bytes[k] <= ape_key_highest)
        ++k;
    item->key_size = k - ape_item_key_offset;
    if (k == size || bytes[k] != '\0' || item->key_size < ape_key_min || item->key_size > ape_key_max)
        return false;
    item->value = k + 1;
    return true;
}

// Which time an item's key names: 1 the song length, 2 the fade, 0 none.
int time_key(const unsigned char* item_bytes, const Item& item)
{
    const unsigned char* key = &item_bytes[ape_item_key_offset];
    if (key_is(key, item.key_size, song_length_key_lower, sizeof song_length_key_lower - 1))
        return 1;
    if (key_is(key, item.key_size, fade_length_key_lower, sizeof fade_length_key_lower - 1))
        return 2;
    return 0;
}

// Where a value lies in the file.
struct Span {
    std::uint64_t at;
    std::uint32_t size;
};

// Reads a time item's value from the file, block by block.
bool read_value(std::FILE* spc, BlockRead* read, Span span, ValueRead* value)
{
    std::uint64_t done = 0;
    while (done < span.size) {
        const std::uint64_t rest = span.size - done;
        const std::size_t piece = rest < block_size ? static_cast<std::size_t>(rest) : block_size;
        const unsigned char* bytes = looked_at(spc, read, span.at + done, piece);
        if (bytes == nullptr)
            return false;
        feed_value(value, bytes, piece);
        done += piece;
    }
    return true;
}

// Reads the value of the time item at `at` and notes it: the first of each
// time is the one foobar2000 reads.
bool note_time_item(std::FILE* spc, BlockRead* read, bool song, std::uint64_t at, Span value, ApeTag* tag)
{
    ValueRead number;
    if (!read_value(spc, read, value, &number))
        return false;
    if (song && !tag->has_song) {
        tag->song_milliseconds = value_number(number);
        tag->song_atoi = value_as_int32(number);
    }
    if (!song && !tag->has_fade) {
        tag->fade_milliseconds = value_number(number);
        tag->fade_atoi = value_as_int32(number);
    }
    (song ? tag->has_song : tag->has_fade) = true;
    if (tag->time_items < ape_kept_items_max)
        tag->kept[tag->time_items] = {at, value.at + value.size, value.size, song};
    else if (tag->time_items == ape_kept_items_max)
        tag->first_unkept = at;
    ++tag->time_items;
    return true;
}

// Walks the items from the first to the footer: each must be whole, and
// they must fill the tag exactly. Notes the times.
bool read_items(std::FILE* spc, BlockRead* read, ApeTag* tag)
{
    std::uint64_t at = tag->items;
    for (std::uint32_t i = 0; i < tag->item_count; ++i) {
        const std::uint64_t left = tag->footer - at;
        const std::size_t head_size = left < item_head_max ? static_cast<std::size_t>(left) : item_head_max;
        const unsigned char* head = at <= tag->footer ? bytes_at(spc, read, at, head_size) : nullptr;
        Item item {};
        if (head == nullptr || !read_item_head(head, head_size, &item))
            return false;
        add_to_checksum(&read->checksum, head, item.value);
        const int time = time_key(head, item);
        const Span value{at + item.value, item.value_size};
        if (tag->footer - value.at < value.size)
            return false;
        if (time != 0 && !note_time_item(spc, read, time == 1, at, value, tag))
            return false;
        at = value.at + value.size;
    }
    return at == tag->footer;
}

} // namespace

bool read_ape_tag(std::FILE* spc, const FileBytes& at_hand, std::uint64_t file_size, ApeTag* tag)
{
    *tag = ApeTag{};
    const std::uint64_t after = extended_tag_offset;
    if (file_size < after || file_size - after < ape_footer_size)
        return true;
    BlockRead read;
    start_block_read(&read, block_size, at_hand, file_size);
    const std::size_t block_size_here =
        file_size - after < footer_block_size ? static_cast<std::size_t>(file_size - after) : footer_block_size;
    const unsigned char* end_block = bytes_at(spc, &read, file_size - block_size_here, block_size_here);
    if (end_block == nullptr)
        return !read.failed;
    tag->ends_with_id3v1 = block_size_here >= id3v1_size &&
                           std::memcmp(&end_block[block_size_here - id3v1_size], id3v1_preamble, id3v1_preamble_size) == 0;
    // The footer ends the file, or stands just before an ID3v1 tag.
    std::size_t footer_in_block = block_size_here - ape_footer_size;
    TagBlock footer {};
    if (!read_tag_block(&end_block[footer_in_block], &footer)) {
        if (block_size_here < footer_block_size ||
            std::memcmp(&end_block[ape_footer_size], id3v1_preamble, id3v1_preamble_size) != 0)
            return true;
        footer_in_block = 0;
        if (!read_tag_block(end_block, &footer))
            return true;
    }
    if ((footer.version != ape_version_2000 && footer.version != ape_version_1000) ||
        footer.tag_size < ape_footer_size)
        return true;
    const std::uint64_t footer_at = file_size - block_size_here + footer_in_block;
    // What decides the tag: the footer, where it stands (compared beside the
    // checksum), and the bytes read after it.
    add_to_checksum(&read.checksum, &end_block[footer_in_block], ape_footer_size);
    const bool has_header = (footer.flags & ape_has_header) != 0;
    const std::uint64_t tag_bytes = std::uint64_t{footer.tag_size} + (has_header ? ape_footer_size : 0);
    const std::uint64_t footer_end = footer_at + ape_footer_size;
    if (tag_bytes > ape_tag_max || footer_end - after < tag_bytes)
        return true;
    tag->start = footer_end - tag_bytes;
    tag->items = tag->start + (has_header ? ape_footer_size : 0);
    tag->footer = footer_at;
    tag->end = file_size;
    tag->has_header = has_header;
    tag->tag_size = footer.tag_size;
    tag->item_count = footer.item_count;
    if (has_header) {
        const unsigned char* header = looked_at(spc, &read, tag->start, ape_footer_size);
        if (header == nullptr)
            return !read.failed;
        std::memcpy(tag->header, header, ape_footer_size);
        if (std::memcmp(header, ape_preamble, ape_preamble_size) != 0)
            return true;
    }
    const bool whole = read_items(spc, &read, tag);
    tag->checksum = read.checksum;
    if (read.failed)
        return false;
    tag->present = whole;
    return true;
}

namespace {

// The size of the value a time gets: as wide as the old value, with
// leading zeros, which atoi reads the same, where the digits fit it;
// otherwise the digits. A value never shrinks, so the tag never has to be
// cut at a new end.
struct OldValue {
    std::uint64_t size;
};

std::size_t new_value_size(OldValue old, std::uint32_t number)
{
    const std::size_t count = digit_count(number);
    return old.size > count ? static_cast<std::size_t>(old.size) : count;
}

void add_region(ApePlan* plan, std::uint64_t start, std::uint64_t end)
{
    if (plan->count > 0 && start - plan->regions[plan->count - 1].end <= joined_gap) {
        plan->regions[plan->count - 1].end = end;
        return;
    }
    plan->regions[plan->count++] = {start, end};
}

// The answers in milliseconds, and where made bytes go: `capacity` bytes
// at `out`, or only counted where `out` is null.
struct Making {
    std::uint32_t song_milliseconds;
    std::uint32_t fade_milliseconds;
    unsigned char* out;
    std::size_t capacity;
    std::size_t at;
    bool overflowed;  // more than `capacity`: nothing past it was written
};

// Writes at `making->at`, where there is room, and moves it on.
void put(Making* making, const unsigned char* bytes, std::size_t size)
{
    if (making->out != nullptr && size > 0) {
        if (making->capacity - making->at < size || making->at > making->capacity)
            making->overflowed = true;
        else
            std::memcpy(&making->out[making->at], bytes, size);
    }
    making->at += size;
}

// A header or footer with the new counts.
void put_block(Making* making, const unsigned char* old, const ApeTotals& totals)
{
    unsigned char block[ape_footer_size];
    std::memcpy(block, old, ape_footer_size);
    store_little_endian(totals.tag_size, &block[ape_tag_size_offset], 4);
    store_little_endian(totals.item_count, &block[ape_item_count_offset], 4);
    put(making, block, ape_footer_size);
}

// A time item's key and flags, and its new value: a number in `size` digits.
struct NewTimeItem {
    const unsigned char* key;
    std::size_t key_size;
    std::uint32_t flags;
    std::uint32_t number;
    std::size_t size;
};

void put_time_item(Making* making, const NewTimeItem& item)
{
    unsigned char fixed[ape_item_key_offset];
    store_little_endian(static_cast<std::uint32_t>(item.size), &fixed[ape_item_value_size_offset], 4);
    store_little_endian(item.flags, &fixed[ape_item_flags_offset], 4);
    put(making, fixed, ape_item_key_offset);
    put(making, item.key, item.key_size);
    const unsigned char nul = '\0';
    put(making, &nul, 1);
    unsigned char digits[10];  // a 32-bit number has at most 10
    const std::size_t count = digit_count(item.number);
    // The zeros in front, in pieces: an old value may be of any size.
    for (std::size_t zeros = item.size - count; zeros > 0;) {
        static const unsigned char zero_digits[] = "0000000000000000000000000000000000000000000000000000000000000000";
        const std::size_t piece = zeros < sizeof zero_digits - 1 ? zeros : sizeof zero_digits - 1;
        put(making, zero_digits, piece);
        zeros -= piece;
    }
    store_digits(item.number, digits, count, true);
    put(making, digits, count);
}

} // namespace

void plan_ape_change(const ApeTag& tag, std::uint32_t song_milliseconds, std::uint32_t fade_milliseconds, bool whole,
                     ApePlan* plan)
{
    plan->count = 0;
    plan->has_tail = false;
    if (!tag.present)
        return;
    if (whole) {
        plan->regions[plan->count++] = {tag.start, tag.end};
        plan->has_tail = true;
        return;
    }
    // From the first item that changes size on, everything moves.
    std::uint64_t tail = tag.end;
    const std::size_t kept = tag.time_items < ape_kept_items_max ? static_cast<std::size_t>(tag.time_items)
                                                                 : ape_kept_items_max;
    std::size_t in_place = 0;
    for (; in_place < kept; ++in_place) {
        const ApeTimeItem& item = tag.kept[in_place];
        const std::uint32_t number = item.song ? song_milliseconds : fade_milliseconds;
        if (new_value_size(OldValue{item.value_size}, number) != item.value_size) {
            tail = item.at;
            break;
        }
    }
    if (tail == tag.end && tag.time_items > ape_kept_items_max)
        tail = tag.first_unkept;
    if (tail == tag.end && (!tag.has_song || !tag.has_fade))
        tail = tag.footer;
    // The header gets the footer's counts.
    unsigned char counts[ape_header_counts_size];
    store_little_endian(tag.tag_size, &counts[0], 4);
    store_little_endian(tag.item_count, &counts[4], 4);
    plan->has_tail = tail != tag.end;
    if (tag.has_header &&
        (plan->has_tail || std::memcmp(&tag.header[ape_header_counts_offset], counts, ape_header_counts_size) != 0))
        add_region(plan, tag.start, tag.items);
    for (std::size_t i = 0; i < in_place; ++i)
        add_region(plan, tag.kept[i].at, tag.kept[i].next);
    if (plan->has_tail)
        add_region(plan, tail, tag.end);
}

namespace {

// Makes the items from `*in` to `end` anew, from `old`, which begins at the
// file's offset `start`. False when they do not fill it exactly.
bool make_items(const unsigned char* old, std::uint64_t start, std::uint64_t* in, std::uint64_t end, Making* making)
{
    while (*in < end) {
        const std::uint64_t left = end - *in;
        const std::size_t head_size = left < item_head_max ? static_cast<std::size_t>(left) : item_head_max;
        const unsigned char* bytes = &old[*in - start];
        Item item {};
        if (!read_item_head(bytes, head_size, &item) || left - item.value < item.value_size)
            return false;
        const int time = time_key(bytes, item);
        const std::size_t whole = item.value + item.value_size;
        if (time == 0) {
            put(making, bytes, whole);
        } else {
            const std::uint32_t number = time == 1 ? making->song_milliseconds : making->fade_milliseconds;
            put_time_item(making, {&bytes[ape_item_key_offset], item.key_size, item.flags, number,
                                   new_value_size(OldValue{item.value_size}, number)});
        }
        *in += whole;
    }
    return *in == end;
}

} // namespace

bool make_ape_region(const ApeTag& tag, const ApeRegion& region, const unsigned char* old, const ApeTotals& totals,
                     std::uint32_t song_milliseconds, std::uint32_t fade_milliseconds, const ApeOut& out,
                     std::size_t* size)
{
    Making making{song_milliseconds, fade_milliseconds, out.bytes, out.capacity, 0, false};
    std::uint64_t in = region.start;
    if (in == tag.start && tag.has_header) {
        put_block(&making, old, totals);
        in = tag.items;
    }
    const bool tail = region.end == tag.end;
    if (!make_items(old, region.start, &in, tail ? tag.footer : region.end, &making))
        return false;
    if (tail) {
        for (const bool song : {true, false}) {
            if (song ? tag.has_song : tag.has_fade)
                continue;
            const char* key = song ? ape_song_length_key : ape_fade_length_key;
            const std::uint32_t number = song ? song_milliseconds : fade_milliseconds;
            put_time_item(&making, {reinterpret_cast<const unsigned char*>(key), std::strlen(key), ape_item_text,
                                    number, digit_count(number)});
        }
        put_block(&making, &old[tag.footer - region.start], totals);
        const std::uint64_t rest = tag.footer + ape_footer_size;
        put(&making, &old[rest - region.start], static_cast<std::size_t>(tag.end - rest));
    }
    *size = making.at;
    return !making.overflowed;
}
