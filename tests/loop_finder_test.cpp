// The loop finder on key-on streams made here: a song's intro and a loop
// played until the run's end at 600 s, with the faults of real programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "loop_finder.h"

namespace {

constexpr std::uint64_t ms = 1024;  // clocks
constexpr std::uint64_t run_end = 600000 * ms;

struct Note {
    std::uint64_t at;  // ms into its phrase
    std::uint8_t voice;
    std::uint16_t pitch;
};

struct Stream {
    std::vector<KeyOn> key_ons;
    void add(std::uint64_t clock, std::uint8_t voice, std::uint16_t pitch)
    {
        key_ons.push_back({static_cast<std::uint32_t>(clock), voice, 1, pitch});
    }
    // The phrase once from `start` ms; returns where it ends.
    std::uint64_t play(const std::vector<Note>& phrase, std::uint64_t start, std::uint64_t length)
    {
        for (const Note& n : phrase)
            if ((start + n.at) * ms < run_end)  // the run stops the program mid-phrase
                add((start + n.at) * ms, n.voice, n.pitch);
        return start + length;
    }
    Loop find()
    {
        std::vector<KeyOn> voice_key_ons(key_ons.size());
        std::vector<std::uint32_t> lags(key_ons.size());
        std::vector<std::uint32_t> name_matches(key_ons.size());
        return find_loop(key_ons.data(), key_ons.size(), run_end, {voice_key_ons.data(), lags.data(), name_matches.data()});
    }
};

// A phrase of `count` notes over `length` ms, unevenly spaced, on voices
// 0-3, each pitch its own.
std::vector<Note> phrase(unsigned count, std::uint64_t length, std::uint16_t first_pitch)
{
    std::vector<Note> notes;
    for (unsigned i = 0; i < count; ++i)
        notes.push_back({length * i / count + (i % 3) * 40, static_cast<std::uint8_t>(i % 4),
                         static_cast<std::uint16_t>(first_pitch + i * 7 % 23)});
    return notes;
}

// The intro (3,030 ms) and then the loop (38,690 ms) until the run's end.
Stream song(const std::vector<Note>& loop_phrase)
{
    Stream s;
    std::uint64_t at = s.play(phrase(12, 3000, 500), 0, 3030);
    while (at < 600000)
        at = s.play(loop_phrase, at, 38690);
    return s;
}

TEST(LoopFinder, AnExactLoopStartsAfterTheIntroAndLastsItsLength)
{
    Stream s = song(phrase(90, 38000, 1000));
    const Loop loop = s.find();
    ASSERT_EQ(loop.kind, LoopKind::loop);
    EXPECT_EQ(loop.start, 3030 * ms);
    EXPECT_EQ(loop.period, 38690 * ms);
}

TEST(LoopFinder, KeyOnsThatRepeatWithin20MsStillLoop)
{
    for (const std::uint64_t jitter : {2U, 10U}) {
        Stream s = song(phrase(90, 38000, 1000));
        std::mt19937 random(7);
        for (KeyOn& k : s.key_ons)
            k.clock += static_cast<std::uint32_t>(random() % (jitter * ms));  // each gap within 2 x jitter
        const Loop loop = s.find();
        ASSERT_EQ(loop.kind, LoopKind::loop) << jitter << " ms";
        EXPECT_LE(loop.start, 3030 * ms + jitter * ms) << jitter << " ms";
        EXPECT_GE(loop.start, 3030 * ms) << jitter << " ms";
        EXPECT_NEAR(static_cast<double>(loop.period), static_cast<double>(38690 * ms), static_cast<double>(jitter * ms));
    }
}

TEST(LoopFinder, TimesWithin20MsMatchAndOneMoreDoesNot)
{
    // A note of the last whole pass comes late: within 20 ms the song's
    // key-ons still repeat as a whole; past it only each voice's do.
    for (const std::uint64_t late : {20U, 21U}) {
        Stream s = song(phrase(90, 38000, 1000));
        s.key_ons[s.key_ons.size() - 100].clock += static_cast<std::uint32_t>(late * ms);
        const Loop loop = s.find();
        ASSERT_EQ(loop.kind, LoopKind::loop) << late << " ms";
        EXPECT_EQ(loop.from_voices, late == 21) << late << " ms";
        EXPECT_NEAR(static_cast<double>(loop.period), static_cast<double>(38690 * ms), static_cast<double>(late * ms));
    }
}

TEST(LoopFinder, AShortRepeatAtTheEndHidesNoLongerLoopAndTheTimeBeforeTheFirstNoteCounts)
{
    // A 4 s pattern of notes A B C C, 1 s apart, played to the end of the
    // run: its last two notes repeat a 1 s loop, the whole a 4 s one.
    Stream pattern;
    for (std::uint64_t at = 200; at < 600000; at += 1000)
        pattern.add(at * ms, 0, static_cast<std::uint16_t>(std::min<std::uint64_t>(at / 1000 % 4, 2)));
    const Loop loop = pattern.find();
    ASSERT_EQ(loop.kind, LoopKind::loop);
    EXPECT_EQ(loop.period, 4000 * ms);
    EXPECT_LE(loop.start, 200 * ms);
    // Two notes, the second just before the run's end: no loop of the time
    // between them.
    Stream two;
    two.add(590 * ms, 0, 7);
    two.add(599999 * ms, 0, 7);
    EXPECT_NE(two.find().kind, LoopKind::loop);
}

TEST(LoopFinder, AFirstPassThatDiffersByAFewNotesStillStartsTheLoopAtItsStart)
{
    // Notes of the first pass (from index 12) changed: a few, however much,
    // leave the start where the music first repeats; more than 3 of 32
    // without their partner one period on move it past them.
    struct Case {
        const char* what;
        unsigned changed;       // notes from the 41st of the first pass on
        void (*change)(KeyOn&);
        bool moves;
    };
    const Case cases[] = {
        {"another sample", 1, [](KeyOn& k) { k.source = 9; }, false},
        {"a pitch 2% off", 1, [](KeyOn& k) { k.pitch = static_cast<std::uint16_t>(k.pitch * 50 / 51); }, false},
        {"another pitch", 1, [](KeyOn& k) { k.pitch = 3; }, false},
        {"30 ms late", 1, [](KeyOn& k) { k.clock += 30 * ms; }, false},
        {"three other pitches", 3, [](KeyOn& k) { k.pitch = 3; }, false},
        {"five other pitches", 5, [](KeyOn& k) { k.pitch = 3; }, true},
    };
    for (const Case& c : cases) {
        Stream s = song(phrase(90, 38000, 1000));
        for (unsigned i = 0; i < c.changed; ++i)
            c.change(s.key_ons[52 + i]);
        const Loop loop = s.find();
        ASSERT_EQ(loop.kind, LoopKind::loop) << c.what;
        if (c.moves)
            EXPECT_GT(loop.start, s.key_ons[52].clock) << c.what;
        else
            EXPECT_EQ(loop.start, 3030 * ms) << c.what;
        EXPECT_EQ(loop.period, 38690 * ms) << c.what;
    }
}

// Voice 0 loops every 8 s, voice 1 every `beats` s, each note of voice 1
// a few ms before or after one of voice 0, the order changing from pass to
// pass: the stream as a whole never repeats. Voice 0 keeps exact time.
Stream out_of_step(std::uint64_t beats)
{
    Stream s;
    std::mt19937 random(3);
    for (std::uint64_t beat = 0; beat < 600; ++beat) {
        const std::uint64_t at = (beat * 1000 + 10) * ms;
        const auto own = static_cast<std::uint16_t>(100 + beat % 8);
        const auto other = static_cast<std::uint16_t>(200 + beat % beats);
        if (random() % 2 == 0) {
            s.add(at, 0, own);
            s.add(at + 3 * ms, 1, other);
        } else {
            s.add(at - 2 * ms, 1, other);
            s.add(at, 0, own);
        }
    }
    return s;
}

TEST(LoopFinder, VoicesOutOfStepLoopByTheLongestVoiceLoopTheOthersDivide)
{
    const Loop loop = out_of_step(4).find();
    ASSERT_EQ(loop.kind, LoopKind::loop);
    EXPECT_NEAR(static_cast<double>(loop.period), static_cast<double>(8000 * ms), static_cast<double>(3 * ms));
    EXPECT_LE(loop.start, 1000 * ms);
    // A voice loop of 3 s does not divide one of 8 s.
    EXPECT_EQ(out_of_step(3).find().kind, LoopKind::no_loop);
}

TEST(LoopFinder, AVoiceMatchesItselfWithin35Ms)
{
    // Voice 0's notes of the first bar come late: within 35 ms its loop
    // still starts at its first note; past it, after the late ones.
    for (const std::uint64_t late : {35U, 36U}) {
        Stream s = out_of_step(4);
        for (KeyOn& k : s.key_ons)
            if (k.voice == 0 && k.clock < 8000 * ms)
                k.clock += static_cast<std::uint32_t>(late * ms);
        const Loop loop = s.find();
        ASSERT_EQ(loop.kind, LoopKind::loop) << late << " ms";
        if (late == 35)
            EXPECT_LE(loop.start, 1000 * ms);
        else
            EXPECT_GE(loop.start, 3000 * ms);
    }
}

TEST(LoopFinder, AVoiceThatStopsIsNoPartOfTheLoopAndOneThatNeverRepeatsLeavesNone)
{
    // A third voice plays a few notes that never come back, then stops:
    // the loop is the other two's. Where it plays them to the end, no loop.
    std::mt19937 random(5);
    for (const std::uint64_t until : {20000U, 600000U}) {
        Stream s = out_of_step(4);
        for (std::uint64_t at = 500; at < until; at += 1000)
            s.add(at * ms, 2, static_cast<std::uint16_t>(300 + random() % 1000));
        std::sort(s.key_ons.begin(), s.key_ons.end(), [](const KeyOn& a, const KeyOn& b) { return a.clock < b.clock; });
        const Loop loop = s.find();
        if (until < 600000) {
            ASSERT_EQ(loop.kind, LoopKind::loop);
            EXPECT_NEAR(static_cast<double>(loop.period), static_cast<double>(8000 * ms), static_cast<double>(3 * ms));
        } else {
            EXPECT_EQ(loop.kind, LoopKind::no_loop);
        }
    }
}

TEST(LoopFinder, MusicThatStopsEndsAtItsLastKeyOn)
{
    Stream s;
    s.play(phrase(30, 7000, 300), 0, 7100);
    s.add(7100 * ms, 2, 77);
    Loop loop = s.find();
    EXPECT_EQ(loop.kind, LoopKind::ends);
    EXPECT_EQ(loop.end, 7100 * ms);

    // A phrase played three times over, and then silence: it ends too.
    Stream t;
    std::uint64_t at = 0;
    for (int i = 0; i < 3; ++i)
        at = t.play(phrase(20, 4000, 300), at, 4000);
    loop = t.find();
    EXPECT_EQ(loop.kind, LoopKind::ends);
    EXPECT_EQ(loop.end, t.key_ons.back().clock);
}

TEST(LoopFinder, NoKeyOnIsNoNote)
{
    Stream s;
    EXPECT_EQ(s.find().kind, LoopKind::no_notes);
}

} // namespace
