#include "file_change.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "platform.h"
#include "time_fields.h"

namespace {

// The tags that hold an answer least, as the reason for a rejected answer
// names them.
constexpr const char* text_tag = "text tag";
constexpr const char* binary_tag = "binary tag";
constexpr const char* extended_tag = "extended tag";
constexpr const char* ape_tag = "APE tag";

// The file's bytes from the sound memory's end, read at once where they are
// few, as in most files: the extended tag, the APE tag or both, which the
// readers of both take from here; and the buffer of their reads otherwise.
unsigned char file_end[extended_block_size];

// Where the extended chunk's walk ends at the latest: the APE tag's first
// byte, or the file's end.
std::uint64_t extended_tag_limit(const FileState& state)
{
    return state.ape.present ? state.ape.start : state.size;
}

// The old value of an extended time item that was written, to be put back.
// A fixed number, so that memory stays bounded whatever the file holds;
// beyond it a failed write can no longer be undone, and says so.
struct OldItem {
    std::uint64_t offset;
    std::uint32_t ticks;
};
constexpr std::size_t old_items_max = 1024;
OldItem old_items[old_items_max];

// What the file holds at the moment of writing, read as before the
// questions, for the comparison.
FileState now;

// The APE tag's regions, as the file holds them and as they are made anew:
// in `small` where they fit, as in most tags, otherwise in memory from the C
// library, taken only while one file is changed.
constexpr std::size_t small_size = 8192;  // 0x2000
unsigned char small[2][small_size];
struct ApeBytes {
    ApePlan plan;
    unsigned char* old = nullptr;   // every region's old bytes, one after another
    unsigned char* made = nullptr;  // their new bytes
    std::size_t old_sizes[sizeof plan.regions / sizeof plan.regions[0]] = {};
    std::size_t made_sizes[sizeof plan.regions / sizeof plan.regions[0]] = {};
    std::uint64_t end = 0;          // the file's end after the change
};
ApeBytes ape;

unsigned char* take_memory(std::size_t size, int which)
{
    return size <= small_size ? small[which] : static_cast<unsigned char*>(std::malloc(size));
}

void free_ape_bytes()
{
    if (ape.old != small[0])
        std::free(ape.old);
    if (ape.made != small[1])
        std::free(ape.made);
    ape.old = ape.made = nullptr;
    ape.plan.count = 0;
}

// Whether the file, as it is now, holds what was read.
enum class Check { same, changed, failed };

// Reads the file again and compares its size, header, the extended tag's
// walk and the APE tag with what was read.
Check check_file(const FileState& state)
{
    const HeaderRead read = read_file_state(state.spc, &now);
    if (read == HeaderRead::failed)
        return Check::failed;
    const bool same = read == HeaderRead::spc_file && now.size == state.size &&
                      std::memcmp(now.header.bytes, state.header.bytes, header_size) == 0 &&
                      now.extended.present == state.extended.present &&
                      now.extended.checksum == state.extended.checksum && now.ape.present == state.ape.present &&
                      now.ape.start == state.ape.start && now.ape.footer == state.ape.footer &&
                      now.ape.checksum == state.ape.checksum;
    return same ? Check::same : Check::changed;
}

// How far the writes went: the ID666 fields' size, the extended time items
// written, and the APE tag's regions.
struct Done {
    std::size_t id666_size;
    std::size_t items;
    std::size_t ape_regions;
};

// Puts back what the writes so far changed. Returns false when that fails
// too.
bool undo(const FileState& state, Done done)
{
    bool undone = true;
    std::size_t old_at = 0;
    for (std::size_t i = 0; i < done.ape_regions; ++i)
        old_at += ape.old_sizes[i];
    for (std::size_t i = done.ape_regions; i > 0; --i) {
        old_at -= ape.old_sizes[i - 1];
        undone = write_at(state.spc, ape.plan.regions[i - 1].start, &ape.old[old_at], ape.old_sizes[i - 1]) && undone;
    }
    if (done.ape_regions > 0 && ape.end > state.size)
        undone = cut_file(state.spc, state.size) && undone;
    std::size_t items = done.items;
    if (items > old_items_max) {
        undone = false;
        items = old_items_max;
    }
    for (std::size_t i = items; i > 0; --i) {
        unsigned char bytes[item_integer_size];
        store_little_endian(old_items[i - 1].ticks, bytes, item_integer_size);
        undone = write_at(state.spc, old_items[i - 1].offset, bytes, item_integer_size) && undone;
    }
    if (done.id666_size > 0)
        undone = write_at(state.spc, time_fields_offset, &state.header.bytes[time_fields_offset], done.id666_size) &&
                 undone;
    return undone;
}

// Whether the bytes at `offset` are `old`, read back in pieces.
bool holds_bytes(std::FILE* spc, std::uint64_t offset, const unsigned char* old, std::size_t size)
{
    unsigned char piece[4096];  // 0x1000
    for (std::size_t at = 0; at < size;) {
        const std::size_t want = size - at < sizeof piece ? size - at : sizeof piece;
        std::size_t got = 0;
        if (!read_at(spc, offset + at, piece, want, &got) || got != want || std::memcmp(piece, &old[at], want) != 0)
            return false;
        at += want;
    }
    return true;
}

// After an undo that failed: whether the file holds its old bytes all the
// same, where the writes that failed wrote nothing, so that a change none of
// whose writes reached the file is told as no change.
bool holds_old_bytes(const FileState& state, Done done)
{
    std::uint64_t size = 0;
    if (!file_size(state.spc, &size) || size != state.size || done.items > old_items_max)
        return false;
    if (done.id666_size > 0 &&
        !holds_bytes(state.spc, time_fields_offset, &state.header.bytes[time_fields_offset], done.id666_size))
        return false;
    for (std::size_t i = 0; i < done.items; ++i) {
        unsigned char bytes[item_integer_size];
        store_little_endian(old_items[i].ticks, bytes, item_integer_size);
        if (!holds_bytes(state.spc, old_items[i].offset, bytes, item_integer_size))
            return false;
    }
    std::size_t old_at = 0;
    for (std::size_t i = 0; i < done.ape_regions; ++i) {
        if (!holds_bytes(state.spc, ape.plan.regions[i].start, &ape.old[old_at], ape.old_sizes[i]))
            return false;
        old_at += ape.old_sizes[i];
    }
    return true;
}

// Writes one extended time item with its answer, its old value kept for an
// undo, and counts it in `*written`.
bool write_time_item(const FileState& state, const TimeItem& item, const std::uint32_t answers[2], std::size_t* written)
{
    unsigned char bytes[item_integer_size];
    store_little_endian(time_item_ticks(item.id, answers[0], answers[1]), bytes, item_integer_size);
    if (*written < old_items_max)
        old_items[*written] = {item.offset, item.ticks};
    ++*written;
    return write_at(state.spc, item.offset, bytes, item_integer_size);
}

// Writes every extended time item, noting in `*written` how many it tried.
// Returns false when a read or a write fails.
bool write_time_items(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length,
                      std::size_t* written)
{
    const std::uint32_t answers[2] = {song_length, fade_length};
    // The places the read kept, which the check under the lock found the
    // same; a chunk with more items is walked again.
    const std::uint64_t items = state.extended.intro_items + state.extended.fade_items;
    if (items <= extended_kept_items_max) {
        for (std::size_t i = 0; i < items; ++i)
            if (!write_time_item(state, state.extended.kept[i], answers, written))
                return false;
        return true;
    }
    ChunkWalk walk;
    if (!start_walk(state.spc, {file_end, sizeof file_end, 0, 0}, extended_tag_limit(state), &walk))
        return !walk.read.failed;
    TimeItem item {};
    while (next_time_item(state.spc, &walk, &item))
        if (!write_time_item(state, item, answers, written))
            return false;
    return !walk.read.failed;
}

// After a failed write: the file as it was, or as far as putting it back went.
Written undone(const FileState& state, Done done)
{
    const int error = errno;
    const bool whole = undo(state, done) || holds_old_bytes(state, done);
    errno = error;
    return whole ? Written::failed : Written::partly;
}

Written write_fields(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length)
{
    const std::size_t id666_size = time_fields_size(state.layout);
    if (!write_time_fields(state.spc, state.layout, song_length, fade_length))
        return undone(state, {id666_size, 0, 0});
    std::size_t items = 0;
    if (state.extended.present && !write_time_items(state, song_length, fade_length, &items))
        return undone(state, {id666_size, items, 0});
    // No region is written shorter than it was: the file never needs a cut,
    // between which and the write a kill would leave bytes after the footer.
    std::size_t made_at = 0;
    for (std::size_t i = 0; i < ape.plan.count; ++i) {
        const ApeRegion& region = ape.plan.regions[i];
        if (!write_at(state.spc, region.start, &ape.made[made_at], ape.made_sizes[i]))
            return undone(state, {id666_size, items, i + 1});
        made_at += ape.made_sizes[i];
    }
    return Written::written;
}

// The writes of a change, as run_to_its_end() takes them.
struct Writes {
    const FileState* state;
    std::uint32_t song_length;
    std::uint32_t fade_length;
};

int write_fields_of(void* context)
{
    const auto* writes = static_cast<const Writes*>(context);
    return static_cast<int>(write_fields(*writes->state, writes->song_length, writes->fade_length));
}

// A write is cut short by a kill only between two pages of the file; this is
// the smallest page of the systems the tool runs on.
constexpr std::uint64_t page_size = 4096;  // 0x1000

// Whether a kill could cut the tail's write short, so that the tag it moves
// or grows would be found at the file's end in part.
bool tail_may_be_cut()
{
    if (!ape.plan.has_tail || ape.plan.count == 0)
        return false;
    const std::uint64_t start = ape.plan.regions[ape.plan.count - 1].start;
    const std::size_t size = ape.made_sizes[ape.plan.count - 1];
    return size > 0 && start / page_size != (start + size - 1) / page_size;
}

// The answers in milliseconds, and the extended chunk (`size` 0 for none)
// that goes in front of the APE tag, or ends the file where it has none.
struct ApeAnswers {
    std::uint32_t song_milliseconds;
    std::uint32_t fade_milliseconds;
    const unsigned char* chunk;
    std::size_t chunk_size;
};

// Reads the old bytes of every region planned. `changed` when the file ends
// before them.
Written read_ape_regions(const FileState& state)
{
    std::size_t old_total = 0;
    for (std::size_t i = 0; i < ape.plan.count; ++i) {
        // Within the tag and a final ID3v1 tag: far below the size's range.
        ape.old_sizes[i] = static_cast<std::size_t>(ape.plan.regions[i].end - ape.plan.regions[i].start);
        old_total += ape.old_sizes[i];
    }
    ape.old = take_memory(old_total, 0);
    if (ape.old == nullptr)
        return Written::failed;
    std::size_t old_at = 0;
    for (std::size_t i = 0; i < ape.plan.count; ++i) {
        // The header alone is the one the read kept, which the check under
        // the lock found the same.
        const ApeRegion& region = ape.plan.regions[i];
        if (state.ape.has_header && region.start == state.ape.start && region.end == state.ape.items) {
            std::memcpy(&ape.old[old_at], state.ape.header, ape_footer_size);
            old_at += ape_footer_size;
            continue;
        }
        std::size_t got = 0;
        if (!read_at(state.spc, region.start, &ape.old[old_at], ape.old_sizes[i], &got))
            return Written::failed;
        if (got != ape.old_sizes[i])
            return Written::changed;
        old_at += ape.old_sizes[i];
    }
    return Written::written;
}

// Makes the tail, the last region, anew at `out`: its size gives the
// counts of the header and the footer, which are set in it then. `changed`
// when its bytes are not the tag that was read; `too_large` past the bound.
Written make_ape_tail(const FileState& state, const ApeAnswers& answers, std::size_t old_at, const ApeOut& out,
                      ApeTotals* totals)
{
    const std::size_t last = ape.plan.count - 1;
    const ApeRegion& tail = ape.plan.regions[last];
    std::size_t size = 0;
    if (!make_ape_region(state.ape, tail, &ape.old[old_at], *totals, answers.song_milliseconds,
                         answers.fade_milliseconds, out, &size) ||
        size < state.ape.end - state.ape.footer)
        return Written::changed;
    const std::uint64_t tag_size = std::uint64_t{state.ape.tag_size} + size - ape.old_sizes[last];
    if (tag_size + (state.ape.has_header ? ape_footer_size : 0) > ape_tag_max)
        return Written::too_large;
    *totals = {static_cast<std::uint32_t>(tag_size),
               state.ape.item_count + (state.ape.has_song ? 0U : 1U) + (state.ape.has_fade ? 0U : 1U)};
    set_ape_counts(&out.bytes[size - (state.ape.end - state.ape.footer)], *totals);
    if (tail.start == state.ape.start && state.ape.has_header)
        set_ape_counts(out.bytes, *totals);
    ape.made_sizes[last] = size;
    return Written::written;
}

// Reads the APE tag's regions that the answers change and makes them anew,
// the chunk in front of the tail. `changed` when they are not the tag that
// was read; `too_large` when the tag would grow past its bound.
Written make_ape_bytes(const FileState& state, const ApeAnswers& answers)
{
    const bool chunk = answers.chunk_size > 0;
    plan_ape_change(state.ape, answers.song_milliseconds, answers.fade_milliseconds, chunk, &ape.plan);
    if (chunk && !state.ape.present)
        ape.plan = {1, {{state.size, state.size}}, true};
    ape.end = state.size;
    if (ape.plan.count == 0)
        return Written::written;
    const Written read = read_ape_regions(state);
    if (read != Written::written)
        return read;
    // The regions before the last keep their sizes: the last begins in both
    // the old bytes and the new at the sum of theirs.
    const std::size_t last = ape.plan.count - 1;
    std::size_t before_last = 0;
    for (std::size_t i = 0; i < last; ++i)
        before_last += ape.old_sizes[i];
    const bool tail = ape.plan.has_tail && state.ape.present;
    // The tail is made once into room for the most it can take, where that
    // fits the fixed buffer; otherwise it is counted first.
    std::size_t room = ape.old_sizes[last];
    if (tail) {
        room = ape_tail_room(state.ape, ape.old_sizes[last]);
        if (before_last + answers.chunk_size + room > small_size &&
            !make_ape_region(state.ape, ape.plan.regions[last], &ape.old[before_last], {0, 0},
                             answers.song_milliseconds, answers.fade_milliseconds, {nullptr, 0}, &room))
            return Written::changed;
    }
    ape.made = take_memory(before_last + answers.chunk_size + room, 1);
    if (ape.made == nullptr)
        return Written::failed;
    ApeTotals totals{state.ape.tag_size, state.ape.item_count};
    if (chunk)
        std::memcpy(&ape.made[before_last], answers.chunk, answers.chunk_size);
    if (tail) {
        const Written made = make_ape_tail(state, answers, before_last,
                                           {&ape.made[before_last + answers.chunk_size], room}, &totals);
        if (made != Written::written)
            return made;
    } else {
        ape.made_sizes[last] = 0;
    }
    ape.made_sizes[last] += answers.chunk_size;
    // The other regions, with the counts, each as large as it was.
    std::size_t at = 0;
    for (std::size_t i = 0; i < ape.plan.count; ++i) {
        if (i == last && (tail || !state.ape.present))
            break;
        std::size_t size = 0;
        if (!make_ape_region(state.ape, ape.plan.regions[i], &ape.old[at], totals, answers.song_milliseconds,
                             answers.fade_milliseconds, {&ape.made[at], ape.old_sizes[i]}, &size) ||
            size != ape.old_sizes[i])
            return Written::changed;
        ape.made_sizes[i] = size;
        at += size;
    }
    ape.end = state.size - ape.old_sizes[last] + ape.made_sizes[last];
    return Written::written;
}

// Under the lock: the file checked, the APE tag's bytes made, the size
// limit checked against the last byte any write reaches, and the writes.
Written write_checked(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length)
{
    const Check check = check_file(state);
    if (check != Check::same)
        return check == Check::changed ? Written::changed : Written::failed;
    // A file without an extended tag gets one where it can take it: where
    // the sound memory ends the file, or only an APE tag follows it.
    unsigned char chunk[added_extended_tag_max];
    const bool room = state.size == extended_tag_offset || (state.ape.present && state.ape.start == extended_tag_offset);
    const std::size_t chunk_size = !state.extended.present && room ? make_extended_tag(song_length, fade_length, chunk) : 0;
    const Written made =
        make_ape_bytes(state, {song_length * milliseconds_per_second, fade_length, chunk, chunk_size});
    if (made != Written::written)
        return made;
    // A size limit short of the last byte would cut a write in two.
    std::uint64_t end = time_fields_offset + time_fields_size(state.layout);
    if (state.extended.items_end > end)
        end = state.extended.items_end;
    if (ape.plan.count > 0 && ape.plan.regions[ape.plan.count - 1].start + ape.made_sizes[ape.plan.count - 1] > end)
        end = ape.plan.regions[ape.plan.count - 1].start + ape.made_sizes[ape.plan.count - 1];
    if (!file_size_limit_reaches(end))
        return Written::failed;
    if (!tail_may_be_cut())
        return write_fields(state, song_length, fade_length);
    Writes writes{&state, song_length, fade_length};
    int result = 0;
    if (!run_to_its_end(write_fields_of, &writes, &result))
        return Written::failed;
    return result < 0 ? Written::partly : static_cast<Written>(result);
}

} // namespace

