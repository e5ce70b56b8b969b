#include "file_change.h"

#include <cerrno>
#include <cstring>

#include "ape_change.h"
#include "bytes.h"
#include "platform.h"
#include "time_fields.h"

namespace {

// The old value of an extended time item that was written, to be put back.
// A fixed number, so that memory stays bounded whatever the file holds;
// beyond it a failed write can no longer be undone, and says so.
struct OldItem {
    std::uint64_t offset;
    std::uint32_t ticks;
};
constexpr std::size_t old_items_max = 1024;

// One change, from the check under the lock to the last write or undo.
struct Change {
    const FileState* state;
    std::uint32_t song_length;
    std::uint32_t fade_length;
    WhereHeld where_held;
    bool held;      // every tag the file has holds the times: nothing is written
    FileState now;  // the file as it is under the lock, for the comparison
    OldItem old_items[old_items_max];
    ApeChange ape;
};

// How far the writes went: the ID666 write's size (see id666_start), the
// extended time items written, and the APE tag's regions.
struct Done {
    std::size_t id666_size;
    std::size_t items;
    std::size_t ape_regions;
};

// Reads the file again and compares its size, header, the extended tag's
// walk and the APE tag with what was read.
enum class Check { same, changed, failed };

Check check_file(Change* change)
{
    const FileState& state = *change->state;
    FileState& now = change->now;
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

// Where the ID666 write starts: at the time fields, or, where the tag is
// marked present too, at the mark, so that one write within the header's
// first page makes both.
std::size_t id666_start(const FileState& state)
{
    return tag_may_be_marked(state.header) ? tag_marker_offset : time_fields_offset;
}

// The ID666 write's bytes: the header's from id666_start on as they are, the
// mark set, and the time fields; returns their size.
std::size_t id666_bytes(const Change& change, unsigned char* bytes)
{
    const FileState& state = *change.state;
    const std::size_t start = id666_start(state);
    std::memcpy(bytes, &state.header.bytes[start], time_fields_offset - start);
    if (start == tag_marker_offset)
        bytes[0] = tag_included;
    const std::size_t size =
        time_field_bytes(state.layout, change.song_length, change.fade_length, bytes + (time_fields_offset - start));
    return time_fields_offset - start + size;
}

// Puts back what the writes so far changed. Returns false when that fails
// too.
bool undo(const Change& change, Done done)
{
    const FileState& state = *change.state;
    const ApeChange& ape = change.ape;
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
        store_little_endian(change.old_items[i - 1].ticks, bytes, item_integer_size);
        undone = write_at(state.spc, change.old_items[i - 1].offset, bytes, item_integer_size) && undone;
    }
    const std::size_t start = id666_start(state);
    if (done.id666_size > 0)
        undone = write_at(state.spc, start, &state.header.bytes[start], done.id666_size) && undone;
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
bool holds_old_bytes(const Change& change, Done done)
{
    const FileState& state = *change.state;
    std::uint64_t size = 0;
    if (!file_size(state.spc, &size) || size != state.size || done.items > old_items_max)
        return false;
    const std::size_t start = id666_start(state);
    if (done.id666_size > 0 && !holds_bytes(state.spc, start, &state.header.bytes[start], done.id666_size))
        return false;
    for (std::size_t i = 0; i < done.items; ++i) {
        unsigned char bytes[item_integer_size];
        store_little_endian(change.old_items[i].ticks, bytes, item_integer_size);
        if (!holds_bytes(state.spc, change.old_items[i].offset, bytes, item_integer_size))
            return false;
    }
    std::size_t old_at = 0;
    for (std::size_t i = 0; i < done.ape_regions; ++i) {
        if (!holds_bytes(state.spc, change.ape.plan.regions[i].start, &change.ape.old[old_at], change.ape.old_sizes[i]))
            return false;
        old_at += change.ape.old_sizes[i];
    }
    return true;
}

// After a failed write: the file as it was, or as far as putting it back went.
Written undone(const Change& change, Done done)
{
    const int error = errno;
    const bool whole = undo(change, done) || holds_old_bytes(change, done);
    errno = error;
    return whole ? Written::failed : Written::partly;
}

// Writes one extended time item with its answer, its old value kept for an
// undo, and counts it in `*written`.
bool write_time_item(Change* change, const TimeItem& item, std::size_t* written)
{
    unsigned char bytes[item_integer_size];
    store_little_endian(time_item_ticks(item.id, change->song_length, change->fade_length), bytes, item_integer_size);
    if (*written < old_items_max)
        change->old_items[*written] = {item.offset, item.ticks};
    ++*written;
    return write_at(change->state->spc, item.offset, bytes, item_integer_size);
}

// Calls `visit` on every extended time item: the places the read kept,
// which the check under the lock found the same, or in a chunk with more,
// every item walked again. False when a visit returns false or a read fails.
template <typename Visit>
bool each_time_item(Change* change, Visit visit)
{
    const FileState& state = *change->state;
    const std::uint64_t items = state.extended.intro_items + state.extended.fade_items;
    if (items <= extended_kept_items_max) {
        for (std::size_t i = 0; i < items; ++i)
            if (!visit(state.extended.kept[i]))
                return false;
        return true;
    }
    ChunkWalk walk;
    if (!start_walk(state.spc, {change->now.end_buffer, sizeof change->now.end_buffer, 0, 0},
                    extended_tag_limit(state), &walk))
        return !walk.read.failed;
    TimeItem item {};
    while (next_time_item(state.spc, &walk, &item))
        if (!visit(item))
            return false;
    return !walk.read.failed;
}

// Writes every extended time item, noting in `*written` how many it tried.
// Returns false when a read or a write fails.
bool write_time_items(Change* change, std::size_t* written)
{
    return each_time_item(change, [&](const TimeItem& item) { return write_time_item(change, item, written); });
}

// Every write of the change, each undone when a later one fails.
Written write_fields(Change* change)
{
    const FileState& state = *change->state;
    unsigned char id666[header_size];
    const std::size_t id666_size = id666_bytes(*change, id666);
    if (!write_at(state.spc, id666_start(state), id666, id666_size))
        return undone(*change, {id666_size, 0, 0});
    std::size_t items = 0;
    if (state.extended.present && !write_time_items(change, &items))
        return undone(*change, {id666_size, items, 0});
    // No region is written shorter than it was: the file never needs a cut,
    // between which and the write a kill would leave bytes after the footer.
    const ApeChange& ape = change->ape;
    std::size_t made_at = 0;
    for (std::size_t i = 0; i < ape.plan.count; ++i) {
        if (!write_at(state.spc, ape.plan.regions[i].start, &ape.made[made_at], ape.made_sizes[i]))
            return undone(*change, {id666_size, items, i + 1});
        made_at += ape.made_sizes[i];
    }
    return Written::written;
}

// The writes' outcome in a number from 0 to 255, as run_to_its_end() hands
// it back: 0 written; errno for a failure that left the file as it was,
// 128 and errno for one that did not (errno is far below 128 for a write).
constexpr int outcome_partly = 128;
constexpr int outcome_error_mask = 127;

int write_fields_of(void* change)
{
    const Written written = write_fields(static_cast<Change*>(change));
    if (written == Written::written)
        return 0;
    const int error = errno > 0 && errno <= outcome_error_mask ? errno : EIO;
    return (written == Written::partly ? outcome_partly : 0) | error;
}

Written outcome_of(int outcome)
{
    if (outcome == 0)
        return Written::written;
    if (outcome < 0) {
        errno = EINTR;  // the process that wrote was ended
        return Written::partly;
    }
    errno = outcome & outcome_error_mask;
    return (outcome & outcome_partly) != 0 ? Written::partly : Written::failed;
}

// A write is cut short by a kill only between two pages of the file; this is
// the smallest page of the systems the tool runs on.
constexpr std::uint64_t page_size = 4096;  // 0x1000

// Whether a kill could cut the tail's write short, so that the tag it moves
// or grows would be found at the file's end in part.
bool tail_may_be_cut(const ApeChange& ape)
{
    if (!ape.plan.has_tail || ape.plan.count == 0)
        return false;
    const std::uint64_t start = ape.plan.regions[ape.plan.count - 1].start;
    const std::size_t size = ape.made_sizes[ape.plan.count - 1];
    return size > 0 && start / page_size != (start + size - 1) / page_size;
}

// The file checked, the APE tag's bytes made and the size limit checked
// against the last byte any write reaches: `written` when the writes may
// be made. `*chunk_added` is the size of the extended tag a write adds.
// The APE tag's change, with the extended tag added of `chunk_size` bytes
// (0 for none), and the size limit checked.
Written prepare_writes(Change* change, const unsigned char* chunk, std::size_t chunk_size)
{
    const FileState& state = *change->state;
    switch (make_ape_change(state, {change->song_length * milliseconds_per_second, change->fade_length, chunk, chunk_size},
                            &change->ape)) {
    case ApeMade::made: break;
    case ApeMade::changed: return Written::changed;
    case ApeMade::too_large: return Written::too_large;
    case ApeMade::failed: return Written::failed;
    }
    // A size limit short of the last byte would cut a write in two.
    const ApeChange& ape = change->ape;
    std::uint64_t end = time_fields_offset + time_fields_size(state.layout);
    if (state.extended.items_end > end)
        end = state.extended.items_end;
    if (ape.plan.count > 0 && ape.plan.regions[ape.plan.count - 1].start + ape.made_sizes[ape.plan.count - 1] > end)
        end = ape.plan.regions[ape.plan.count - 1].start + ape.made_sizes[ape.plan.count - 1];
    if (!file_size_limit_reaches(end))
        return Written::failed;
    return Written::written;
}

bool holds_change(Change* change, std::size_t chunk_added);

Written prepare_change(Change* change, std::size_t* chunk_added)
{
    const FileState& state = *change->state;
    change->held = false;
    *chunk_added = 0;
    const Check check = check_file(change);
    if (check != Check::same)
        return check == Check::changed ? Written::changed : Written::failed;
    // Where asked, a file whose tags all hold the times already gets nothing,
    // not even the extended tag.
    if (change->where_held == WhereHeld::write_nothing) {
        const Written bare = prepare_writes(change, nullptr, 0);
        if (bare != Written::written)
            return bare;
        if (holds_change(change, 0)) {
            change->held = true;
            return Written::written;
        }
        free_ape_change(&change->ape);
    }
    // A file without an extended tag gets one where it can take it: where
    // the sound memory ends the file, or only an APE tag follows it.
    unsigned char chunk[added_extended_tag_max];
    const bool room = state.size == extended_tag_offset || (state.ape.present && state.ape.start == extended_tag_offset);
    const std::size_t chunk_size =
        !state.extended.present && room ? make_extended_tag(change->song_length, change->fade_length, chunk) : 0;
    *chunk_added = chunk_size;
    return prepare_writes(change, chunk, chunk_size);
}

// Under the lock: the change prepared, and the writes.
Written write_checked(Change* change)
{
    std::size_t chunk_added = 0;
    const Written prepared = prepare_change(change, &chunk_added);
    if (prepared != Written::written || change->held)
        return prepared;
    if (!tail_may_be_cut(change->ape))
        return write_fields(change);
    int outcome = 0;
    if (!run_to_its_end(write_fields_of, change, &outcome))
        return Written::failed;
    return outcome_of(outcome);
}

// Whether the file already holds every byte the prepared change would write.
bool holds_change(Change* change, std::size_t chunk_added)
{
    const FileState& state = *change->state;
    if (chunk_added > 0)
        return false;
    unsigned char fields[time_fields_max_size];
    const std::size_t size = time_field_bytes(state.layout, change->song_length, change->fade_length, fields);
    if (tag_may_be_marked(state.header) || std::memcmp(&state.header.bytes[time_fields_offset], fields, size) != 0)
        return false;
    const auto item_holds = [&](const TimeItem& item) {
        return item.ticks == time_item_ticks(item.id, change->song_length, change->fade_length);
    };
    if (state.extended.present && !each_time_item(change, item_holds))
        return false;
    const ApeChange& ape = change->ape;
    std::size_t at = 0;
    for (std::size_t i = 0; i < ape.plan.count; ++i) {
        if (ape.made_sizes[i] != ape.old_sizes[i] || std::memcmp(&ape.made[at], &ape.old[at], ape.old_sizes[i]) != 0)
            return false;
        at += ape.old_sizes[i];
    }
    return true;
}

} // namespace

// The song length, then the fade length, as every tag and every caller has them.
Written plan_change(const FileState& state, std::uint32_t song_length,  // NOLINT(bugprone-easily-swappable-parameters)
                    std::uint32_t fade_length, WhereHeld where_held, Planned* planned)
{
    Change change;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled before it is read
    change.state = &state;
    change.song_length = song_length;
    change.fade_length = fade_length;
    change.where_held = where_held;
    std::size_t chunk_added = 0;
    const Written prepared = prepare_change(&change, &chunk_added);
    *planned = {prepared == Written::written && (change.held || holds_change(&change, chunk_added)), chunk_added > 0};
    const int error = errno;
    free_ape_change(&change.ape);
    errno = error;
    return prepared;
}

// The song length, then the fade length, as every tag and every caller has them.
Written write_change(const FileState& state, std::uint32_t song_length,  // NOLINT(bugprone-easily-swappable-parameters)
                     std::uint32_t fade_length, WhereHeld where_held)
{
    // Its buffers are filled before they are read: left as they are.
    Change change;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    change.state = &state;
    change.song_length = song_length;
    change.fade_length = fade_length;
    change.where_held = where_held;
    // The lock is taken only now, never while the answers are awaited.
    if (!lock_file(state.spc))
        return Written::failed;
    hold_stops();
    const Written written = write_checked(&change);
    const int error = errno;
    free_ape_change(&change.ape);
    unlock_file(state.spc);
    release_stops();
    errno = error;
    return written;
}
