#ifndef RUVEL_LOOP_FINDER_H
#define RUVEL_LOOP_FINDER_H

#include <cstddef>
#include <cstdint>

// Where a song's music starts over, from the notes its program plays: each
// key-on of a voice, named by the voice, the sample it plays (its source
// number) and its pitch, at its clock (1,024,000 a second).

struct KeyOn {
    std::uint32_t clock;
    std::uint8_t voice;
    std::uint8_t source;
    std::uint16_t pitch;
};

enum class LoopKind {
    loop,       // the music repeats: `start` and `period`
    ends,       // no repeat, and the key-ons stop: the last at `end`
    no_loop,    // key-ons to the end of the run, and no repeat in them
    no_notes,   // no key-on at all
};

struct Loop {
    LoopKind kind;
    std::uint64_t start;    // clocks
    std::uint64_t period;
    std::uint64_t end;
    std::uint64_t drift;    // clocks: how far a pass's key-ons stray from one period after the pass before
    bool from_voices;       // found only in each voice's own key-ons
};

// Memory for the search, each array as long as the key-ons.
struct LoopScratch {
    KeyOn* voice_key_ons;
    std::uint32_t* lags;
    std::uint32_t* name_matches;
};

// Finds the loop in `count` key-ons, in time order, of a run that went on
// to `run_end`. The shift under which the sequence's end matches itself
// (the same names; the time between one key-on and the next, or before the
// first, the same within 20 ms) over at least two periods, with the
// key-ons going on to the run's end, that starts earliest; of those, the
// smallest. The loop lasts the median of the times between matched
// key-ons over the last period, and starts where matching backwards from
// the end first fails, or earlier, while no more than 3 of each 32 key-ons
// lack their partner one period on (of their voice and sample, within
// 35 ms, the pitch within 2%): a first pass that differs by a few notes or
// small pitch changes is the loop's own. The intro and two passes lie inside the run. Without such a loop,
// each voice's own key-ons (within 35 ms), and the longest voice loop that
// the other voices' loops divide, each spanning two of its periods.
Loop find_loop(const KeyOn* key_ons, std::size_t count, std::uint64_t run_end, const LoopScratch& scratch);

#endif
