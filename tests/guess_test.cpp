// ruvel --guess: each file's sound program run, its lines printed in order,
// nothing written; its output then taken by --list.
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scratch.h"
#include "terminal.h"
#include "tool_run.h"

namespace {

// An SPC file whose program keys voice 0 on every 0.512 s (32 outputs of
// timer 0 at 8 kHz / 128), its pitch from a table of `notes` at $0300; after
// the last note it goes back to note `again`, or, where `again` is -1,
// stops. The header's text tag holds the fade length `fade`.
Bytes program(unsigned notes, int again, const std::string& fade)
{
    Bytes image(66048, '\0');
    image.replace(0, 33, "SNES-SPC700 Sound File Data v0.30");
    image.replace(33, 4, std::string("\x1A\x1A\x1A\x1E", 4));
    image.replace(37, 7, std::string("\x00\x02\x00\x00\x00\x02\xEF", 7));  // PC $0200, A X Y, PSW, SP
    image.replace(172, fade.size(), fade);
    const std::string code = std::string(
        "\x8F\x80\xFA"      // MOV $FA,#$80       timer 0: every 128 ticks
        "\x8F\x01\xF1"      // MOV $F1,#$01       on
        "\xCD\x00"          // MOV X,#0
        "\xF5\x00\x03"      // loop: MOV A,!$0300+X
        "\x8F\x02\xF2"      // MOV $F2,#$02       voice 0's pitch
        "\xC4\xF3"          // MOV $F3,A
        "\x8F\x4C\xF2"      // MOV $F2,#$4C       KON
        "\x8F\x01\xF3"      // MOV $F3,#$01
        "\x8D\x20"          // MOV Y,#32
        "\xE4\xFD"          // wait: MOV A,$FD
        "\xF0\xFC"          // BEQ wait
        "\xFE\xFA"          // DBNZ Y,wait
        "\x3D"              // INC X
        "\xC8", 32) + std::string(1, static_cast<char>(notes)) +  // CMP X,#notes
        std::string("\xD0\xE5", 2) +                               // BNE loop
        (again < 0 ? std::string("\x2F\xFE", 2)                    // BRA to itself
                   : std::string("\xCD", 1) + std::string(1, static_cast<char>(again)) + std::string("\x2F\xE1", 2));
    image.replace(256 + 0x0200, code.size(), notes == 0 ? std::string("\x2F\xFE", 2) : code);  // silence: BRA to itself
    for (unsigned i = 0; i < notes; ++i)
        image[256 + 0x0300 + i] = static_cast<char>(0x10 + 0x10 * i);
    image[0x10100 + 0x6C] = '\x20';  // FLG: no echo buffer to fill
    return image;
}

const std::string shared = RUVEL_SOURCE_DIR "/../shared";

class Guess : public Scratch {
protected:
    // ruvel --guess on `names`, run in the scratch folder.
    RunResult guess(std::vector<std::string> names) const
    {
        names.insert(names.begin(), "--guess");
        RunOptions options;
        options.working_dir = dir_;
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
    EXPECT_EQ(r.out, console_text("# 01 Overture.spc: intro 2.05 s, loop 4.10 s: song 11 s, the intro and the loop twice\n"
                                  "11 7000 01 Overture.spc\n"
                                  "# 05 Fanfare.spc: the music ends at 2.05 s\n"
                                  "3 10000 05 Fanfare.spc\n"
                                  "# 09 Silence.spc: no note in 600 s; no line\n"));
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
    EXPECT_EQ(r.out, console_text("# zero.spc: the music ends at 2.05 s\n3 10000 zero.spc\n"
                                  "# words.spc: the music ends at 2.05 s\n3 10000 words.spc\n"
                                  "# binary.spc: the music ends at 2.05 s\n3 7500 binary.spc\n"));
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Guess, EveryLineIsOneTheListTakes)
{
    // Binary fades past what an extended fade item holds (67108863 ms),
    // beside one: the default fade instead, which --list then sets.
    const Bytes item = xid6_chunk(xid6_integer(0x33, 7000 * 64));
    for (const std::string& fade : {std::string("\x00\xE1\xF5\x05", 4), std::string("\xFF\xFF\xFF\xFF", 4)}) {
        Bytes binary = program(5, -1, "");
        binary.replace(158, 19, std::string("\x16\x0C\xEA\x07\0\0\0\0\0\0\0\x10\0\0", 14) + fade + '\0');
        write_file(path("binary.spc"), binary.substr(0, 66048) + item);
        const RunResult r = guess({"binary.spc"});
        EXPECT_EQ(r.out, console_text("# binary.spc: the music ends at 2.05 s\n3 10000 binary.spc\n"));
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
    const auto line = [](const std::string& name) { return "# " + name + ": the music ends at 2.05 s\n3 10000 " + name + "\n"; };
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
        const RunResult r =
            run_ruvel({"--guess", "music/a.spc", "./other/../other/b.spc", "musical/c.spc", path("music/a.spc")}, options);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(read_file(path(c.list)), c.lines);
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
    EXPECT_EQ(r.out, console_text("# a.spc: the music ends at 2.05 s\n3 10000 a.spc\n"));
    EXPECT_EQ(r.err, console_text("ruvel: missing.spc: No such file or directory\n"
                                  "ruvel: notes.txt: No SPC file signature\n"
                                  "ruvel: short.spc: Shorter than an SPC file's sound memory and DSP registers\n"
                                  "ruvel: header.spc: Shorter than an SPC file's sound memory and DSP registers\n"));
    EXPECT_EQ(r.exit_status, 1);

    const RunResult usage = guess({});
    EXPECT_EQ(usage.out, console_text("usage : ruvel --guess file.spc...\n"));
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
    EXPECT_EQ(r.out, "# two\\nlines.spc: the music ends at 2.05 s; no line: a list line cannot hold this name\n"
                     "#  blank.spc: the music ends at 2.05 s; no line: a list line cannot hold this name\n"
                     "# blank.spc : the music ends at 2.05 s; no line: a list line cannot hold this name\n"
                     "# mid blank.spc: the music ends at 2.05 s\n3 10000 mid blank.spc\n");
    EXPECT_EQ(r.exit_status, 0);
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
    EXPECT_EQ(r.out, console_text("# spin.spc: intro 0.00 s, loop 0.00 s: song 1 s, the intro and the loop twice\n"
                                  "1 10000 spin.spc\n"));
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
    std::vector<std::string> args = {"--guess"};
    args.insert(args.end(), songs.begin(), songs.end());
    const RunResult guessed = run_ruvel(args, options);
    ASSERT_EQ(guessed.exit_status, 0) << guessed.err;
    EXPECT_EQ(guessed.out,
              console_text("# Axel-F.spc: intro 32.51 s, loop 32.77 s: song 99 s, the intro and the loop twice\n"
                           "99 10000 Axel-F.spc\n"
                           "# FFVIIPrelude.spc: intro 44.82 s, loop 92.16 s: song 230 s, the intro and the loop twice\n"
                           "230 10000 FFVIIPrelude.spc\n"
                           "# Twinkle.spc: intro 0.26 s, loop 12.29 s: song 25 s, the intro and the loop twice\n"
                           "25 10000 Twinkle.spc\n"
                           "# cputest-SPC700ADC.spc: the music ends at 25.60 s\n"
                           "26 10000 cputest-SPC700ADC.spc\n"));
    write_file(path("tracks.txt"), guessed.out);

    const RunResult listed = run_ruvel({"--list", "tracks.txt"}, options);
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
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
                  name + ": text tag, song " + line.substr(0, first) + " s, fade 10000 ms");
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
    EXPECT_EQ(exit_status(), 0);
    (void)wait_for("no line\r\n", milliseconds(5000));
    const std::string a = "# " + path("a.spc") + ": the music ends at 2.05 s\r\n3 10000 " + path("a.spc") + "\r\n";
    const std::string b = "# " + path("b.spc") + ": no note in 600 s; no line\r\n";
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
    EXPECT_EQ(exit_status(), 0);
    const std::string lines = "# " + shown + ": the music ends at 2.05 s\r\n3 10000 " + shown + "\r\n";
    EXPECT_TRUE(wait_for(lines, milliseconds(5000))) << screen_;
    EXPECT_EQ(screen_.find('\x1B'), std::string::npos) << screen_;
}

} // namespace
