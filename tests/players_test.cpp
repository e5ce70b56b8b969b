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
#include "spc_builder.h"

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

// Kodi refuses a header marked as holding no tag; it reads the song length
// in 1/64000 s as a signed 32-bit number (none below 0), and where the
// extended tag holds an intro, a loop or an end, plays the intro, the loop
// times its count and the end instead; it never applies a fade.
TEST(Kodi, ReadsItsLengthAsItsAddOnDoes)
{
    const Poke binary{{0x23, 26}, {0x9E, 0x16}, {0x9F, 0x0C}, {0xA0, 0xEA}, {0xA1, 0x07}};
    const auto with = [](Poke pokes, const Poke& more) {
        pokes.insert(pokes.end(), more.begin(), more.end());
        return pokes;
    };
    const Tail none{nullptr, 0};
    // The mark alone decides: a text length that would be read is not.
    const Playing refused = kodi(header_of({{0xA9, '1'}, {0xAA, '8'}, {0xAB, '0'}}), none);
    EXPECT_STREQ(source_name(refused.source), "none");
    EXPECT_FALSE(refused.song_known);
    const Playing text = kodi(header_of({{0x23, 26}, {0xA9, '1'}, {0xAA, '8'}, {0xAB, '0'}}), none);
    EXPECT_STREQ(source_name(text.source), "text");
    ASSERT_TRUE(text.song_known);
    EXPECT_EQ(text.song, 180 * 64000);
    EXPECT_EQ(text.fade, FadeKind::never);
    // 33554 s is the last that 32 signed bits hold in 1/64000 s.
    const Playing largest = kodi(header_of(with(binary, {{0xA9, 0x12}, {0xAA, 0x83}})), none);
    EXPECT_STREQ(source_name(largest.source), "binary");
    ASSERT_TRUE(largest.song_known);
    EXPECT_EQ(largest.song, std::int64_t{33554} * 64000);
    EXPECT_FALSE(kodi(header_of(with(binary, {{0xA9, 0x13}, {0xAA, 0x83}})), none).song_known);
    // The extended items: 10 s, then 5 s twice, then 1 s.
    const Bytes items = xid6_chunk(xid6_integer(0x30, 10 * 64000) + xid6_integer(0x31, 5 * 64000) +
                                   xid6_item(0x35, 0, 2) + xid6_integer(0x32, 64000));
    const Playing extended = kodi(header_of(binary), {reinterpret_cast<const unsigned char*>(items.data()), items.size()});
    ASSERT_TRUE(extended.song_known);
    EXPECT_TRUE(extended.song_from_extended);
    EXPECT_EQ(extended.song, 21 * 64000);
    // An end of 0x80000000 is below 0 as a signed number: no length at all.
    const Bytes negative = xid6_chunk(xid6_integer(0x30, 64000) + xid6_integer(0x32, 0x80000000U));
    EXPECT_FALSE(kodi(header_of(binary), {reinterpret_cast<const unsigned char*>(negative.data()), negative.size()})
                     .song_known);
}

} // namespace
