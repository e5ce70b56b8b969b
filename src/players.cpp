#include "players.h"

#include <cstring>

#include "bytes.h"
#include "spc_header.h"

namespace {

// The ID666 bytes the players look at, by the offsets their sources use.
constexpr std::size_t length_at = 0xA9;     // 169: the song length
constexpr std::size_t fade_at = 0xAC;       // 172: the fade length
constexpr std::size_t byte_b0 = 0xB0;       // 176: a text fade's last byte, a binary artist's first
constexpr std::size_t byte_b1 = 0xB1;       // 177
constexpr std::size_t date_at = 0x9E;       // 158
constexpr std::size_t emulator_at = 0xD2;   // 210

std::uint32_t u16(const unsigned char* h, std::size_t at)
{
    return load_little_endian(&h[at], 2);
}
std::uint32_t u24(const unsigned char* h, std::size_t at)
{
    return load_little_endian(&h[at], 3);
}
std::uint32_t u32(const unsigned char* h, std::size_t at)
{
    return load_little_endian(&h[at], 4);
}

// The byte as x86's signed `char` holds it.
int signed_char(unsigned char c)
{
    return c >= 0x80 ? c - 0x100 : c;
}

// A 32-bit two's complement number, from its bits.
std::int64_t as_int32(std::uint64_t bits)
{
    const std::uint64_t low = bits & 0xFFFFFFFFU;
    return low >= 0x80000000U ? static_cast<std::int64_t>(low) - 0x100000000LL : static_cast<std::int64_t>(low);
}

Playing reading(Source source)
{
    return {source, false, 0, 1, FadeKind::unknown, 0, false, false};
}

// A song length of `count` units, `per_second` of them a second.
struct Seconds {
    std::int64_t count;
    std::uint32_t per_second;
};

void set_song(Playing* p, Seconds song)
{
    p->song_known = true;
    p->song = song.count;
    p->song_per_second = song.per_second;
}

void set_fade(Playing* p, std::uint64_t milliseconds)
{
    p->fade = FadeKind::known;
    p->fade_milliseconds = milliseconds;
}

// The extended items as libgme and its kin walk the chunk: up to its size or
// the bytes there are, padding passed over while zero.
struct GmeWalk {
    const unsigned char* tail;
    std::size_t end;
    std::size_t at;
};
struct GmeItem {
    unsigned char id;
    std::uint32_t data;
    const unsigned char* payload;
    std::size_t size;
};

bool start_gme_walk(const Tail& tail, GmeWalk* walk)
{
    if (tail.size < extended_tag_header_size || std::memcmp(tail.bytes, extended_tag_id, extended_tag_id_size) != 0)
        return false;
    const std::uint32_t info = u32(tail.bytes, extended_tag_size_offset);
    *walk = {tail.bytes, tail.size, extended_tag_header_size};
    if (walk->end - walk->at > info)
        walk->end = walk->at + info;
    return true;
}

bool next_gme_item(GmeWalk* walk, GmeItem* item)
{
    if (walk->end - walk->at < item_header_size || walk->at > walk->end)
        return false;
    const unsigned char* h = &walk->tail[walk->at];
    const std::uint32_t data = u16(h, item_value_offset);
    const std::size_t size = h[item_type_offset] != 0 ? data : 0;
    walk->at += item_header_size;
    if (size > walk->end - walk->at)
        return false;
    *item = {h[0], data, &walk->tail[walk->at], size};
    walk->at += size;
    const std::size_t unpadded = walk->at;
    while ((walk->at & 3U) != 0 && walk->at < walk->end) {
        if (walk->tail[walk->at] != 0) {
            walk->at = unpadded;
            break;
        }
        ++walk->at;
    }
    return true;
}

// libgme's decode_length: leading ASCII digits; a non-digit second byte
// drops the value when byte 0xB0 is set or byte 0xB1 is not.
// A field of the header: where it begins and how many bytes it has.
struct Field {
    std::size_t at;
    std::size_t size;
};

std::uint32_t gme_decode(const unsigned char* h, Field field, bool* dropped)
{
    std::uint32_t value = 0;
    *dropped = false;
    for (std::size_t i = 0; i < field.size; ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(h[field.at + i]) - 0x30U;
        if (n > 9) {
            if (i == 1 && (h[byte_b0] != 0 || h[byte_b1] == 0)) {
                value = 0;
                *dropped = true;
            }
            break;
        }
        value = value * 10 + n;
    }
    return value;
}

// libgme's song length: text digits, or else a 16-bit number; none from 0x1FFF.
Playing gme_length(const unsigned char* h)
{
    bool dropped = false;
    std::uint32_t length = gme_decode(h, {length_at, 3}, &dropped);
    Playing p = reading(Source::text_tag);
    if (length == 0 || length > 0x1FFF) {
        length = u16(h, length_at);
        p.source = Source::binary_tag;
    }
    if (length < 0x1FFF)
        set_song(&p, {length, 1});
    return p;
}

} // namespace

