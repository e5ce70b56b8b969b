// What a file holds, and the answers it takes: those of the tag that holds
// them least.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_state.h"
#include "unit_file.h"

namespace {

TEST_F(UnitFile, TheLimitsAreThoseOfTheTagThatHoldsLeast)
{
    static FileState state;
    struct LimitCase {
        std::string what;
        Bytes image;
        AnswerLimits limits;
    };
    const Bytes text = tagged("12/22/2026");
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