HeaderRead read_file_state(std::FILE* spc, FileState* state)
{
    state->spc = spc;
    state->end_bytes = nullptr;
    state->end_size = 0;
    if (!file_size(spc, &state->size))
        return HeaderRead::failed;
    const HeaderRead read = read_header(spc, &state->header);
    if (read != HeaderRead::spc_file)
        return read;
    state->layout = tag_layout(state->header);
    FileBytes at_hand{file_end, sizeof file_end, extended_tag_offset, 0};
    if (state->size > extended_tag_offset && state->size - extended_tag_offset <= sizeof file_end) {
        const auto rest = static_cast<std::size_t>(state->size - extended_tag_offset);
        if (!read_at(spc, extended_tag_offset, file_end, rest, &at_hand.size))
            return HeaderRead::failed;
    }
    // The APE tag first: an extended chunk ends where the tag begins,
    // whatever its size says.
    if (!read_ape_tag(spc, at_hand, state->size, &state->ape))
        return HeaderRead::failed;
    if (extended_tag_offset + at_hand.size != state->size)
        at_hand.size = 0;  // not the whole end, which the APE tag's reads may have taken the buffer for
    state->end_bytes = at_hand.size > 0 ? file_end : nullptr;
    state->end_size = at_hand.size;
    if (!read_extended_tag(spc, at_hand, extended_tag_limit(*state), &state->extended))
        return HeaderRead::failed;
    return HeaderRead::spc_file;
}

