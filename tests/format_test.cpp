// The file format's functions one by one: the layout rule, each field
// encoded and decoded again, the extended tag's walk and the APE tag's
// change read back as foobar2000 would.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ape_tag.h"
#include "extended_tag.h"
#include "file_state.h"
#include "header.h"
#include "scratch.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

// The copy has no length check, so the image must hold at least `sizeof header.bytes` bytes.
Header header_of(const Bytes& image)
{
    Header header {};
    std::memcpy(header.bytes, image.data(), sizeof header.bytes);
    return header;
}

// A tag whose date and time bytes are `fields` (158 on), NUL-padded to 176,
// and the emulator byte NUL.
Bytes tagged(Bytes fields)
{
    // Nineteen bytes cover offsets 158 to 176. A ten-character date fills 158 to 167 and leaves
    // NULs after it, while input longer than 19 bytes would be cut.
    fields.resize(19, '\0');
    // The NUL for 210 is built by count, because a plain "\0" literal would convert to an empty
    // string and overwrite nothing.
    return with_bytes(with_bytes(with_bytes(spc_image(), 35, "\x1A"), 158, fields), 210, Bytes(1, '\0'));
}

struct LayoutCase {
    std::string what;
    Bytes image;
    Layout layout;
};

TEST(Format, TheLayoutRuleLooksOnlyAtTheBytesNoWriteChanges)
{
    const Bytes empty = tagged(Bytes(19, '\0'));
    // The cases change one place at a time from the all-NUL tag. The accepted characters run
    // without a gap from ',' to ':', so '+' and ';' are the nearest outsiders on either side.
    // Offset 210 takes a narrower set, where '/' and ':' already fail. The binary times need their
    // explicit length of 7, since they contain NULs.
    const LayoutCase cases[] = {
        {"all empty", empty, Layout::text},
        {"a date", tagged("12/22/2026"), Layout::text},
        {"every allowed character", tagged(",-./0123456789:"), Layout::text},
        {"binary times, which decide nothing", with_bytes(empty, 169, Bytes("\xB4\0\0\x10\x27\0\0", 7)),
         Layout::text},
        {"'+' just below the set, in the date", with_bytes(empty, 158, "+"), Layout::binary},
        {"';' just above it, at 168", with_bytes(empty, 168, ";"), Layout::binary},
        {"';' at 176", with_bytes(empty, 176, ";"), Layout::binary},
        {"a digit at 176", with_bytes(empty, 176, "5"), Layout::text},
        {"'/' at 210", with_bytes(empty, 210, "/"), Layout::binary},
        {"'0' and '9' at 210", with_bytes(empty, 210, "9"), Layout::text},
        {"':' at 210", with_bytes(empty, 210, ":"), Layout::binary},
        {"no tag", with_bytes(empty, 35, "\x1B"), Layout::binary},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tag_layout(header_of(c.image)), c.layout);
    }
}

TEST(Format, EachTimeFieldReadsBackAsWritten)
{
    // The values sit on both sides of the edges: 999 is the last that fits three digits, 65535 the
    // last that fits two bytes, and 16777215 the last that fits three.
    const std::uint32_t songs[] = {0, 1, 5, 49, 180, 999, 1000, 65535, 65536, 16777215};
    const std::uint32_t fades[] = {0, 1, 5000, 9999, 10000, 99999, 100000, 2147483647};
    for (const Layout layout : {Layout::text, Layout::binary}) {
        for (const std::uint32_t song : songs) {
            for (const std::uint32_t fade : fades) {
                // Text holds songs up to 999 and fades up to 99999, so 36 of the 80 pairs are
                // tried there; binary takes them all.
                if (song > song_length_max(layout) || fade > fade_length_max(layout))
                    continue;
                SCOPED_TRACE(testing::Message() << (layout == Layout::text ? "text " : "binary ") << song << " "
                                                << fade);
                // The header is rebuilt for each pair, so digits left by a longer value can't be
                // mistaken for part of a shorter one.
                Header header = header_of(tagged("12/22/2026"));
                const std::size_t size = time_field_bytes(layout, song, fade, &header.bytes[time_fields_offset]);
                // Text takes three digits for the song and five for the fade; binary takes one
                // byte less in all.
                EXPECT_EQ(size, layout == Layout::text ? 8U : 7U);
                EXPECT_EQ(tag_layout(header), Layout::text) << "the write changed the layout";
                const TimeField song_field = song_length_field(header, layout);
                const TimeField fade_field = fade_length_field(header, layout);
                // The kind of reading is checked apart from the value, because a written zero is a
                // number, while a text field of NULs counts as not set.
                EXPECT_EQ(song_field.read, FieldRead::number);
                EXPECT_EQ(song_field.value, song);
                EXPECT_EQ(fade_field.read, FieldRead::number);
                EXPECT_EQ(fade_field.value, fade);
            }
        }
    }
    Header empty = header_of(tagged(Bytes(19, '\0')));
    EXPECT_EQ(song_length_field(empty, Layout::text).read, FieldRead::not_set);
    // The literal is split after its NULs because "\0" followed by a digit would be read as one
    // octal escape. The eleven bytes of the date part end at 168, so "1:2" is the song, refused
    // for its colon, and the fade is a 5, a NUL and another 5, refused for the digit after the
    // NUL.
    Header odd = header_of(tagged(Bytes("12/22/2026\0" "1:2" "5\0" "5\0\0", 19)));
    EXPECT_EQ(song_length_field(odd, Layout::text).read, FieldRead::not_a_number);
    EXPECT_EQ(fade_length_field(odd, Layout::text).read, FieldRead::not_a_number);
}

