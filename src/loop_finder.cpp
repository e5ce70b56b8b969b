#include "loop_finder.h"

#include <algorithm>

namespace {

constexpr std::uint64_t clocks_per_millisecond = 1024;
constexpr std::uint64_t song_tolerance = 20 * clocks_per_millisecond;
constexpr std::uint64_t voice_tolerance = 35 * clocks_per_millisecond;
constexpr unsigned voice_count = 8;
// The pairing of key-ons one period apart: how many of the last 32 may go
// without a partner before the loop's start is passed.
constexpr std::size_t pairing_window = 32;
constexpr std::size_t pairing_misses = 3;
constexpr std::uint32_t pitch_tolerance = 50;  // 1/50: 2%
// Comparisons the search may make, a key-on: a bound on the time that only
// a sequence with no loop in it reaches.
constexpr std::size_t comparisons_per_key_on = 256;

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
    std::uint32_t* name_matches;  // see count_name_matches
    std::size_t* comparisons_left;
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
// same time since the key-on before, or for the first since the start.
bool matches(const Sequence& s, std::size_t i, Shift shift)
{
    const std::size_t j = i - shift.events;
    if (!same_name(s.key_ons[i], s.key_ons[j]))
        return false;
    return difference(gap_before(s.key_ons, i), gap_before(s.key_ons, j)) <= s.tolerance;
}

// How many key-ons, counted back from the last, match the key-on `shift`
// before them; no more than the names alone match.
std::size_t matched_from_end(const Sequence& s, Shift shift)
{
    const std::size_t most = s.name_matches[shift.events];
    std::size_t matched = 0;
    while (matched < most && matches(s, s.count - 1 - matched, shift))
        ++matched;
    *s.comparisons_left -= std::min(*s.comparisons_left, matched + 1);
    return matched;
}

// For each shift, how many key-ons, counted back from the last, have the
// name of the key-on `shift` before them: the Z-function of the names read
// from the end, in one pass.
void count_name_matches(const KeyOn* key_ons, std::size_t count, std::uint32_t* z)
{
    const auto back = [key_ons, count](std::size_t k) -> const KeyOn& { return key_ons[count - 1 - k]; };
    z[0] = static_cast<std::uint32_t>(count);
    std::size_t left = 0;
    std::size_t right = 0;
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t length = k < right ? std::min<std::size_t>(right - k, z[k - left]) : 0;
        while (k + length < count && same_name(back(length), back(k + length)))
            ++length;
        z[k] = static_cast<std::uint32_t>(length);
        if (k + length > right) {
            left = k;
            right = k + length;
        }
    }
}

// The value that would stand in the middle of the `size` values if they
// were sorted; reorders them.
std::uint32_t middle_value(std::uint32_t* values, std::size_t size)
{
    std::nth_element(values, values + size / 2, values + size);
    return values[size / 2];
}

// The loop of one sequence of key-ons, or none (a period of 0).
struct Found {
    std::uint64_t start;
    std::uint64_t period;
    std::uint64_t drift;
};

// The median of the times between matched key-ons over the last period,
// and how far the farthest strays from it.
Found median_lag(const Sequence& s, Shift shift, std::uint32_t* lags)
{
    for (std::size_t k = 0; k < shift.events; ++k) {
        const std::size_t i = s.count - shift.events + k;
        lags[k] = s.key_ons[i].clock - s.key_ons[i - shift.events].clock;
    }
    const std::uint64_t median = middle_value(lags, shift.events);
    std::uint64_t drift = 0;
    for (std::size_t k = 0; k < shift.events; ++k)
        drift = std::max(drift, difference(lags[k], median));
    return {0, median, drift};
}

// Key-ons paired one period apart: each of a first pass looks one period
// on, or (`back`) each of the next pass one period before.
struct Pairing {
    std::uint64_t period;
    bool back;
};

// The key-on that partners key-on `i`: of its voice and its sample, within
// 35 ms of the time (or a quarter of the period), its pitch within 2%. Null
// for none.
const KeyOn* partner(const Sequence& s, std::size_t i, const Pairing& pairing)
{
    const KeyOn& key_on = s.key_ons[i];
    if (pairing.back && key_on.clock < pairing.period)
        return nullptr;
    const std::uint64_t at = pairing.back ? key_on.clock - pairing.period : key_on.clock + pairing.period;
    // Within a quarter of a short period: no note partners the next one.
    const std::uint64_t tolerance = std::min<std::uint64_t>(voice_tolerance, pairing.period / 4);
    const std::uint64_t earliest = at - std::min<std::uint64_t>(at, tolerance);
    const KeyOn* first = std::lower_bound(s.key_ons, s.key_ons + s.count, earliest,
                                          [](const KeyOn& k, std::uint64_t clock) { return k.clock < clock; });
    for (const KeyOn* k = first; k < s.key_ons + s.count && k->clock <= at + tolerance; ++k)
        if (k != &key_on && k->voice == key_on.voice && k->source == key_on.source &&
            difference(k->pitch, key_on.pitch) * pitch_tolerance <= key_on.pitch)
            return k;
    return nullptr;
}

// One key-on looked at on the walk back: whether it had no partner, and the
// start as it stood before it.
struct PairingStep {
    bool missed;
    std::uint64_t start_before;
};

