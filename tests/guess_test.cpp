// ruvel --guess: each file's sound program run, its lines printed in order,
// nothing written; its output then taken by --list.
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scratch.h"
#include "sound_program.h"
#include "terminal.h"
#include "tool_run.h"

namespace {

const std::string shared = RUVEL_SOURCE_DIR "/../shared";

// Each file plays 600 s of its program's time, which under qemu on a loaded
// machine takes a while: the bound is against a run that hangs.
constexpr double guess_timeout = 900;

class Guess : public Scratch {
protected:
    // ruvel --guess on `names`, run in the scratch folder.
    RunResult guess(std::vector<std::string> names) const
    {
        names.insert(names.begin(), "--guess");
        RunOptions options;
        options.working_dir = dir_;
        options.timeout_seconds = guess_timeout;
        return run_ruvel(names, options);
    }
};

TEST_F(Guess, EachFileGetsItsCommentAndItsListLineInOrderAndStaysAsItWas)
{
    const Bytes looping = program(12, 4, "7000");
    const Bytes jingle = program(5, -1, "");
    const Bytes silent = program(0, -1, "");
    write_file(path("01 Overture.spc"), looping);
    write_file(path("05 Fanfare.spc"), jingle);
    write_file(path("09 Silence.spc"), silent);
    const RunResult r = guess({"01 Overture.spc", "05 Fanfare.spc", "09 Silence.spc"});
    EXPECT_EQ(r.out, console_text("# 01 Overture.spc: intro 2.05 s, loop 4.10 s: song 11 s, the intro and the loop twice; seen repeating exactly, 144 times; the tag now: song not set\n"
                                  "11 7000 01 Overture.spc\n"
                                  "# 05 Fanfare.spc: the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                                  "3 9000 05 Fanfare.spc\n"
                                  "# 09 Silence.spc: no note in 600 s; no line; the tag now: song not set\n"));
    EXPECT_EQ(r.err, "");  // not a terminal: no progress line
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(path("01 Overture.spc")), looping);
    EXPECT_EQ(read_file(path("05 Fanfare.spc")), jingle);
    EXPECT_EQ(read_file(path("09 Silence.spc")), silent);
}

TEST_F(Guess, TheFadeIsTheTagsWhereItHoldsOneAbove0)
{
    // A text fade of 0, one that is no number, and a binary tag's 7500 ms.
    write_file(path("zero.spc"), program(5, -1, "0"));
    write_file(path("words.spc"), program(5, -1, "soon"));
    Bytes binary = program(5, -1, "");
    binary.replace(158, 19, std::string("\x16\x0C\xEA\x07\0\0\0\0\0\0\0\x10\0\0\x4C\x1D\0\0\0", 19));
    write_file(path("binary.spc"), binary);
    const RunResult r = guess({"zero.spc", "words.spc", "binary.spc"});
    EXPECT_EQ(r.out, console_text("# zero.spc: the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n3 9000 zero.spc\n"
                                  "# words.spc: the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n3 9000 words.spc\n"
                                  "# binary.spc: the music ends at 2.05 s; the tag now: song 16 s, fade 7500 ms\n3 7500 binary.spc\n"));
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Guess, EveryLineIsOneTheListTakes)
{
    // Binary fades past what an extended fade item holds (67108863 ms),
    // beside one: the default fade instead, which --list then sets.
    const Bytes item = xid6_chunk(xid6_integer(0x33, 7000 * 64));
    const struct {
        std::string fade;
        const char* held;
    } fades[] = {{std::string("\x00\xE1\xF5\x05", 4), "100000000"}, {std::string("\xFF\xFF\xFF\xFF", 4), "4294967295"}};
    for (const auto& [fade, held] : fades) {
        Bytes binary = program(5, -1, "");
        binary.replace(158, 19, std::string("\x16\x0C\xEA\x07\0\0\0\0\0\0\0\x10\0\0", 14) + fade + '\0');
        write_file(path("binary.spc"), binary.substr(0, 66048) + item);
        const RunResult r = guess({"binary.spc"});
        EXPECT_EQ(r.out, console_text(std::string("# binary.spc: the music ends at 2.05 s; the tag now: song 16 s, fade ") + held +
                                      " ms\n3 10000 binary.spc\n"));
        write_file(path("tracks.txt"), r.out);
        const RunResult listed = run_ruvel({"--list", path("tracks.txt")}, {});
        EXPECT_EQ(listed.err, "");
        EXPECT_EQ(listed.exit_status, 0);
    }
}