class FormatFile : public Scratch {
protected:
    // `image` as an open file, for the functions that read one.
    std::FILE* open_image(const Bytes& image)
    {
        // Every call writes to the same name, so a test closes its earlier stream before it opens
        // another image.
        const std::string spc = path("song.spc");
        write_file(spc, image);
        // An ASSERT can't be used in a function that returns a value, so callers check for null
        // themselves; they also close the stream.
        std::FILE* opened = open_spc_file(spc.c_str(), FileAccess::update);
        EXPECT_NE(opened, nullptr);
        return opened;
    }
};

// A buffer for the readers' blocks, holding nothing read yet.
FileBytes nothing_at_hand()
{
    // All callers share this one buffer, so a new reader may overwrite what an earlier one had
    // loaded. Here each reader is done before the next starts.
    static unsigned char buffer[65536];
    return {buffer, sizeof buffer, 0, 0};
}

TEST_F(FormatFile, TheWalkFindsEveryTimeItemAndItsValue)
{
    const Bytes items = xid6_string(0x01, "abcd", false) + xid6_integer(0x33, 7) + xid6_integer(0x30, 64000 * 3) +
                        xid6_item(0x31, 4, 4, little_endian(1, 4)) + xid6_integer(0x30, 5) + xid6_integer(0x33, 9);
    const Bytes image = spc_image() + xid6_chunk(items);
    std::FILE* spc = open_image(image);
    ASSERT_NE(spc, nullptr);
    ExtendedTag tag;
    ASSERT_TRUE(read_extended_tag(spc, nothing_at_hand(), image.size(), &tag));
    EXPECT_TRUE(tag.present);
    // Both items of each kind are counted, but only the first value is kept: the later 5 and 9
    // don't replace 192000 and 7.
    EXPECT_EQ(tag.intro_items, 2U);
    EXPECT_EQ(tag.fade_items, 2U);
    EXPECT_EQ(tag.first_intro, 64000U * 3);
    EXPECT_EQ(tag.first_fade, 7U);
    EXPECT_EQ(tag.items_end, image.size());
    ChunkWalk walk;
    ASSERT_TRUE(start_walk(spc, nothing_at_hand(), image.size(), &walk));
    std::vector<std::uint64_t> offsets;
    TimeItem item {};
    while (next_time_item(spc, &walk, &item))
        offsets.push_back(item.offset);
    // Each integer item is a four-byte head and a four-byte value, and the offsets found are those
    // of the values. The 0x31 item at first + 16 is passed over, which is why the list jumps from
    // first + 12 to first + 28.
    const std::uint64_t first = 66048 + 8 + 9;  // after the unpadded string
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{first + 4, first + 12, first + 28, first + 36}));
    // These are the largest inputs whose ticks fit in 32 bits: 67108 * 64000 is 4294912000, and
    // one second more would pass 4294967295.
    EXPECT_EQ(time_item_ticks(0x30, 67108, 0), 67108U * 64000U);
    EXPECT_EQ(time_item_ticks(0x33, 0, 67108863), 67108863U * 64U);
    std::fclose(spc);
}