Playing libgme(const FileState& state, const Tail& /*tail*/)
{
    const unsigned char* h = state.header.bytes;
    Playing p = gme_length(h);
    bool dropped = false;
    set_fade(&p, gme_decode(h, {fade_at, 4}, &dropped));
    return p;
}

Playing cog(const FileState& state, const Tail& tail)
{
    Playing p = libgme(state, tail);
    GmeWalk walk {};
    GmeItem item {};
    if (start_gme_walk(tail, &walk)) {
        while (next_gme_item(&walk, &item)) {
            if (item.id == item_fade_length && item.size >= item_integer_size) {
                set_fade(&p, u32(item.payload, 0) / ticks_per_millisecond);
                p.fade_from_extended = true;
            }
        }
    }
    return p;
}

namespace {

// The fade of DeaDBeeF's library: four digits and a fifth from byte 0xB0,
// or else 32 bits; none from 0x7FFF.
void deadbeef_header_fade(const unsigned char* h, Playing* p)
{
    std::int64_t fade = 0;
    std::size_t i = 0;
    for (; i < 4; ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(h[fade_at + i]) - 0x30U;
        if (n > 9) {
            if (i == 1 && (h[byte_b0] != 0 || h[byte_b1] == 0))
                fade = -1;
            break;
        }
        fade = fade * 10 + n;
    }
    if (i == 4 && is_digit(h[byte_b0]))
        fade = fade * 10 + (h[byte_b0] - '0');
    if (fade < 0 || fade > 0x7FFF)
        fade = u32(h, fade_at);
    if (fade < 0x7FFF)
        set_fade(p, static_cast<std::uint64_t>(fade));
}

// Its extended items: the fade, capped; the loop, for a song without a
// header length. Returns the loop's milliseconds.
std::uint32_t deadbeef_items(const Tail& tail, Playing* p)
{
    std::uint32_t loop = 0;
    GmeWalk walk {};
    GmeItem item {};
    if (!start_gme_walk(tail, &walk))
        return loop;
    while (next_gme_item(&walk, &item)) {
        if (item.size < item_integer_size)
            continue;
        const std::uint32_t value = u32(item.payload, 0);
        if (item.id == item_fade_length) {
            set_fade(p, (value < 3839999U ? value : 3839999U) / ticks_per_millisecond);
            p->fade_from_extended = true;
        } else if (item.id == item_loop_length) {
            loop = (value < 383999999U ? value : 383999999U) / ticks_per_millisecond;
        }
    }
    return loop;
}

} // namespace

Playing deadbeef(const FileState& state, const Tail& tail)
{
    const unsigned char* h = state.header.bytes;
    Playing p = gme_length(h);
    deadbeef_header_fade(h, &p);
    const std::uint32_t loop = deadbeef_items(tail, &p);
    // Without a header length, the player plays the intro and loops; it
    // fades by its own setting, never by the file's.
    if ((!p.song_known || p.song == 0) && loop > 0)
        p.song_from_extended = true;
    p.fade = FadeKind::never;
    return p;
}

