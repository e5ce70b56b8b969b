#include "file_change.h"

#include <cerrno>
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

// Where an APE tag may begin: after the sound memory and any extended tag.
std::uint64_t ape_tag_after(const ExtendedTag& extended)
{
    return extended.present && extended.chunk_end > extended_tag_offset ? extended.chunk_end : extended_tag_offset;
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
// questions, for the comparison; and the APE tag's new bytes.
FileState now;
ApeChange ape_change;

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
                      (!state.ape.present || (now.ape.start == state.ape.start && now.ape.size == state.ape.size &&
                                              std::memcmp(now.ape.bytes, state.ape.bytes, state.ape.size) == 0));
    return same ? Check::same : Check::changed;
}

// How far the writes went: the ID666 fields' size, the extended time items
// written, and whether the APE tag was.
struct Done {
    std::size_t id666_size;
    std::size_t items;
    bool ape;
};

// Puts back what the writes so far changed. Returns false when that fails
// too.
bool undo(const FileState& state, Done done)
{
    bool undone = true;
    std::size_t items = done.items;
    if (done.ape) {
        const std::size_t first = ape_change.first_change;
        undone = write_at(state.spc, state.ape.start + first, &state.ape.bytes[first], state.ape.size - first) &&
                 (ape_change.size <= state.ape.size || cut_file(state.spc, state.size));
    }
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

// Writes every extended time item, noting in `*written` how many it tried,
// their old values kept for an undo. Returns false when a read or a write
// fails.
bool write_time_items(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length,
                      std::size_t* written)
{
    ChunkWalk walk;
    if (!start_walk(state.spc, state.size, &walk))
        return !walk.failed;
    TimeItem item {};
    while (next_time_item(state.spc, &walk, &item)) {
        unsigned char bytes[item_integer_size];
        store_little_endian(time_item_ticks(item.id, song_length, fade_length), bytes, item_integer_size);
        if (*written < old_items_max)
            old_items[*written] = {item.offset, item.ticks};
        ++*written;
        if (!write_at(state.spc, item.offset, bytes, item_integer_size))
            return false;
    }
    return !walk.failed;
}

// After a failed write: the file as it was, or as far as putting it back went.
Written undone(const FileState& state, Done done)
{
    const int error = errno;
    const bool whole = undo(state, done);
    errno = error;
    return whole ? Written::failed : Written::partly;
}

Written write_fields(const FileState& state, std::uint32_t song_length, std::uint32_t fade_length)
{
    const std::size_t id666_size = time_fields_size(state.layout);
    if (!write_time_fields(state.spc, state.layout, song_length, fade_length))
        return undone(state, {id666_size, 0, false});
    std::size_t items = 0;
    if (state.extended.present && !write_time_items(state, song_length, fade_length, &items))
        return undone(state, {id666_size, items, false});
    if (state.ape.present && ape_change.change_end > ape_change.first_change) {
        const std::size_t first = ape_change.first_change;
        const std::size_t size = ape_change.change_end - first;
        if (!write_at(state.spc, state.ape.start + first, &ape_change.bytes[first], size))
            return undone(state, {id666_size, items, true});
    }
    return Written::written;
}

} // namespace

HeaderRead read_file_state(std::FILE* spc, FileState* state)
{
    state->spc = spc;
    if (!file_size(spc, &state->size))
        return HeaderRead::failed;
    const HeaderRead read = read_header(spc, &state->header);
    if (read != HeaderRead::spc_file)
        return read;
    state->layout = tag_layout(state->header);
    if (!read_extended_tag(spc, state->size, &state->extended))
        return HeaderRead::failed;
    if (!read_ape_tag(spc, state->size, ape_tag_after(state->extended), &state->ape))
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
    // The last byte any write reaches: a size limit short of it would cut a
    // write in two.
    std::uint64_t end = time_fields_offset + time_fields_size(state.layout);
    if (state.extended.items_end > end)
        end = state.extended.items_end;
    if (state.ape.present) {
        make_ape_change(state.ape, song_length * milliseconds_per_second, fade_length, &ape_change);
        if (state.ape.start + ape_change.size > end)
            end = state.ape.start + ape_change.size;
    }
    if (!file_size_limit_reaches(end))
        return Written::failed;
    // The lock is taken only now, never while the answers are awaited.
    if (!lock_file(state.spc))
        return Written::failed;
    hold_stops();
    const Check check = check_file(state);
    const Written written = check == Check::same      ? write_fields(state, song_length, fade_length)
                            : check == Check::changed ? Written::changed
                                                      : Written::failed;
    unlock_file(state.spc);
    release_stops();
    return written;
}
