// Each player's reading of a header, by the rules its published source has,
// without the reference models: the bytes that decide each player's layout,
// both ways, and the edges of its numbers. (Where ../shared/readers is
// there, Readers.PlayersAsTheirModelsHaveThem holds every player against
// its model on many more files.)
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "players.h"

namespace {

using Poke = std::vector<std::pair<std::size_t, unsigned char>>;

// A header of zeros but for the signature and `pokes`; byte 35 says no tag
// unless a poke says otherwise.
const FileState& header_of(const Poke& pokes)
{
    static FileState state;
    std::memset(state.header.bytes, 0, sizeof state.header.bytes);
    std::memcpy(state.header.bytes, "SNES-SPC700 Sound File Data v0.30", 33);
    state.header.bytes[0x23] = 27;
    for (const auto& [at, value] : pokes)
        state.header.bytes[at] = value;
    return state;
}

const char* source_name(Source source)
{
    switch (source) {
    case Source::text_tag: return "text";
    case Source::binary_tag: return "binary";
    case Source::no_tag: return "none";
    case Source::ape_tag: return "APE";
    case Source::id3v1_tag: return "ID3v1";
    }
    return "?";
}

// SPCPlay takes a tag where byte 0x23 says so, or where any of the bytes it
// looks at holds something: a high bit of 0x2E, 0x4E, 0x6E, 0x7E, 0xB0 or
// 0xB1 (0xE0), or any bit of 0x24, 0x9E, 0xA9, 0xAC, 0xD1 or 0xD2.
TEST(SpcPlay, TakesATagWhereItsBytesHoldSomething)
{
    const Tail none{nullptr, 0};
    EXPECT_STREQ(source_name(spcplay(header_of({}), none).source), "none");
    EXPECT_STRNE(source_name(spcplay(header_of({{0x23, 26}}), none).source), "none");
    for (const std::size_t at : {0x2E, 0x4E, 0x6E, 0x7E, 0xB0, 0xB1}) {
        SCOPED_TRACE(at);
        EXPECT_STREQ(source_name(spcplay(header_of({{at, 0x1F}}), none).source), "none");
        EXPECT_STRNE(source_name(spcplay(header_of({{at, 0x20}}), none).source), "none");
    }
    for (const std::size_t at : {0x24, 0x9E, 0xA9, 0xAC, 0xD1, 0xD2}) {
        SCOPED_TRACE(at);
        EXPECT_STRNE(source_name(spcplay(header_of({{at, 0x01}}), none).source), "none");
    }
    // Bytes it does not look at hold nothing for it.
    for (const std::size_t at : {0x25, 0x2D, 0x9D, 0x9F, 0xAA, 0xAB, 0xAD, 0xD0, 0xD3})
        EXPECT_STREQ(source_name(spcplay(header_of({{at, 0x41}}), none).source), "none") << at;
}

// Binary unless a byte of 0xA2-0xA8, 0xAB or 0xAF is 0x20 or more, or 0xB0
// is below 0x20 while 0xB1 is not, or 0xD2 is 0x30 or more.
TEST(SpcPlay, ReadsBinaryUnlessItsBytesSayText)
{
    const Tail none{nullptr, 0};
    const Poke tag{{0x23, 26}};
    const auto source = [&](Poke pokes) {
        pokes.insert(pokes.begin(), tag.begin(), tag.end());
        return std::string(source_name(spcplay(header_of(pokes), none).source));
    };
    EXPECT_EQ(source({}), "binary");
    for (const std::size_t at : {0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xAB, 0xAF}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(source({{at, 0x1F}}), "binary");
        EXPECT_EQ(source({{at, 0x20}}), "text");
    }
    // The song's and fade's first bytes are not looked at.
    EXPECT_EQ(source({{0xA9, 0x7F}, {0xAA, 0x7F}, {0xAC, 0x7F}, {0xAD, 0x7F}, {0xAE, 0x7F}}), "binary");
    EXPECT_EQ(source({{0xB1, 0x20}}), "text");
    EXPECT_EQ(source({{0xB0, 0x20}, {0xB1, 0x20}}), "binary");
    EXPECT_EQ(source({{0xB1, 0x1F}}), "binary");
    EXPECT_EQ(source({{0xD2, 0x2F}}), "binary");
    EXPECT_EQ(source({{0xD2, 0x30}}), "text");
}

struct Numbers {
    const char* what;
    Poke pokes;
    std::int64_t song;     // s, as SPCPlay plays it; 0 is its default length
    std::uint64_t fade;    // ms; 0 is no fade
};

TEST(SpcPlay, ReadsItsNumbersToTheirEdges)
{
    const Tail none{nullptr, 0};
    const Numbers cases[] = {
        {"binary 1 s and 1 ms", {{0xA9, 1}, {0xAC, 1}}, 1, 1},
        {"binary 999 s and 99999 ms", {{0xA9, 0xE7}, {0xAA, 0x03}, {0xAC, 0x9F}, {0xAD, 0x86}, {0xAE, 0x01}}, 999, 99999},
        {"binary 1000 s and 100000 ms, capped",
         {{0xA9, 0xE8}, {0xAA, 0x03}, {0xAC, 0xA0}, {0xAD, 0x86}, {0xAE, 0x01}}, 999, 99999},
        {"binary: 16 bits of the song, 24 of the fade", {{0xA9, 0x05}, {0xAB, 0x01}, {0xAC, 0x05}, {0xAF, 0x01}}, 5, 5},
        {"text digits", {{0xA2, 0x20}, {0xA9, '1'}, {0xAA, '8'}, {0xAB, '0'}, {0xAC, '5'}, {0xAD, '0'}, {0xAE, '0'},
                         {0xAF, '0'}}, 180, 5000},
        {"text digits up to a NUL", {{0xA2, 0x20}, {0xA9, '7'}, {0xAC, '1'}}, 7, 1},
        {"text with any other byte: 0", {{0xA2, 0x20}, {0xA9, '1'}, {0xAA, 'x'}, {0xAC, '2'}, {0xAD, 0x05}}, 0, 0},
    };
    for (const Numbers& c : cases) {
        SCOPED_TRACE(c.what);
        Poke pokes{{0x23, 26}};
        pokes.insert(pokes.end(), c.pokes.begin(), c.pokes.end());
        const Playing p = spcplay(header_of(pokes), none);
        EXPECT_EQ(p.song_known ? p.song : -1, c.song);
        EXPECT_EQ(p.fade == FadeKind::known ? p.fade_milliseconds : 0, c.fade);
    }
}

} // namespace