namespace {

// SPCPlay's format test: a tag when byte 0x23 says so or any of the bytes it
// looks at holds something; binary when the date's and the fields' high
// bytes are low and bytes 0xB0, 0xB1 and 0xD2 agree.
Source spcplay_format(const unsigned char* h)
{
    const bool something = ((h[0x2E] | h[0x4E] | h[0x6E] | h[0x7E] | h[byte_b0] | h[byte_b1]) & 0xE0U) != 0 ||
                           h[0x24] != 0 || h[date_at] != 0 || h[length_at] != 0 || h[fade_at] != 0 ||
                           h[0xD1] != 0 || h[emulator_at] != 0;
    if (h[tag_marker_offset] != tag_included && !something)
        return Source::no_tag;
    unsigned high = 0;
    for (std::size_t at = 0xA2; at < 0xA9; ++at)
        high |= h[at];
    high |= h[0xAB] | h[0xAF];
    if (high < 0x20 && (h[byte_b0] >= 0x20 || h[byte_b1] < 0x20) && h[emulator_at] < 0x30)
        return Source::binary_tag;
    return Source::text_tag;
}

// Delphi's StrToInt of the bytes up to a NUL: digits alone, else 0.
std::uint32_t spcplay_number(const unsigned char* bytes, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) {
        if (!is_digit(bytes[i]))
            return 0;
        value = value * 10 + (bytes[i] - '0');
    }
    return value;
}

} // namespace

Playing spcplay(const FileState& state, const Tail& /*tail*/)
{
    const unsigned char* h = state.header.bytes;
    const Source source = spcplay_format(h);
    Playing p = reading(source);
    if (source == Source::no_tag)
        return p;
    unsigned char t[header_size];
    std::memcpy(t, h, header_size);
    if (source == Source::binary_tag) {
        const std::uint32_t song = u16(h, length_at) < 999 ? u16(h, length_at) : 999;
        if (song != 0)
            store_digits(song, &t[length_at], 3, true);
        const std::uint32_t fade = (u32(h, fade_at) & 0xFFFFFFU) < 99999 ? u32(h, fade_at) & 0xFFFFFFU : 99999;
        if (fade != 0)
            store_digits(fade, &t[fade_at], 5, true);
    }
    for (std::size_t at = 0x2E; at < 0x2E + 163; ++at)
        if ((t[at] > 0 && t[at] < 0x20) || t[at] == 0x7F)
            t[at] = 0x20;
    set_song(&p, {spcplay_number(&t[length_at], 3), 1});
    set_fade(&p, spcplay_number(&t[fade_at], 5));
    return p;
}

namespace {

// The value of the leading digits.
std::uint32_t leading_digits(const unsigned char* bytes, std::size_t size, std::size_t* count)
{
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (; i < size && is_digit(bytes[i]); ++i)
        value = value * 10 + (bytes[i] - '0');
    *count = i;
    return value;
}

} // namespace

Playing rockbox(const FileState& state, const Tail& /*tail*/)
{
    const unsigned char* h = state.header.bytes;
    bool binary = !(h[0xA0] == '/' && h[0xA3] == '/') && !(is_digit(h[emulator_at]) && h[0xD3] == 0);
    bool all_digits = true;
    for (std::size_t i = 0; i < 8; ++i)
        all_digits = all_digits && (is_digit(h[length_at + i]) || h[length_at + i] == 0);
    binary = binary && !all_digits;
    Playing p = reading(binary ? Source::binary_tag : Source::text_tag);
    std::size_t count = 0;
    set_song(&p, {binary ? u24(h, length_at) : leading_digits(&h[length_at], 3, &count), 1});
    set_fade(&p, binary ? u32(h, fade_at) : leading_digits(&h[fade_at], 5, &count));
    return p;
}