// A list saved in another folder than the one --guess runs in names each
// file from the list's folder, where --list looks for it; one saved in the
// working folder, or printed to a pipe, names them as given.
TEST_F(Guess, AListSavedInAnotherFolderNamesTheFilesFromThere)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "on Windows the names are written as given";
    ASSERT_EQ(mkdir(path("music").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("other").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("musical").c_str(), 0700), 0);  // a name that begins as the list's folder's does
    write_file(path("music/a.spc"), program(5, -1, ""));
    write_file(path("other/b.spc"), program(5, -1, ""));
    write_file(path("musical/c.spc"), program(5, -1, ""));
    // What the tags hold: nothing before the first --list, its times after;
    // the fade that every player reads from a text tag.
    const auto line = [](const std::string& name) { return "# " + name + ": the music ends at 2.05 s@\n3 9000 " + name + "\n"; };
    const struct {
        std::string list;
        std::string lines;
    } cases[] = {
        {"music/tracks.txt",
         line("a.spc") + line("../other/b.spc") + line("../musical/c.spc") + line(path("music/a.spc"))},
        {"tracks.txt",
         line("music/a.spc") + line("./other/../other/b.spc") + line("musical/c.spc") + line(path("music/a.spc"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        RunOptions options;
        options.working_dir = dir_;
        options.output_path = path(c.list);
        options.timeout_seconds = guess_timeout;
        const RunResult r =
            run_ruvel({"--guess", "music/a.spc", "./other/../other/b.spc", "musical/c.spc", path("music/a.spc")}, options);
        EXPECT_EQ(r.exit_status, 0);
        std::string lines = c.lines;
        const std::string held = &c == &cases[0] ? "; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set"
                                                 : "; the tag now: song 3 s, fade 9000 ms";
        for (std::size_t at = lines.find('@'); at != std::string::npos; at = lines.find('@'))
            lines.replace(at, 1, held);
        EXPECT_EQ(read_file(path(c.list)), lines);
        // The list sets the files it was made from, from wherever it is run.
        const RunResult listed = run_ruvel({"--list", path(c.list)}, {});
        EXPECT_EQ(listed.err, "");
        EXPECT_EQ(listed.exit_status, 0);
    }
}

TEST_F(Guess, AFileThatCannotBeReadIsToldAndTheOthersStillGetTheirLines)
{
    write_file(path("a.spc"), program(5, -1, ""));
    std::string notes;
    for (int i = 0; i < 30; ++i)
        notes += "not a sound file\n";
    write_file(path("notes.txt"), notes);
    write_file(path("short.spc"), Bytes(program(5, -1, ""), 0, 60000));
    write_file(path("header.spc"), Bytes(program(5, -1, ""), 0, 256));
    const RunResult r = guess({"missing.spc", "notes.txt", "short.spc", "header.spc", "a.spc"});
    EXPECT_EQ(r.out, console_text("# a.spc: the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n3 9000 a.spc\n"));
    EXPECT_EQ(r.err, console_text("ruvel: missing.spc: No such file or directory\n"
                                  "ruvel: notes.txt: No SPC file signature\n"
                                  "ruvel: short.spc: Shorter than an SPC file's sound memory and DSP registers\n"
                                  "ruvel: header.spc: Shorter than an SPC file's sound memory and DSP registers\n"));
    EXPECT_EQ(r.exit_status, 1);

    const RunResult usage = guess({});
    EXPECT_EQ(usage.out, console_text("usage : ruvel --guess [--loops N] [--fade MS] file.spc...\n"));
    EXPECT_EQ(usage.exit_status, 1);
}

TEST_F(Guess, ANameThatAListLineCannotHoldGetsOnlyItsComment)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "Windows names hold no newline";
    write_file(path("two\nlines.spc"), program(5, -1, ""));
    write_file(path(" blank.spc"), program(5, -1, ""));
    write_file(path("blank.spc "), program(5, -1, ""));
    write_file(path("mid blank.spc"), program(5, -1, ""));
    const RunResult r = guess({"two\nlines.spc", " blank.spc", "blank.spc ", "mid blank.spc"});
    EXPECT_EQ(r.out, "# two\\nlines.spc: the music ends at 2.05 s; no line: a list line cannot hold this name; the tag now: song not set\n"
                     "#  blank.spc: the music ends at 2.05 s; no line: a list line cannot hold this name; the tag now: song not set\n"
                     "# blank.spc : the music ends at 2.05 s; no line: a list line cannot hold this name; the tag now: song not set\n"
                     "# mid blank.spc: the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n3 9000 mid blank.spc\n");
    EXPECT_EQ(r.exit_status, 0);
}

// Music that stops ends where its sound ends, after its last note; a note
// that sounds on has no end in the run, and its line is the run's length,
// to be edited.
TEST_F(Guess, TheMusicEndsWhereItsSoundEndsAndANoteHeldHasNoEnd)
{
    write_file(path("short.spc"), sounding(program(5, -1, ""), false));
    write_file(path("held.spc"), sounding(program(5, -1, ""), true));
    const RunResult r = guess({"short.spc", "held.spc"});
    EXPECT_EQ(r.out, console_text("# short.spc: the music ends at 2.24 s, where its sound ends; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                                  "3 9000 short.spc\n"
                                  "# held.spc: the last note sounds on to the end of 600 s: song 600 s, to be edited; fade 9000 ms, the most that every player reads from this tag; "
                                  "the tag now: song not set\n"
                                  "600 9000 held.spc\n"));
    EXPECT_EQ(r.exit_status, 0);
}

// --loops N: the song is the intro and N passes; N from 1 to 9. --fade MS:
// that fade for every file, where its tag holds it.
TEST_F(Guess, LoopsAndFadeAreTheSongsPassesAndItsFade)
{
    write_file(path("a.spc"), program(12, 4, ""));
    const std::string head = "# a.spc: intro 2.05 s, loop 4.10 s: song ";
    const std::string seen = "; seen repeating exactly, 144 times";
    const std::string tag = "; the tag now: song not set\n";
    const std::string usage = "usage : ruvel --guess [--loops N] [--fade MS] file.spc...\n";
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{"--loops", "1"}, head + "7 s, the intro and the loop once" + seen + "; fade 9000 ms, the most that every player reads from this tag" + tag + "7 9000 a.spc\n"},
        {{"--loops", "3"}, head + "15 s, the intro and the loop 3 times" + seen + "; fade 9000 ms, the most that every player reads from this tag" + tag + "15 9000 a.spc\n"},
        {{"--fade", "12000", "--loops", "1"}, head + "7 s, the intro and the loop once" + seen + tag + "7 12000 a.spc\n"},
        {{"--fade", "100000"}, head + "11 s, the intro and the loop twice" + seen +
                                   "; no line: the tag holds a fade of at most 99999 ms" + tag},
        {{"--loops", "0"}, usage},
        {{"--loops", "10"}, usage},
        {{"--fade", "67108864"}, usage},
        {{"--fade"}, usage},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.emplace_back("a.spc");
        const RunResult r = guess(args);
        EXPECT_EQ(r.out, console_text(c.out)) << c.options[0];
        EXPECT_EQ(r.exit_status, c.out == usage ? 1 : 0) << c.options[0];
    }
}

