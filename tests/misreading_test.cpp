// After --list writes a file, the players that will play other times than
// the line's are told on standard error; a dry run foretells the same from
// the bytes it would write, and --players, run afterwards, agrees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_maker.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

using Misreading = Scratch;

TEST_F(Misreading, ADryRunForetellsWhatTheRunTellsAndThePlayersPlayIt)
{
    const struct {
        const char* option;
        const char* times;
        std::string told;  // after "ruvel: tracks.txt:1: a.spc: "
    } cases[] = {
        {"--text", "180 10000", "libgme plays a fade of 1000 ms"},
        {"--text", "999 99999", "libgme plays a fade of 9999 ms"},
        {"--text", "180 9000", ""},
        {"", "180 10000", ""},
        {"", "16777215 2147483647", "espctag plays a song of 167 s and a fade of 21474 ms"},
        {"--extended", "300 12000", ""},
        {"--ape", "180 10000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.times);
        (void)std::remove(path("a.spc").c_str());
        make_sample(c.option, path("a.spc"));
        write_file(path("tracks.txt"), std::string(c.times) + " a.spc\n");
        RunOptions options;
        options.working_dir = dir_;
        const std::string told = c.told.empty() ? "" : "ruvel: tracks.txt:1: a.spc: " + c.told + "\n";
        const RunResult dry = run_ruvel({"--list", "--dry-run", "tracks.txt"}, options);
        EXPECT_EQ(dry.err, console_text(told));
        const RunResult run = run_ruvel({"--list", "tracks.txt"}, options);
        EXPECT_EQ(run.err, console_text(told));
        EXPECT_EQ(run.exit_status, 0);
        // Each player told plays what it was told to.
        const RunResult players = run_ruvel({"--players", "a.spc"}, options);
        for (std::size_t at = 0; at < c.told.size();) {
            const std::size_t end = std::min(c.told.find("; ", at), c.told.size());
            const std::string one = c.told.substr(at, end - at);
            const std::string name = one.substr(0, one.find(" plays "));
            const std::size_t fade = one.find("a fade of ");
            const std::string line = players.out.substr(players.out.find("  " + name + ": "));
            if (fade != std::string::npos) {
                EXPECT_NE(line.substr(0, line.find('\n')).find("fade " + one.substr(fade + 10)), std::string::npos)
                    << line;
            }
            at = end + 2;
        }
    }
}

} // namespace
