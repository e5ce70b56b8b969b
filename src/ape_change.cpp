#include "ape_change.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

unsigned char* take_memory(ApeChange* change, std::size_t size, int which)
{
    return size <= ape_small_size ? change->small[which] : static_cast<unsigned char*>(std::malloc(size));
}

// Reads the old bytes of every region planned. `changed` when the file ends
// before them.
ApeMade read_regions(const FileState& state, ApeChange* change)
{
    std::size_t old_total = 0;
    for (std::size_t i = 0; i < change->plan.count; ++i) {
        // Within the tag and a final ID3v1 tag: far below the size's range.
        change->old_sizes[i] = static_cast<std::size_t>(change->plan.regions[i].end - change->plan.regions[i].start);
        old_total += change->old_sizes[i];
    }
    change->old = take_memory(change, old_total, 0);
    if (change->old == nullptr)
        return ApeMade::failed;
    std::size_t old_at = 0;
    for (std::size_t i = 0; i < change->plan.count; ++i) {
        // The header alone is the one the read kept, which the check under
        // the lock found the same.
        const ApeRegion& region = change->plan.regions[i];
        if (state.ape.has_header && region.start == state.ape.start && region.end == state.ape.items) {
            std::memcpy(&change->old[old_at], state.ape.header, ape_footer_size);
            old_at += ape_footer_size;
            continue;
        }
        std::size_t got = 0;
        if (!read_at(state.spc, region.start, &change->old[old_at], change->old_sizes[i], &got))
            return ApeMade::failed;
        if (got != change->old_sizes[i])
            return ApeMade::changed;
        old_at += change->old_sizes[i];
    }
    return ApeMade::made;
}

// The tail's new size where the tag has one, and the counts the header and
// the footer get: measured before anything is made. The tail's old bytes
// begin `before_last` bytes into the old ones.
ApeMade measure_tail(const FileState& state, const ApeAnswers& answers, const ApeChange& change,
                     std::size_t before_last, std::size_t* tail_size, ApeTotals* totals)
{
    const std::size_t last = change.plan.count - 1;
    if (!make_ape_region(state.ape, change.plan.regions[last], &change.old[before_last], *totals,
                         answers.song_milliseconds, answers.fade_milliseconds, {nullptr, 0}, tail_size) ||
        *tail_size < change.old_sizes[last])
        return ApeMade::changed;
    const std::uint64_t tag_size = std::uint64_t{state.ape.tag_size} + *tail_size - change.old_sizes[last];
    if (tag_size + (state.ape.has_header ? ape_footer_size : 0) > ape_tag_max)
        return ApeMade::too_large;
    *totals = {static_cast<std::uint32_t>(tag_size),
               state.ape.item_count + (state.ape.has_song ? 0U : 1U) + (state.ape.has_fade ? 0U : 1U)};
    return ApeMade::made;
}

// Every region made once, in the file's order, into `change->made`; the
// chunk goes in front of the last, which is the tail where the tag moves.
ApeMade make_regions(const FileState& state, const ApeAnswers& answers, const ApeTotals& totals,
                     std::size_t tail_size, ApeChange* change)
{
    const std::size_t last = change->plan.count - 1;
    const bool tail = change->plan.has_tail && state.ape.present;
    std::size_t old_at = 0;
    std::size_t made_at = 0;
    for (std::size_t i = 0; i < change->plan.count; ++i) {
        const bool is_last = i == last;
        const std::size_t chunk_here = is_last ? answers.chunk_size : 0;
        if (chunk_here > 0)
            std::memcpy(&change->made[made_at], answers.chunk, chunk_here);
        // Every region but the tail keeps its size.
        const std::size_t size = is_last && tail ? tail_size : change->old_sizes[i];
        std::size_t made = 0;
        if (state.ape.present &&
            (!make_ape_region(state.ape, change->plan.regions[i], &change->old[old_at], totals,
                              answers.song_milliseconds, answers.fade_milliseconds,
                              {&change->made[made_at + chunk_here], size}, &made) ||
             made != size))
            return ApeMade::changed;
        change->made_sizes[i] = chunk_here + made;
        old_at += change->old_sizes[i];
        made_at += change->made_sizes[i];
    }
    return ApeMade::made;
}

} // namespace

ApeMade make_ape_change(const FileState& state, const ApeAnswers& answers, ApeChange* change)
{
    const bool chunk = answers.chunk_size > 0;
    plan_ape_change(state.ape, answers.song_milliseconds, answers.fade_milliseconds, chunk, &change->plan);
    if (chunk && !state.ape.present)
        change->plan = {1, {{state.size, state.size}}, true};
    change->end = state.size;
    if (change->plan.count == 0)
        return ApeMade::made;
    const ApeMade read = read_regions(state, change);
    if (read != ApeMade::made)
        return read;

    // The regions before the last keep their sizes. The tail, where the tag
    // has one, is measured first: its size gives the tag's, which the header
    // and the footer hold.
    const std::size_t last = change->plan.count - 1;
    std::size_t before_last = 0;
    for (std::size_t i = 0; i < last; ++i)
        before_last += change->old_sizes[i];
    ApeTotals totals{state.ape.tag_size, state.ape.item_count};
    std::size_t tail_size = 0;
    if (change->plan.has_tail && state.ape.present) {
        const ApeMade measured = measure_tail(state, answers, *change, before_last, &tail_size, &totals);
        if (measured != ApeMade::made)
            return measured;
    }
    change->made = take_memory(change, before_last + answers.chunk_size + tail_size, 1);
    if (change->made == nullptr)
        return ApeMade::failed;
    const ApeMade made = make_regions(state, answers, totals, tail_size, change);
    if (made != ApeMade::made)
        return made;
    change->end = state.size - change->old_sizes[last] + change->made_sizes[last];
    return ApeMade::made;
}

void free_ape_change(ApeChange* change)
{
    if (change->old != change->small[0])
        std::free(change->old);
    if (change->made != change->small[1])
        std::free(change->made);
    change->old = change->made = nullptr;
    change->plan.count = 0;
}