// A program that keys a voice on without end, every 14 clocks: its run
// stops at the 200,000th key-on, at 2.7 s of its time, and the loop is found
// in those, in memory that does not grow with the run.
TEST_F(Guess, AProgramThatKeysOnWithoutEndStopsAt200000KeyOnsInLittleMemory)
{
    Bytes spin = program(0, -1, "");
    spin.replace(256 + 0x0200, 8, std::string("\x8F\x4C\xF2\x8F\x01\xF3\x2F\xF8", 8));  // KON voice 0; BRA back
    write_file(path("spin.spc"), spin);
    const RunResult r = guess({"spin.spc"});
    EXPECT_EQ(r.out, console_text("# spin.spc: intro 0.00 s, loop 0.00 s: song 1 s, the intro and the loop twice; seen repeating exactly, 199998 times; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                                  "1 9000 spin.spc\n"));
    EXPECT_EQ(r.exit_status, 0);
    if (!ruvel_launcher().empty())
        return;  // the peak memory measured would be the launcher's
#ifndef RUVEL_SANITIZED
    EXPECT_LT(r.max_rss_kib, 16 * 1024) << "peak resident memory in KiB";
#endif
}

// The real songs, guessed and then set by --list from the guesses.
TEST_F(Guess, WhatItPrintsIsAListThatSetsTheLengths)
{
    const std::vector<std::string> songs = {"Axel-F.spc", "FFVIIPrelude.spc", "Twinkle.spc", "cputest-SPC700ADC.spc"};
    for (const std::string& song : songs) {
        if (!file_exists(shared + "/spc-music/" + song))
            GTEST_SKIP() << shared << "/spc-music is not there";
        write_file(path(song), read_file(shared + "/spc-music/" + song));
    }
    RunOptions options;
    options.working_dir = dir_;
    options.timeout_seconds = guess_timeout;
    std::vector<std::string> args = {"--guess"};
    args.insert(args.end(), songs.begin(), songs.end());
    const RunResult guessed = run_ruvel(args, options);
    ASSERT_EQ(guessed.exit_status, 0) << guessed.err;
    EXPECT_EQ(guessed.out,
              console_text("# Axel-F.spc: intro 32.51 s, loop 32.77 s: song 99 s, the intro and the loop twice; seen repeating exactly, 16 times; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                           "99 9000 Axel-F.spc\n"
                           "# FFVIIPrelude.spc: intro 44.82 s, loop 92.16 s: song 230 s, the intro and the loop twice; seen repeating exactly, 5 times; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                           "230 9000 FFVIIPrelude.spc\n"
                           "# Twinkle.spc: intro 0.26 s, loop 12.29 s: song 25 s, the intro and the loop twice; seen repeating exactly, 47 times; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                           "25 9000 Twinkle.spc\n"
                           "# cputest-SPC700ADC.spc: the music ends at 26.79 s, where its sound ends; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\n"
                           "27 9000 cputest-SPC700ADC.spc\n"));
    write_file(path("tracks.txt"), guessed.out);

    const RunResult listed = run_ruvel({"--list", "tracks.txt"}, options);
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");  // every player plays the times the list set
    // Each list line's song length is in the file now, with the fade.
    std::size_t at = 0;
    std::size_t set = 0;
    while (at < guessed.out.size()) {
        const std::size_t end = guessed.out.find('\n', at);
        std::string line = guessed.out.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // Windows ends its lines so
        if (line[0] == '#')
            continue;
        const std::size_t first = line.find(' ');
        const std::size_t second = line.find(' ', first + 1);
        const std::string name = line.substr(second + 1);
        const RunResult shown = run_ruvel({"--show", name}, options);
        EXPECT_EQ(shown.out.substr(0, shown.out.find(", extended")),
                  name + ": text tag, song " + line.substr(0, first) + " s, fade " +
                      line.substr(first + 1, second - first - 1) + " ms");
        ++set;
    }
    EXPECT_EQ(set, songs.size());
}

// On a terminal, standard error shows how many files are done, on one line
// that is rewritten and at last blanked.
class GuessOnATerminal : public Terminal {};

TEST_F(GuessOnATerminal, ShowsTheFilesDoneOnOneLineAndBlanksIt)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "wine's console redraws the terminal with cursor codes; the exact screen is checked here";
    write_file(path("a.spc"), program(5, -1, ""));
    write_file(path("b.spc"), program(0, -1, ""));
    start(ruvel_command({"--guess", path("a.spc"), path("b.spc")}));
    EXPECT_EQ(exit_status(milliseconds(static_cast<long>(guess_timeout * 1000))), 0);
    (void)wait_for("no line\r\n", milliseconds(5000));
    const std::string a = "# " + path("a.spc") + ": the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\r\n3 9000 " + path("a.spc") + "\r\n";
    const std::string b = "# " + path("b.spc") + ": no note in 600 s; no line; the tag now: song not set\r\n";
    const std::string blank = "\r         \r";  // as wide as "0/2 files"
    // b may be done before a, and then both are printed at once.
    EXPECT_TRUE(screen_ == "\r0/2 files" + blank + a + "\r1/2 files" + blank + b ||
                screen_ == "\r0/2 files" + blank + a + b)
        << screen_;
}

TEST_F(GuessOnATerminal, NamesInTheListLinesAreEscapedToo)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "wine's console redraws the terminal with cursor codes; the exact screen is checked here";
    const std::string name = path("\x1B[2Jclear \xE2\x80\xAE.spc");
    const std::string shown = path("\\x1B[2Jclear \\xE2\\x80\\xAE.spc");
    write_file(name, program(5, -1, ""));
    start(ruvel_command({"--guess", name}));
    EXPECT_EQ(exit_status(milliseconds(static_cast<long>(guess_timeout * 1000))), 0);
    const std::string lines = "# " + shown + ": the music ends at 2.05 s; fade 9000 ms, the most that every player reads from this tag; the tag now: song not set\r\n3 9000 " + shown + "\r\n";
    EXPECT_TRUE(wait_for(lines, milliseconds(5000))) << screen_;
    EXPECT_EQ(screen_.find('\x1B'), std::string::npos) << screen_;
}

} // namespace