namespace {

// libid666's text test: every byte NUL or from '-' to '9'.
bool id666_is_text(const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] > 0 && (bytes[i] < 45 || bytes[i] > 57))
            return false;
    return true;
}

bool id666_binary(const unsigned char* h)
{
    if (!id666_is_text(&h[date_at], 11))
        return true;
    const bool text_length = id666_is_text(&h[length_at], 3);
    const bool text_fade = id666_is_text(&h[fade_at], 5);
    if (!text_length && !text_fade)
        return true;
    if (text_length && text_fade)
        return false;
    for (std::size_t at = 0xA2; at < 0xA9; ++at)
        if (h[at] != 0)
            return false;
    return true;
}

// What libid666 takes from the extended tag.
struct KodiItems {
    bool intro = false, loop = false, fade = false;
    std::uint32_t intro_ticks = 0, loop_ticks = 0, fade_ticks = 0, loops = 0;
    std::int64_t end_ticks = 0;
};

// A byte of the chunk's items as libid666 reads them, 0 past their end.
unsigned char kodi_byte(const Tail& tail, std::size_t at)
{
    return extended_tag_header_size + at < tail.size ? tail.bytes[extended_tag_header_size + at] : 0;
}

KodiItems kodi_items(const Tail& tail)
{
    KodiItems x;
    if (tail.size < extended_tag_header_size || std::memcmp(tail.bytes, extended_tag_id, extended_tag_id_size) != 0)
        return x;
    std::int64_t rest = u32(tail.bytes, extended_tag_size_offset);
    // Its copy of the items has 8 zero bytes more.
    const std::size_t data_size = tail.size;
    std::size_t at = 0;
    while (rest > 0 && at + 4 <= data_size) {
        const unsigned char id = kodi_byte(tail, at);
        const unsigned char type = kodi_byte(tail, at + 1);
        std::uint32_t size = kodi_byte(tail, at + 2) | static_cast<std::uint32_t>(kodi_byte(tail, at + 3)) << 8U;
        at += 4;
        rest -= 4;
        if (rest < 0)
            break;
        if (type == 0) {
            if (id == item_loop_count)
                x.loops = size & 0xFFU;
            continue;
        }
        if (rest == 0 || rest < size) {
            rest = 0;
            continue;
        }
        const std::uint32_t value = kodi_byte(tail, at) | static_cast<std::uint32_t>(kodi_byte(tail, at + 1)) << 8U |
                                    static_cast<std::uint32_t>(kodi_byte(tail, at + 2)) << 16U |
                                    static_cast<std::uint32_t>(kodi_byte(tail, at + 3)) << 24U;
        if (id == item_intro_length) {
            x.intro = true;
            x.intro_ticks = value;
        } else if (id == item_loop_length) {
            x.loop = true;
            x.loop_ticks = value;
        } else if (id == item_fade_length) {
            x.fade = true;
            x.fade_ticks = value;
        } else if (id == item_end_length) {
            x.end_ticks = as_int32(value);
        }
        size = (size + 3) & ~3U;
        at += size;
        rest -= size;
    }
    return x;
}

} // namespace

Playing kodi(const FileState& state, const Tail& tail)
{
    const unsigned char* h = state.header.bytes;
    if (h[tag_marker_offset] == tag_not_included) {
        Playing p = reading(Source::no_tag);
        p.fade = FadeKind::never;
        return p;
    }
    const bool binary = id666_binary(h);
    Playing p = reading(binary ? Source::binary_tag : Source::text_tag);
    std::int64_t length = -1;
    if (binary) {
        length = as_int32(std::uint64_t{u24(h, length_at)} * ticks_per_second);
    } else {
        std::size_t count = 0;
        const std::uint32_t seconds = leading_digits(&h[length_at], 3, &count);
        if (count > 0)
            length = as_int32(std::uint64_t{seconds} * ticks_per_second);
    }
    const KodiItems x = tail.size > 0 ? kodi_items(tail) : KodiItems{};
    if (x.intro || x.loop || x.end_ticks != 0) {
        length = std::int64_t{x.intro_ticks} + std::int64_t{x.loop_ticks} * x.loops + x.end_ticks;
        p.song_from_extended = true;
    }
    p.fade_from_extended = x.fade;
    if (length >= 0)
        set_song(&p, {length, ticks_per_second});
    p.fade = FadeKind::never;  // the add-on plays its length and applies no fade
    return p;
}

