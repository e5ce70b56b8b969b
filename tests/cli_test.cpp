#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

class Cli : public SpcScratch {};

TEST_F(Cli, WrongArgumentCountShowsUsageAndTouchesNothing)
{
    const std::string other = path("other.spc");
    write_file(other, before_);
    // One argument is the only accepted count, so these have none, two or three. The last two show
    // that an option beside a path is a usage error too, in either order.
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {spc_path_, other}, {spc_path_, spc_path_, spc_path_}, {"--help", spc_path_}, {spc_path_, "--version"}};
    for (const auto& args : argument_lists) {
        SCOPED_TRACE(testing::Message() << args.size() << " arguments");
        // Good answers are supplied although none should be read: a run that wrongly went ahead
        // would then change a file and be caught below.
        expect_output(run_ruvel(args, {"180\n10000\n"}), 1, banner + usage);
        EXPECT_EQ(read_file(spc_path_), before_);
        EXPECT_EQ(read_file(other), before_);
    }
}

TEST_F(Cli, FileThatCannotBeOpenedIsToldBeforeAnyQuestion)
{
    // The message on standard output stays as it is; the reason, on
    // standard error, names the file.
    const std::string missing = path("missing.spc");
    const std::pair<std::string, std::string> paths[] = {
        {missing, "No such file or directory"},
        {dir_, "Is a directory"},
        {"", "No such file or directory"},
        {path("no-such-dir/song.spc"), "No such file or directory"},
    };
    for (const auto& [spc, reason] : paths) {
        SCOPED_TRACE("path \"" + spc + "\"");
        // The expected output ends at the open failure with no prompt in it, which proves the file
        // is tried before the first question even though answers are waiting.
        expect_output(run_ruvel({spc}, {"180\n10000\n"}), 1, banner + open_failed, reason_line(spc, reason));
    }
    EXPECT_FALSE(file_exists(missing)) << "the tool created the file";
}

// The seven field bytes are the song length in three bytes and the fade length in four, both with
// the low byte first. An empty chunk means the file must keep its size.
struct Accepted {
    std::string input;
    Bytes fields;  // bytes 169 to 175 afterwards
    Bytes chunk;   // the extended tag added after byte 66047
};

TEST_F(Cli, WritesBothFieldsFromGoodAnswers)
{
    // Worked values: 5000 is 0x1388, stored as 88 13 00 00, and 70000 is 0x011170, stored as 70 11
    // 01. A leading plus, leading zeros and -0 count as whole numbers, and blank lines before an
    // answer are skipped. Bytes is given the length 7 because a plain C string would end at the
    // first zero byte.
    const Accepted cases[] = {
        {"180\n10000\n", fields_180_10000, chunk_180_10000},
        {"120 5000\n", Bytes("\x78\x00\x00" "\x88\x13\x00\x00", 7), added_chunk(120, 5000)},
        {"\n\n  180\r\n\r\n\t10000\r\n", fields_180_10000, chunk_180_10000},
        {"0\n0\n", Bytes("\x00\x00\x00" "\x00\x00\x00\x00", 7), ""},
        {"+070000\n-0\n", Bytes("\x70\x11\x01" "\x00\x00\x00\x00", 7), ""},
        {"16777215\n2147483647\n", Bytes("\xFF\xFF\xFF" "\xFF\xFF\xFF\x7F", 7), ""},
        {"180 10000 \t\r\n and more lines\n", fields_180_10000, chunk_180_10000},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE("answers \"" + c.input + "\"");
        // The previous case left its own lengths and perhaps a tag in the file, so each case
        // starts again from the original image.
        write_file(spc_path_, before_);
        RunOptions options{c.input};
        options.keep_input_open = true;  // the tool must not wait for more than two answers
        options.timeout_seconds = 10;
        expect_output(run_ruvel({spc_path_}, options), 0, banner + song_prompt + fade_prompt);
        // The whole file is compared, so a stray change outside bytes 169 to 175, or an unexpected
        // tag at the end, fails as well.
        EXPECT_EQ(read_file(spc_path_), with_bytes(before_, 169, c.fields) + c.chunk);
    }
}