TEST_F(FormatFile, AnApeChangeReadsBackWithTheAnswers)
{
    const Bytes tag = ape_tag({ape_item("Title", "t"), ape_item("SPC_LENGTH", "83000")});
    // The 128 bytes that follow the tag must be stepped over when it is read and carried along
    // when it grows.
    const Bytes image = spc_image() + tag + "TAG" + Bytes(125, ' ');
    std::FILE* spc = open_image(image);
    ASSERT_NE(spc, nullptr);
    static ApeTag read;
    ASSERT_TRUE(read_ape_tag(spc, nothing_at_hand(), image.size(), &read));
    ASSERT_TRUE(read.present);
    EXPECT_EQ(read.song_milliseconds, 83000U);
    EXPECT_FALSE(read.has_fade);
    std::fclose(spc);
    // A small tag that grows is one region, from its header to the end.
    ApePlan plan;
    plan_ape_change(read, 180000, 10000, false, &plan);
    ASSERT_EQ(plan.count, 1U);
    EXPECT_TRUE(plan.has_tail);
    EXPECT_EQ(plan.regions[0].start, 66048U);
    EXPECT_EQ(plan.regions[0].end, image.size());
    const Bytes old = image.substr(66048);
    const auto* old_bytes = reinterpret_cast<const unsigned char*>(old.data());
    std::size_t size = 0;
    // With a null place this call only measures, so zeros can stand in for the tag's size and item
    // count, which aren't known until the new length is.
    ASSERT_TRUE(make_ape_region(read, plan.regions[0], old_bytes, {0, 0}, 180000, 10000, {nullptr, 0}, &size));
    // Both lengths include the 128 trailing bytes, so their difference is the growth of the tag
    // alone: one digit more in SPC_LENGTH and 22 bytes for the new fade item, 23 in all.
    const std::uint32_t tag_size = read.tag_size + static_cast<std::uint32_t>(size - old.size());
    std::vector<unsigned char> made(size);
    ASSERT_TRUE(make_ape_region(read, plan.regions[0], old_bytes, {tag_size, 3}, 180000, 10000, {made.data(), made.size()}, &size));

    const Bytes changed = spc_image() + Bytes(reinterpret_cast<const char*>(made.data()), size);
    // Comparing whole images also proves that Title is untouched, that SPC_LENGTH keeps its
    // position and that the new item comes last.
    EXPECT_EQ(changed, spc_image() +
                           ape_tag({ape_item("Title", "t"), ape_item("SPC_LENGTH", "180000"), ape_item("Spc_fade", "10000")}) +
                           "TAG" + Bytes(125, ' '));
    spc = open_image(changed);
    ASSERT_NE(spc, nullptr);
    // A second tag is used because `read` still describes the old bytes, which the refusals at the
    // end depend on.
    static ApeTag again;
    ASSERT_TRUE(read_ape_tag(spc, nothing_at_hand(), changed.size(), &again));
    EXPECT_TRUE(again.present);
    EXPECT_EQ(again.song_milliseconds, 180000U);
    EXPECT_EQ(again.fade_milliseconds, 10000U);
    EXPECT_EQ(again.item_count, 3U);
    std::fclose(spc);
    // The bytes of another tag are no change of this one.
    EXPECT_FALSE(make_ape_region(read, plan.regions[0], reinterpret_cast<const unsigned char*>(changed.data() + 66048),
                                 {0, 0}, 1, 1, {nullptr, 0}, &size));
    // Nor is a place too small for the bytes made.
    EXPECT_FALSE(make_ape_region(read, plan.regions[0], old_bytes, {0, 0}, 180000, 10000, {made.data(), 10}, &size));
}

TEST_F(FormatFile, TheLimitsAreThoseOfTheTagThatHoldsLeast)
{
    // One state serves all the cases, so each read must clear what the one before it found: the
    // intro's limit of 67108 must not carry over into the case with only a fade.
    static FileState state;
    struct LimitCase {
        std::string what;
        Bytes image;
        AnswerLimits limits;
    };
    const Bytes text = tagged("12/22/2026");
    // The mere presence of a tag or item lowers a limit, even with a value of zero or no items at
    // all. An APE tag holds the song in milliseconds, so 2147483647 / 1000 gives 2147483 seconds.
    // Text limits are the lowest, so they stand whatever other tags are there.
    const LimitCase cases[] = {
        {"binary", spc_image(), {16777215, "binary tag", 2147483647, "binary tag"}},
        {"text", text, {999, "text tag", 99999, "text tag"}},
        {"binary with an intro", spc_image() + xid6_chunk(xid6_integer(0x30, 0)),
         {67108, "extended tag", 2147483647, "binary tag"}},
        {"binary with a fade", spc_image() + xid6_chunk(xid6_integer(0x33, 0)),
         {16777215, "binary tag", 67108863, "extended tag"}},
        {"binary with an APE tag", spc_image() + ape_tag({}), {2147483, "APE tag", 2147483647, "binary tag"}},
        {"text with every tag", text + xid6_chunk(xid6_integer(0x30, 0)) + ape_tag({}),
         {999, "text tag", 99999, "text tag"}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* spc = open_image(c.image);
        ASSERT_NE(spc, nullptr);
        ASSERT_EQ(read_file_state(spc, &state), HeaderRead::spc_file);
        const AnswerLimits limits = answer_limits(state);
        EXPECT_EQ(limits.song_max, c.limits.song_max);
        EXPECT_STREQ(limits.song_tag, c.limits.song_tag);
        EXPECT_EQ(limits.fade_max, c.limits.fade_max);
        EXPECT_STREQ(limits.fade_tag, c.limits.fade_tag);
        std::fclose(spc);
    }
}

} // namespace