Playing bsnes_plus(const FileState& state, const Tail& /*tail*/)
{
    const unsigned char* h = state.header.bytes;
    bool binary = h[byte_b0] >= 0x41;
    for (std::size_t at = length_at; at < byte_b0; ++at)
        binary = binary || (h[at] > 0 && h[at] < 0x20) || h[at] > 0x7E;
    Playing p = reading(binary ? Source::binary_tag : Source::text_tag);
    p.fade = FadeKind::never;
    if (binary) {
        set_song(&p, {u24(h, length_at), 1});
        return p;
    }
    // nall's integer() of the bytes up to a NUL: a sign, then leading digits.
    std::size_t size = 0;
    while (size < 3 && h[length_at + size] != 0)
        ++size;
    const bool negative = size > 0 && h[length_at] == '-';
    std::size_t count = 0;
    const std::uint32_t value = leading_digits(&h[length_at + (negative ? 1 : 0)], size - (negative ? 1 : 0), &count);
    set_song(&p, {negative ? -static_cast<std::int64_t>(value) : value, 1});
    return p;
}

namespace {

// ZXTune's IsValidString: no control byte (nor any byte past 0x7F, a
// negative char) before the NUL, only NULs after it.
bool zx_valid_string(const unsigned char* bytes, std::size_t size)
{
    bool ended = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == 0)
            ended = true;
        else if (signed_char(bytes[i]) < 0x20 || ended)
            return false;
    }
    return true;
}

bool zx_valid_digits(const unsigned char* bytes, std::size_t size)
{
    bool ended = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == 0)
            ended = true;
        else if (!is_digit(bytes[i]) || ended)
            return false;
    }
    return true;
}

// TrimSpaces: the span left after chars up to ' ' are cut from both ends.
void zx_trim(const unsigned char* bytes, std::size_t size, std::size_t* first, std::size_t* last)
{
    *first = 0;
    *last = size;
    while (*first < *last && signed_char(bytes[*first]) <= 0x20)
        ++*first;
    while (*last > *first && signed_char(bytes[*last - 1]) <= 0x20)
        --*last;
}

std::uint64_t zx_to_int(const unsigned char* bytes, std::size_t size)
{
    std::size_t first = 0;
    std::size_t last = 0;
    zx_trim(bytes, size, &first, &last);
    if (first == last)
        return 0;
    if (!zx_valid_digits(&bytes[first], last - first))
        return 0xFFFFFFFFU;
    std::size_t count = 0;
    return leading_digits(&bytes[first], last - first, &count);
}

std::size_t zx_trimmed_size(const unsigned char* bytes, std::size_t size)
{
    std::size_t first = 0;
    std::size_t last = 0;
    zx_trim(bytes, size, &first, &last);
    return last - first;
}

// A byte of the chunk's declared items, 0 past them, as ZXTune reads an
// integer padded with zeros.
unsigned char zx_byte(const unsigned char* data, std::size_t size, std::size_t at)
{
    return at < size ? data[at] : 0;
}

} // namespace

