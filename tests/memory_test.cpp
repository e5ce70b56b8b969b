// An answer of any length must cost the tool constant memory.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

class Memory : public Scratch {};

TEST_F(Memory, HugeAnswerIsRejectedInLittleMemory)
{
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "under a launcher: the peak memory measured would be the launcher's, not the tool's";
#ifdef RUVEL_SANITIZED
    GTEST_SKIP() << "a sanitized build's memory says nothing about the tool's own";
#endif
    const std::string spc_path = path("song.spc");
    const Bytes before = spc_image();
    write_file(spc_path, before);

    const std::string answer_path = path("answer.txt");
    {
        std::ofstream answer(answer_path, std::ios::binary);
        // Nothing but digits, so the answer is refused for its size and not for a stray character.
        const std::string block(1 << 20, '9');
        for (int mib = 0; mib < 64; ++mib)
            answer << block;
        // The only newline comes after 64 x 1,048,576 = 67,108,864 digits, which makes them one
        // answer.
        answer << '\n';
    }

    RunOptions options;
    options.input_path = answer_path;
    RunResult run = run_ruvel({spc_path}, options);
    EXPECT_EQ(run.exit_status, 1);
    // No fade prompt is expected: the run ends at the refused song time.
    EXPECT_EQ(run.out, banner + song_prompt + song_rejected);
    EXPECT_EQ(run.err, reason_line(spc_path, "Larger than the binary tag holds, at most 16777215"));
    EXPECT_EQ(read_file(spc_path), before);
    // The limit is a quarter of the 64 MiB answer, so a tool that held the whole line in memory
    // would exceed it.
    EXPECT_LT(run.max_rss_kib, 16 * 1024) << "peak resident memory in KiB";
}

} // namespace