AnswerLimits answer_limits(const FileState& state)
{
    const bool text = state.layout == Layout::text;
    AnswerLimits limits{song_length_max(state.layout), text ? text_tag : binary_tag, fade_length_max(state.layout),
                        text ? text_tag : binary_tag};
    if (state.extended.intro_items > 0 && song_length_extended_max < limits.song_max)
        limits = {song_length_extended_max, extended_tag, limits.fade_max, limits.fade_tag};
    if (state.extended.fade_items > 0 && fade_length_extended_max < limits.fade_max)
        limits = {limits.song_max, limits.song_tag, fade_length_extended_max, extended_tag};
    if (state.ape.present && song_length_ape_max < limits.song_max)
        limits = {song_length_ape_max, ape_tag, limits.fade_max, limits.fade_tag};
    if (state.ape.present && fade_length_ape_max < limits.fade_max)
        limits = {limits.song_max, limits.song_tag, fade_length_ape_max, ape_tag};
    return limits;
}

Written write_change(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length)
{
    // The lock is taken only now, never while the answers are awaited.
    if (!lock_file(state.spc))
        return Written::failed;
    hold_stops();
    const Written written = write_checked(state, song_length, fade_length);
    const int error = errno;
    free_ape_bytes();
    unlock_file(state.spc);
    release_stops();
    errno = error;
    return written;
}