namespace {

// ZXTune's choice of layout, and the times it gives.
struct ZxTimes {
    bool text;
    std::uint64_t song;
    std::uint64_t fade;
};

ZxTimes zx_header(const unsigned char* h)
{
    const bool text_valid = zx_valid_string(&h[date_at], 11) && zx_valid_digits(&h[length_at], 3) &&
                            zx_valid_digits(&h[fade_at], 5);
    const unsigned day = h[date_at];
    const unsigned month = h[date_at + 1];
    const std::uint32_t year = u16(h, date_at + 2);
    const bool binary_date = (day == 0 && month == 0 && year == 0) ||
                             (day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1980 && year <= 2100);
    const bool binary_valid = binary_date && zx_valid_string(&h[byte_b0], 32);
    const ZxTimes text{true, zx_to_int(&h[length_at], 3), zx_to_int(&h[fade_at], 5)};
    const ZxTimes binary{false, u24(h, length_at), u32(h, fade_at)};
    const std::size_t text_score = zx_trimmed_size(&h[byte_b1], 32) + (text.song < 999 ? 100U : 0U) +
                                   (text.fade < 99999 ? 100U : 0U);
    const std::size_t binary_score = zx_trimmed_size(&h[byte_b0], 32) + (binary.song < 999 ? 100U : 0U) +
                                     (binary.fade < 99999 ? 100U : 0U);
    const bool use_text = text_valid == binary_valid ? text_score >= binary_score : text_valid;
    return use_text ? text : binary;
}

// An integer item's value: 16 bits for type 0, 32 for type 4, read past the
// item's own bytes as zeros beyond the chunk.
std::uint32_t zx_value(const unsigned char* data, Field item, unsigned char type)
{
    // `item.size` here is the chunk's: the item lies from `item.at` in it.
    if (type == 0)
        return u16(data, item.at + 2);
    return zx_byte(data, item.size, item.at + 4) | static_cast<std::uint32_t>(zx_byte(data, item.size, item.at + 5)) << 8U |
           static_cast<std::uint32_t>(zx_byte(data, item.size, item.at + 6)) << 16U |
           static_cast<std::uint32_t>(zx_byte(data, item.size, item.at + 7)) << 24U;
}

// Its extended items, only where the whole chunk its size declares is there:
// the loop replaces the song, an intro counts without one, a fade above 0.
// The loop and fade in milliseconds, from the header, then the items.
struct ZxPlay {
    std::uint64_t loop_ms;
    std::uint64_t fade_ms;
};

void zx_items(const Tail& tail, ZxPlay* play, Playing* p)
{
    if (tail.size < extended_tag_header_size || std::memcmp(tail.bytes, extended_tag_id, extended_tag_id_size) != 0 ||
        tail.size - extended_tag_header_size < u32(tail.bytes, extended_tag_size_offset))
        return;
    const unsigned char* data = &tail.bytes[extended_tag_header_size];
    const std::size_t size = u32(tail.bytes, extended_tag_size_offset);
    std::size_t at = 0;
    while (at < size && size - at >= 4) {
        const unsigned char id = data[at];
        const unsigned char type = data[at + 1];
        if (id == 0 && at % 4 != 0) {
            ++at;
            continue;
        }
        const std::size_t payload = type != 0 ? u16(data, at + 2) : 0;
        if (payload > size - at - 4)
            break;
        if (type == 0 || type == item_type_integer) {
            const std::uint64_t ms = std::uint64_t{zx_value(data, {at, size}, type)} * 1000 / ticks_per_second;
            if (id == item_intro_length && play->loop_ms == 0) {
                p->song_from_extended = true;
            } else if (id == item_loop_length) {
                play->loop_ms = ms;
                p->song_from_extended = true;
            } else if (id == item_fade_length && ms != 0) {
                play->fade_ms = ms;
                p->fade_from_extended = true;
            }
        }
        at += 4 + payload;
    }
}

} // namespace

