#include "loop_finder.h"

#include <algorithm>

namespace {

constexpr std::uint64_t clocks_per_millisecond = 1024;
constexpr std::uint64_t song_tolerance = 20 * clocks_per_millisecond;
constexpr std::uint64_t voice_tolerance = 35 * clocks_per_millisecond;
constexpr unsigned voice_count = 8;

bool same_name(const KeyOn& a, const KeyOn& b)
{
    return a.voice == b.voice && a.source == b.source && a.pitch == b.pitch;
}

std::uint64_t difference(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

// A sequence of key-ons of a run that went on to `run_end`, and how far
// apart in time two key-ons may be and still match.
struct Sequence {
    const KeyOn* key_ons;
    std::size_t count;
    std::uint64_t run_end;
    std::uint64_t tolerance;
};

// A shift back along the sequence, in key-ons.
struct Shift {
    std::size_t events;
};

// The time since the key-on before key-on `i`.
std::uint64_t gap_before(const KeyOn* key_ons, std::size_t i)
{
    return i == 0 ? key_ons[0].clock : key_ons[i].clock - key_ons[i - 1].clock;
}

// Key-on `i` is one period on from key-on `i - shift`: the same name, the
// same time since the key-on before. The first key-on has no time before
// it that could be compared.
bool matches(const Sequence& s, std::size_t i, Shift shift)
{
    const std::size_t j = i - shift.events;
    if (!same_name(s.key_ons[i], s.key_ons[j]))
        return false;
    return j == 0 || difference(gap_before(s.key_ons, i), gap_before(s.key_ons, j)) <= s.tolerance;
}

// How many key-ons, counted back from the last, match the key-on `shift`
// before them.
std::size_t matched_from_end(const Sequence& s, Shift shift)
{
    std::size_t matched = 0;
    while (matched + shift.events < s.count && matches(s, s.count - 1 - matched, shift))
        ++matched;
    return matched;
}

// The value that would stand in the middle of the `size` values if they
// were sorted; reorders them.
std::uint32_t middle_value(std::uint32_t* values, std::size_t size)
{
    std::nth_element(values, values + size / 2, values + size);
    return values[size / 2];
}

// The median of the times between matched key-ons over the last period.
std::uint64_t median_lag(const Sequence& s, Shift shift, std::uint32_t* lags)
{
    for (std::size_t k = 0; k < shift.events; ++k) {
        const std::size_t i = s.count - shift.events + k;
        lags[k] = s.key_ons[i].clock - s.key_ons[i - shift.events].clock;
    }
    return middle_value(lags, shift.events);
}

// The loop of one sequence of key-ons, or none (a period of 0).
struct Found {
    std::uint64_t start;
    std::uint64_t period;
};

Found sequence_loop(const Sequence& s, std::uint32_t* lags)
{
    Found best {0, 0};
    std::size_t best_start = s.count;
    std::size_t best_shift = 0;
    for (std::size_t events = 1; 2 * events <= s.count; ++events) {
        const Shift shift {events};
        if (best_start == 0)
            break;  // none can start earlier
        // A shift that is a multiple of a loop found repeats that loop.
        if (best_shift != 0 && events % best_shift == 0)
            continue;
        // Only a loop that starts earlier than the best can take its place:
        // the key-on where it would have to match first is tried first.
        if (best_shift != 0 && best_start + events - 1 < s.count && !matches(s, best_start + events - 1, shift))
            continue;
        const std::size_t matched = matched_from_end(s, shift);
        if (matched < events)
            continue;  // less than two periods
        // Where matching backwards failed on the time before a key-on of
        // the same name, that key-on is the loop's first: only what came
        // before it differs.
        std::size_t start = s.count - matched - events;
        if (start > 0 && same_name(s.key_ons[start - 1 + events], s.key_ons[start - 1]))
            --start;
        if (start >= best_start)
            continue;
        // The next key-on, one period on from key-on count - shift, would
        // have come before the run's end: the music goes on to the end.
        const std::uint64_t due = gap_before(s.key_ons, s.count - events) + s.tolerance;
        if (s.run_end - s.key_ons[s.count - 1].clock > due)
            continue;
        best_start = start;
        best_shift = events;
        best = {s.key_ons[start].clock, median_lag(s, shift, lags)};
    }
    return best;
}

// The longest time between two key-ons, or before the first.
std::uint64_t longest_gap(const KeyOn* key_ons, std::size_t count)
{
    std::uint64_t longest = 0;
    for (std::size_t i = 0; i < count; ++i)
        longest = std::max(longest, gap_before(key_ons, i));
    return longest;
}

// Each voice's own loop; the song's is the longest of them, when the
// others each divide it. Voices whose key-ons stop before the end are left
// out: they do not play on.
Found voice_loops(const Sequence& song, const LoopScratch& scratch)
{
    Found loop {0, 0};
    Found loops[voice_count] = {};
    for (unsigned voice = 0; voice < voice_count; ++voice) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < song.count; ++i)
            if (song.key_ons[i].voice == voice)
                scratch.voice_key_ons[n++] = song.key_ons[i];
        if (n == 0)
            continue;
        const Sequence own {scratch.voice_key_ons, n, song.run_end, voice_tolerance};
        loops[voice] = sequence_loop(own, scratch.lags);
        if (loops[voice].period == 0) {
            // A voice that plays on without a loop leaves the song without one.
            if (song.run_end - scratch.voice_key_ons[n - 1].clock <= longest_gap(scratch.voice_key_ons, n))
                return {0, 0};
            continue;
        }
        loop.period = std::max(loop.period, loops[voice].period);
        loop.start = std::max(loop.start, loops[voice].start);
    }
    for (const Found& voice : loops) {
        if (voice.period == 0)
            continue;
        const std::uint64_t times = (loop.period + voice.period / 2) / voice.period;
        if (difference(loop.period, times * voice.period) > voice_tolerance * times)
            return {0, 0};
    }
    return loop;
}

} // namespace

Loop find_loop(const KeyOn* key_ons, std::size_t count, std::uint64_t run_end, const LoopScratch& scratch)
{
    if (count == 0)
        return {LoopKind::no_notes, 0, 0, 0};
    const Sequence song {key_ons, count, run_end, song_tolerance};
    Found found = sequence_loop(song, scratch.lags);
    if (found.period == 0)
        found = voice_loops(song, scratch);
    if (found.period != 0)
        return {LoopKind::loop, found.start, found.period, 0};

    // No loop: the music ends where its key-ons stop, when the silence after
    // the last is longer than any between them.
    const std::uint64_t last = key_ons[count - 1].clock;
    if (run_end - last > longest_gap(key_ons, count))
        return {LoopKind::ends, 0, 0, last};
    return {LoopKind::no_loop, 0, 0, last};
}
