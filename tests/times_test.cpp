// ruvel --times: the list that sets the times the files hold, which --list
// takes back without changing a byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_maker.h"
#include "scratch.h"
#include "sound_program.h"
#include "tool_run.h"

namespace {

using Times = Scratch;

TEST_F(Times, PrintsTheListOfTheTimesHeldThatListSetsWithoutChangingAByte)
{
    // Binary and text tags, with and without an extended tag and an APE
    // tag; a name with blanks; a tag that holds no song length, and one
    // whose header marks no tag.
    make_sample("", path("01 plain.spc"));
    make_sample("--text", path("02 text.spc"));
    make_sample("--extended", path("03 extended.spc"));
    make_sample("--ape", path("04 ape.spc"));
    write_file(path("05 no song.spc"), program(5, -1, "7000"));
    Bytes unmarked = read_file(path("01 plain.spc"));
    unmarked[35] = '\x1B';
    write_file(path("06 unmarked.spc"), unmarked);
    write_file(path("notes.txt"), "not a sound file\n");
    const std::vector<std::string> names = {"01 plain.spc", "02 text.spc", "03 extended.spc", "04 ape.spc",
                                            "05 no song.spc", "06 unmarked.spc"};
    std::vector<Bytes> before;
    for (const std::string& name : names)
        before.push_back(read_file(path(name)));

    RunOptions options;
    options.working_dir = dir_;
    options.output_path = path("tracks.txt");
    std::vector<std::string> args = {"--times"};
    args.insert(args.end(), names.begin(), names.end());
    args.emplace_back("notes.txt");
    const RunResult r = run_ruvel(args, options);
    EXPECT_EQ(r.err, console_text("ruvel: notes.txt: Shorter than an SPC file's header\n"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(path("tracks.txt")), console_text("60 5000 01 plain.spc\n"
                                                          "60 5000 02 text.spc\n"
                                                          "60 5000 03 extended.spc\n"
                                                          "60 5000 04 ape.spc\n"
                                                          "# 05 no song.spc: song not set\n"
                                                          "# 06 unmarked.spc: song not set\n"));

    const RunResult listed = run_ruvel({"--list", path("tracks.txt")}, {});
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.exit_status, 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(read_file(path(names[i])), before[i]) << names[i];
    const RunResult dry = run_ruvel({"--list", "--dry-run", path("tracks.txt")}, {});
    EXPECT_NE(dry.out.find("01 plain.spc: binary tag, song 60 s, fade 5000 ms; already holds those times"),
              std::string::npos)
        << dry.out;

    const RunResult usage = run_ruvel({"--times"}, {});
    EXPECT_EQ(usage.out, console_text("usage : ruvel --times file.spc...\n"));
    EXPECT_EQ(usage.exit_status, 1);
}

} // namespace