// The start before the first of the misses among the last steps of the walk.
std::uint64_t start_before_misses(const PairingStep* window, std::size_t seen)
{
    for (std::size_t k = seen > pairing_window ? seen - pairing_window : 0; k < seen; ++k)
        if (window[k % pairing_window].missed)
            return window[k % pairing_window].start_before;
    return window[(seen - 1) % pairing_window].start_before;
}

// Walking back from the end, the earliest key-on of a first pass whose
// key-ons and the next pass's pair off, until more than 3 of the last 32
// went without a partner; then the start as it stood before the first of
// those misses, so that the intro's notes stay out. Pairing both ways, notes
// that only one pass has count either way.
std::uint64_t paired_start(const Sequence& s, const Pairing& pairing, std::uint64_t start)
{
    PairingStep window[pairing_window] = {};
    std::size_t seen = 0;
    std::size_t misses = 0;
    for (std::size_t i = s.count; i-- > 0;) {
        const std::uint64_t clock = s.key_ons[i].clock;
        if (!pairing.back && clock + pairing.period + voice_tolerance > s.run_end)
            continue;  // its partner would lie past the run
        if (pairing.back && clock < pairing.period + voice_tolerance)
            break;  // its partner would lie before the start
        const KeyOn* other = partner(s, i, pairing);
        PairingStep& step = window[seen % pairing_window];
        misses = misses - (seen >= pairing_window && step.missed ? 1 : 0) + (other == nullptr ? 1 : 0);
        step = {other == nullptr, start};
        ++seen;
        if (misses > pairing_misses)
            return start_before_misses(window, seen);
        if (other != nullptr)
            start = std::min<std::uint64_t>(start, pairing.back ? other->clock : clock);
    }
    return start;
}

Found sequence_loop(const Sequence& s, std::uint32_t* lags)
{
    Found best {0, 0, 0};
    if (s.count < 2)
        return best;
    count_name_matches(s.key_ons, s.count, s.name_matches);
    std::size_t best_start = s.count;
    for (std::size_t events = 1; 2 * events <= s.count && *s.comparisons_left > 0; ++events) {
        const Shift shift {events};
        if (best_start == 0)
            break;  // none can start earlier
        // Less than two periods, or no earlier start than the best, by the
        // names alone.
        const std::size_t names = s.name_matches[events];
        if (names < events || s.count - names - events > best_start)
            continue;
        // Only a loop that starts earlier than the best can take its place:
        // the key-on where it would have to match first is tried first.
        if (best_start < s.count && best_start + events - 1 < s.count && !matches(s, best_start + events - 1, shift))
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
        const Found found = median_lag(s, shift, lags);
        // The intro and two passes inside the run: a second pass seen whole.
        if (s.key_ons[start].clock + 2 * found.period > s.run_end)
            continue;
        best_start = start;
        best = {s.key_ons[start].clock, found.period, found.drift};
    }
    if (best.period != 0)
        best.start = std::max(paired_start(s, {best.period, false}, best.start), paired_start(s, {best.period, true}, best.start));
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
    Found loop {0, 0, 0};
    Found loops[voice_count] = {};
    for (unsigned voice = 0; voice < voice_count; ++voice) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < song.count; ++i)
            if (song.key_ons[i].voice == voice)
                scratch.voice_key_ons[n++] = song.key_ons[i];
        if (n == 0)
            continue;
        const Sequence own {scratch.voice_key_ons, n, song.run_end, voice_tolerance, scratch.name_matches,
                            song.comparisons_left};
        loops[voice] = sequence_loop(own, scratch.lags);
        if (loops[voice].period == 0) {
            // A voice that plays on without a loop leaves the song without one.
            if (song.run_end - scratch.voice_key_ons[n - 1].clock <= longest_gap(scratch.voice_key_ons, n))
                return {0, 0, 0};
            continue;
        }
        loop.period = std::max(loop.period, loops[voice].period);
        loop.start = std::max(loop.start, loops[voice].start);
        loop.drift = std::max(loop.drift, loops[voice].drift);
    }
    for (const Found& voice : loops) {
        if (voice.period == 0)
            continue;
        const std::uint64_t times = (loop.period + voice.period / 2) / voice.period;
        if (difference(loop.period, times * voice.period) > voice_tolerance * times)
            return {0, 0, 0};
        // Each voice's loop spans two of the song's periods in the run.
        if (voice.start + 2 * loop.period > song.run_end)
            return {0, 0, 0};
    }
    return loop;
}

} // namespace

Loop find_loop(const KeyOn* key_ons, std::size_t count, std::uint64_t run_end, const LoopScratch& scratch)
{
    if (count == 0)
        return {LoopKind::no_notes, 0, 0, 0, 0, false};
    std::size_t comparisons_left = comparisons_per_key_on * count;
    const Sequence song {key_ons, count, run_end, song_tolerance, scratch.name_matches, &comparisons_left};
    Found found = sequence_loop(song, scratch.lags);
    const bool from_voices = found.period == 0;
    if (from_voices)
        found = voice_loops(song, scratch);
    if (found.period != 0)
        return {LoopKind::loop, found.start, found.period, 0, found.drift, from_voices};

    // No loop: the music ends where its key-ons stop, when the silence after
    // the last is longer than any between them.
    const std::uint64_t last = key_ons[count - 1].clock;
    if (run_end - last > longest_gap(key_ons, count))
        return {LoopKind::ends, 0, 0, last, 0, false};
    return {LoopKind::no_loop, 0, 0, last, 0, false};
}
