// The APE tag's change, read back as foobar2000 would.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ape_tag.h"
#include "unit_file.h"

namespace {

TEST_F(UnitFile, AnApeChangeReadsBackWithTheAnswers)
{
    const Bytes tag = ape_tag({ape_item("Title", "t"), ape_item("SPC_LENGTH", "83000")});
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
    ASSERT_TRUE(make_ape_region(read, plan.regions[0], old_bytes, {0, 0}, 180000, 10000, {nullptr, 0}, &size));
    const std::uint32_t tag_size = read.tag_size + static_cast<std::uint32_t>(size - old.size());
    std::vector<unsigned char> made(size);
    ASSERT_TRUE(make_ape_region(read, plan.regions[0], old_bytes, {tag_size, 3}, 180000, 10000, {made.data(), made.size()}, &size));

    const Bytes changed = spc_image() + Bytes(reinterpret_cast<const char*>(made.data()), size);
    EXPECT_EQ(changed, spc_image() +
                           ape_tag({ape_item("Title", "t"), ape_item("SPC_LENGTH", "180000"), ape_item("Spc_fade", "10000")}) +
                           "TAG" + Bytes(125, ' '));
    spc = open_image(changed);
    ASSERT_NE(spc, nullptr);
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

} // namespace
