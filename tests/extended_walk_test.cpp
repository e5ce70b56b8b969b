// The extended tag's walk, as players walk it: every time item and its value.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extended_tag.h"
#include "unit_file.h"

namespace {

TEST_F(UnitFile, TheWalkFindsEveryTimeItemAndItsValue)
{
    const Bytes items = xid6_string(0x01, "abcd", false) + xid6_integer(0x33, 7) + xid6_integer(0x30, 64000 * 3) +
                        xid6_item(0x31, 4, 4, little_endian(1, 4)) + xid6_integer(0x30, 5) + xid6_integer(0x33, 9);
    const Bytes image = spc_image() + xid6_chunk(items);
    std::FILE* spc = open_image(image);
    ASSERT_NE(spc, nullptr);
    ExtendedTag tag;
    ASSERT_TRUE(read_extended_tag(spc, nothing_at_hand(), image.size(), &tag));
    EXPECT_TRUE(tag.present);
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
    const std::uint64_t first = 66048 + 8 + 9;  // after the unpadded string
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{first + 4, first + 12, first + 28, first + 36}));
    EXPECT_EQ(time_item_ticks(0x30, 67108, 0), 67108U * 64000U);
    EXPECT_EQ(time_item_ticks(0x33, 0, 67108863), 67108863U * 64U);
    std::fclose(spc);
}

} // namespace