Playing zxtune(const FileState& state, const Tail& tail)
{
    const ZxTimes times = zx_header(state.header.bytes);
    Playing p = reading(times.text ? Source::text_tag : Source::binary_tag);
    ZxPlay play{times.song * 1000, times.fade};
    zx_items(tail, &play, &p);
    set_song(&p, {static_cast<std::int64_t>(play.loop_ms), 1000});
    set_fade(&p, play.fade_ms);
    return p;
}

namespace {

// The number a reader of espctag's printed string sees: digits alone give
// their value, an empty string 0, anything else none.
bool espctag_number(const unsigned char* text, std::size_t size, std::uint64_t* value)
{
    std::size_t count = 0;
    *value = leading_digits(text, size, &count);
    return count == size;
}

// espctag's text field: its bytes up to a NUL.
std::size_t espctag_text(const unsigned char* bytes, std::size_t size, unsigned char* text)
{
    std::size_t kept = 0;
    for (; kept < size && bytes[kept] != 0; ++kept)
        text[kept] = bytes[kept];
    return kept;
}

// espctag's binary field: the bytes up to a NUL as an unsigned number,
// printed and cut to its first `Digits` digits. Returns how many it keeps.
template <std::size_t Digits>
std::size_t espctag_binary(const unsigned char* bytes, std::size_t size, unsigned char* text)
{
    constexpr std::size_t digits = Digits;
    unsigned char copied[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < size && i < sizeof copied && bytes[i] != 0; ++i)
        copied[i] = bytes[i];
    const std::uint32_t number = load_little_endian(copied, 4);
    store_digits(number, text, digits, false);
    return digit_count(number) < digits ? digit_count(number) : digits;
}

} // namespace

Playing espctag(const FileState& state, const Tail& /*tail*/)
{
    const unsigned char* h = state.header.bytes;
    if (h[tag_marker_offset] != tag_included)
        return reading(Source::no_tag);
    bool text = true;
    for (std::size_t at = date_at; at < date_at + 19; ++at)
        text = text && (h[at] == 0 || (h[at] >= 44 && h[at] <= 58));
    Playing p = reading(text ? Source::text_tag : Source::binary_tag);
    unsigned char song[5];
    unsigned char fade[5];
    std::size_t song_size = 0;
    std::size_t fade_size = 0;
    if (text) {
        song_size = espctag_text(&h[length_at], 3, song);
        fade_size = espctag_text(&h[fade_at], 5, fade);
    } else {
        song_size = espctag_binary<3>(&h[length_at], 3, song);
        fade_size = espctag_binary<5>(&h[fade_at], 4, fade);
    }
    std::uint64_t value = 0;
    if (espctag_number(song, song_size, &value))
        set_song(&p, {static_cast<std::int64_t>(value), 1});
    if (espctag_number(fade, fade_size, &value))
        set_fade(&p, value);
    return p;
}

Playing foobar2000(const FileState& state, const Tail& tail)
{
    // A readable APE tag at the file's end, or a lone ID3v1 tag there, is
    // all it reads; without either it reads as Cog.
    if (!state.ape.present && !state.ape.ends_with_id3v1)
        return cog(state, tail);
    Playing p = reading(state.ape.present ? Source::ape_tag : Source::id3v1_tag);
    const std::int64_t song = state.ape.present && state.ape.has_song ? state.ape.song_atoi : 0;
    const std::int64_t fade = state.ape.present && state.ape.has_fade ? state.ape.fade_atoi : 0;
    if (song <= 0)
        return p;
    set_song(&p, {song, milliseconds_per_second});
    set_fade(&p, fade > 0 ? static_cast<std::uint64_t>(fade) : 0);
    return p;
}

const ModelledPlayer modelled_players[modelled_player_count] = {
    {"foobar2000", foobar2000}, {"libgme", libgme},   {"Cog", cog},         {"DeaDBeeF", deadbeef},
    {"SPCPlay", spcplay},       {"Rockbox", rockbox}, {"Kodi", kodi},       {"bsnes-plus", bsnes_plus},
    {"ZXTune", zxtune},         {"espctag", espctag},
};