TEST_F(Cli, PathLongerThan260CharactersOpens)
{
    // Past the old Windows limit of 260 characters for a whole path.
    std::string long_path = dir_;
    // Three directories of 100 characters, each with its slash, add 303 characters before the file
    // name. Each name alone stays within the usual limit of 255 bytes, and mkdir makes one level
    // at a time, so the order is outermost first.
    for (int level = 0; level < 3; ++level) {
        long_path += "/" + std::string(100, static_cast<char>('a' + level));
        ASSERT_EQ(mkdir(long_path.c_str(), 0755), 0);
    }
    long_path += "/song.spc";
    ASSERT_GT(long_path.size(), 300U);
    write_file(long_path, before_);
    expect_output(run_ruvel({long_path}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(difference(read_file(long_path), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000), "");
}

TEST_F(Cli, LastAnswerMayEndWithTheInput)
{
    // No newline follows the second number: the end of input has to finish it just as a newline
    // would.
    expect_output(run_ruvel({spc_path_}, {"180\n10000"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(read_file(spc_path_), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000);
}

TEST_F(Cli, RunsInTurnShareOneAnswersFile)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "the Windows C runtime keeps what it read ahead of the answers when the tool exits, "
                        "so runs in turn cannot share a file of answers there (README says so)";
    // Each run reads its own two answers and leaves the rest to the next one.
    const std::string second = path("second.spc");
    write_file(second, before_);
    const std::string answers = path("answers.txt");
    // Four answers for two runs: the first must stop right after the line with 10000, leaving "120
    // 5000" unread. Reading ahead without giving the rest back would starve the second run.
    write_file(answers, "180\n10000\n120 5000\n");
    RunOptions options;
    options.input_path = answers;
    // The script saves the two paths and shifts them away, which leaves the tool's command in "$@"
    // to be run once per path. That is why run_ruvel gets no arguments of its own. With && the
    // second run starts only if the first exits with 0, and the lone "sh" fills $0.
    options.through = {"/bin/sh", "-c", "first=$1 second=$2; shift 2; \"$@\" \"$first\" && \"$@\" \"$second\"",
                       "sh", spc_path_, second};
    RunResult run = run_ruvel({}, options);
    expect_output(run, 0, banner + song_prompt + fade_prompt + banner + song_prompt + fade_prompt);
    EXPECT_EQ(read_file(spc_path_), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000);
    EXPECT_EQ(read_file(second), with_bytes(before_, 169, Bytes("\x78\x00\x00" "\x88\x13\x00\x00", 7)) +
                                     added_chunk(120, 5000));
}

struct Name {
    std::string name;
    bool native_only;  // a name that only a byte-string file system can hold
};

TEST_F(Cli, TakesAnyArgumentAsAPath)
{
    const Name names[] = {
        {"my songs.spc", false},
        {"-song.spc", false},
        {"--", false},
        {"./--help", false},                 // a file, not the option
        {"./-h", false},
        {"ドラゴンクエスト 序曲.spc", false},  // Japanese, with a space
        {"仙剑奇侠传.spc", false},
        {"Pokémon café.spc", false},
        {"😀 song.spc", false},               // beyond the Basic Multilingual Plane
        {"\xFF song.spc", true},             // not UTF-8 at all
    };
    for (const auto& [name, native_only] : names) {
        SCOPED_TRACE("path \"" + name + "\"");
        if (native_only && ruvel_is_windows())
            continue;
        // The file is written by its full path but passed to the tool by its bare name, with the
        // scratch directory as working directory. A full path would hide the leading dash that
        // some of these names are here to test.
        write_file(path(name), before_);
        RunOptions options{"180\n10000\n"};
        options.working_dir = dir_;
        expect_output(run_ruvel({name}, options), 0, banner + song_prompt + fade_prompt);
        EXPECT_EQ(read_file(path(name)), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000);
    }
}

// Lines of the help that a user looks for, whatever its wording around them.
const std::string help_lines[] = {
    std::string(text::song_prompt) + "       a whole number from 0 to " + std::to_string(song_length_binary_max) + ", or m:ss or h:mm:ss\n",
    std::string(text::fade_prompt) + "  a whole number from 0 to " + std::to_string(fade_length_binary_max) + "\n",
    show_usage,
    "usage : ruvel --list tracks.txt\n",
};

TEST_F(Cli, HelpAndVersionAnswerAloneAndTouchNothing)
{
    const std::string manual = ruvel_is_windows() ? "README.md, beside ruvel.exe, says more.\n" : "man ruvel says more.\n";
    for (const std::string option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        RunOptions options{"180\n10000\n"};
        // Run from the scratch directory, an option mistaken for a file name would create or open
        // a file there, where the check at the end of the loop finds it.
        options.working_dir = dir_;
        const RunResult run = run_ruvel({option}, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        if (option == "--version") {
            EXPECT_EQ(run.out, console_text("ruvel " RUVEL_VERSION "\n"));
        } else {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // "begins with" test.
            EXPECT_EQ(run.out.rfind(console_text(usage), 0), 0U) << "the help does not begin with the usage line";
            for (const std::string& line : help_lines)
                EXPECT_NE(run.out.find(console_text(line)), std::string::npos) << line;
            EXPECT_NE(run.out.find(console_text("standard input")), std::string::npos);
            // The min keeps substr in range when the output is shorter than the closing line. With
            // 5 characters printed and 20 expected, it takes all 5 from position 0, and the
            // comparison fails instead of the subtraction wrapping around.
            EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), console_text(manual).size())),
                      console_text(manual));
        }
        EXPECT_FALSE(file_exists(path(option))) << "a file was created";
        EXPECT_EQ(read_file(spc_path_), before_);
    }
}

TEST_F(Cli, TheMessageComesBeforeItsReasonInOneFile)
{
    // 2>&1: both streams on one file, as a log holds them.
    const std::string log = path("log.txt");
    write_file(log, "");
    RunOptions both;
    both.output_path = log;
    both.error_path = log;
    // In append mode each write goes to the current end of the file, so neither stream can
    // overwrite the other and the log shows the true order of writes.
    both.output_mode = OutputMode::append;
    const std::string missing = path("missing.spc");
    EXPECT_EQ(run_ruvel({missing}, both).exit_status, 1);
    EXPECT_EQ(read_file(log), console_text(banner + open_failed + reason_line(missing, "No such file or directory")));
    // Appending would otherwise leave the first run's text in front of the second's.
    write_file(log, "");
    EXPECT_EQ(run_ruvel({spc_path_}, both).exit_status, 1);  // no answers
    EXPECT_EQ(read_file(log), console_text(banner + song_prompt + song_rejected +
                                           reason_line(spc_path_, "No answer before the end of input")));
}

TEST_F(Cli, HelpAndVersionThatCannotBeWrittenFail)
{
    // A full device takes nothing, and a closed output nothing at all.
    RunOptions full;
    // Writes to this device fail for lack of space. Buffered text may meet that failure only when
    // it is flushed, so the exit status has to take the final flush into account.
    full.output_path = "/dev/full";
    RunOptions closed;
    closed.close_output = true;
    for (const std::string option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(run_ruvel({option}, full).exit_status, 1) << "on /dev/full";
        if (ruvel_launcher().empty()) {  // a launcher keeps descriptors of its own
            EXPECT_EQ(run_ruvel({option}, closed).exit_status, 1) << "with standard output closed";
            // Line-buffered, each line is written as it is printed: the
            // failure must still reach the status.
            RunOptions line_buffered = full;
            line_buffered.through = {"stdbuf", "-oL"};
            EXPECT_EQ(run_ruvel({option}, line_buffered).exit_status, 1) << "line-buffered on /dev/full";
        }
    }
}

struct Rejected {
    std::string input;
    bool ends_input;     // the answer is cut short by the end of input
    std::string out;     // after the banner
    std::string reason;  // on standard error, after the file's name
};

TEST_F(Cli, RejectedAnswerLeavesTheFileUntouched)
{
    const std::string song_asked = song_prompt + song_rejected;
    const std::string fade_asked = song_prompt + fade_prompt + fade_rejected;
    const Rejected cases[] = {
        {"abc\n10000\n", false, song_asked, "Not a whole number: \"abc\""},
        {"-\n10000\n", false, song_asked, "Not a whole number: \"-\""},
        {"--5\n", false, song_asked, "Not a whole number: \"--5\""},
        {"12abc\n", false, song_asked, "Not a whole number: \"12abc\""},
        {"-5\n-1\n", false, song_asked, "Not a whole number: \"-5\""},
        {"16777216\n10000\n", false, song_asked, "Larger than the binary tag holds, at most 16777215"},
        {"1.5\n10000\n", false, song_asked, "Not a whole number: \"1.5\""},
        {"1/\n10000\n", false, song_asked, "Not a whole number: \"1/\""},
        {"3.05\n10000\n", false, song_asked, "Not a whole number: \"3.05\""},
        {"", true, song_asked, "No answer before the end of input"},
        {"\n\n \n", true, song_asked, "No answer before the end of input"},
        {"180\n10000ms\n", false, fade_asked, "Not a whole number: \"10000ms\""},
        {"180\n4294967297\n", false, fade_asked, "Larger than the binary tag holds, at most 2147483647"},
        {"180\n2147483648\n", false, fade_asked, "Larger than the binary tag holds, at most 2147483647"},
        {"180\n-1\n", false, fade_asked, "Not a whole number: \"-1\""},
        {"180\n10:\n", false, fade_asked, "Not a whole number: \"10:\""},
        {"180 x\n", false, fade_asked, "Not a whole number: \"x\""},
        {"180\n10 s\n", false, fade_asked, "Words after the fade length"},  // a unit after the fade length
        {"180 10000 x\n", false, fade_asked, "Words after the fade length"},
        {"180\n10000 and whatever follows\n", false, fade_asked, "Words after the fade length"},
        {"180\n10000\t\x01\n", false, fade_asked, "Words after the fade length"},
        {"3 min\n", false, fade_asked, "Not a whole number: \"min\""},  // "min" stands where the fade length goes
        {"180\n", true, fade_asked, "No answer before the end of input"},
        {"abc", true, song_asked, "Not a whole number: \"abc\""},  // at the end of input, without a newline
        {"180\n10x", true, fade_asked, "Not a whole number: \"10x\""},
        {std::string("180\n10000\x1A\n", 11), false, fade_asked, "Not a whole number: \"10000\\x1A\""},  // Ctrl-Z ends no input, on Windows either; the rest of its line is read
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE("answers \"" + c.input + "\"");
        RunOptions options{c.input};
        options.keep_input_open = !c.ends_input;  // a rejected answer ends the run at once
        options.timeout_seconds = 10;
        expect_output(run_ruvel({spc_path_}, options), 1, banner + c.out, reason_line(spc_path_, c.reason));
        EXPECT_EQ(read_file(spc_path_), before_);
    }
}

TEST_F(Cli, PromptIsOnAPipeWhileTheToolWaits)
{
    // Standard output on a pipe is normally buffered in full, so a prompt shows up here only if it
    // is flushed before the tool reads. Both questions are checked, the second after a good first
    // answer.
    const std::pair<std::string, std::string> stages[] = {
        {"", banner + song_prompt},
        {"180\n", banner + song_prompt + fade_prompt},
    };
    for (const auto& [typed, shown] : stages) {
        SCOPED_TRACE("answers so far \"" + typed + "\"");
        RunOptions options{typed};
        options.keep_input_open = true;
        options.stop_when_waiting_after = console_text(shown);
        RunResult run = run_ruvel({spc_path_}, options);
        EXPECT_TRUE(run.stopped_waiting) << "the tool did not wait for an answer after its prompt";
        EXPECT_EQ(run.out, console_text(shown));
        EXPECT_EQ(read_file(spc_path_), before_);
    }
}

TEST_F(Cli, ClosedOutputStopsTheRunBeforeTheFileIsOpened)
{
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "under a launcher: a descriptor closed for the launcher is not closed for the tool, "
                        "whose C runtime keeps its own";
    // Otherwise the file would be opened on descriptor 1 and the prompts written into it.
    // Line-buffered or unbuffered, the banner's write fails at once and leaves
    // the flush nothing to fail on: only the stream's error flag tells.
    const std::vector<std::vector<std::string>> starts = {{}, {"stdbuf", "-oL"}, {"stdbuf", "-o0"}};
    for (const auto& start : starts) {
        std::vector<std::string> argv = start;
        SCOPED_TRACE("started through \"" + (start.empty() ? "" : start[0] + " " + start[1]) + "\"");
#ifdef RUVEL_SANITIZED
        // stdbuf preloads its library ahead of the sanitizer's runtime.
        argv.insert(argv.begin(), {"env", "ASAN_OPTIONS=verify_asan_link_order=0"});
#endif
        // The command is put together by hand because the sanitizer's setting has to come before
        // stdbuf, and stdbuf before the tool.
        argv.push_back(ruvel_binary());
        argv.push_back(spc_path_);
        RunOptions options{"180\n10000\n"};
        options.close_output = true;
        RunResult run = run_program(argv, options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(spc_path_), before_);
    }
}

TEST_F(Cli, OutputToAFileHoldsAllTextInOrder)
{
    RunOptions options{"180\n10000\n"};
    options.output_path = path("out.txt");
    RunResult run = run_ruvel({spc_path_}, options);
    // Nothing is expected on the captured output, since all of it went to the file that is read
    // next.
    expect_output(run, 0, "");
    EXPECT_EQ(read_file(options.output_path), console_text(banner + song_prompt + fade_prompt));
    EXPECT_EQ(read_file(spc_path_), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000);
}

} // namespace
