// ruvel --show: one line per file with what its header and extended tag
// hold, read alone, nothing asked and nothing written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

// A binary tag's date (day, month, year) and times, then the artist.
const Bytes binary_date(Bytes("\x16\x0C\xEA\x07", 4) + Bytes(7, '\0'));

// An extended tag with the intro and fade length items, as ticks.
Bytes with_extended_tag(const Bytes& image, std::uint32_t intro, std::uint32_t fade)
{
    // Both go in as raw ticks, 64000 to a second and 64 to a millisecond, so that a case can hold
    // a fraction: 1 tick of fade is 0.015625 ms.
    return image + xid6_chunk(xid6_integer(0x30, intro) + xid6_integer(0x33, fade));
}

// One case of --show: `file` is written before the run and is also what must still be there after
// it.
struct Shown {
    std::string what;
    Bytes file;
    std::string line;  // after "FILE: "
};

class Show : public Scratch {};

TEST_F(Show, EachFileGetsItsLineAndStaysAsItWas)
{
    // Each time fills its field, 3 digits and 5, with no NUL to end it. The literal is split after
    // \0 because the 1 behind it would join the octal escape.
    const Bytes text = tagged(Bytes("12/22/2026\0" "180" "10000", 19));
    // A time that is no number is quoted, its control bytes escaped: the fade "-\x005\x00\x00" is
    // a minus, a NUL, a 5 and two NULs of padding. Binary times end at 2^24 - 1 in three bytes and
    // 2^32 - 1 in four. APE times are both held in milliseconds, so 83500 shows as 83.5 s. In the
    // long values, 4095 blanks and a sign fill the first 4096 bytes, and what follows the sign
    // comes with the next read. An image of 255 bytes is one short of a header.
    const Shown cases[] = {
        {"text tag", text, "text tag, song 180 s, fade 10000 ms"},
        {"text tag as the tool writes it", tagged(Bytes("12/22/2026\0" "049" "5000\0", 19)),
         "text tag, song 49 s, fade 5000 ms"},
        {"text tag with no times", tagged(Bytes("12/22/2026", 10)), "text tag, song not set, fade not set"},
        {"text tag holding no numbers", tagged(Bytes("12/22/2026\0" "1:2" "-\0" "5", 17)),
         "text tag, song \"1:2\", fade \"-\\x005\\x00\\x00\""},
        {"text tag, zeros", tagged(Bytes("12/22/2026\0" "000" "00000", 19)), "text tag, song 0 s, fade 0 ms"},
        {"binary tag", tagged(binary_date + fields_180_10000), "binary tag, song 180 s, fade 10000 ms"},
        {"binary tag at its largest", tagged(binary_date + Bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7)),
         "binary tag, song 16777215 s, fade 4294967295 ms"},
        {"no tag", spc_image(), "no tag"},
        {"extended tag", with_extended_tag(text, 63 * 64000, 7830 * 64),
         "text tag, song 180 s, fade 10000 ms, extended intro 63 s, extended fade 7830 ms"},
        {"half a second", with_extended_tag(spc_image(), 32000, 32), "no tag, extended intro 0.5 s, extended fade 0.5 ms"},
        {"extended tag in fractions", with_extended_tag(spc_image(), 32000 + 1, 1),
         "no tag, extended intro 0.500015625 s, extended fade 0.015625 ms"},
        {"APE tag", spc_image() + ape_tag({ape_item("Spc_length", "83500"), ape_item("SPC_FADE", "7000")}),
         "no tag, APE song 83.5 s, APE fade 7000 ms"},
        {"APE tag, leading zeros and text after the number", spc_image() + ape_tag({ape_item("spc_length", "0180000 ms")}),
         "no tag, APE song 180 s"},
        {"APE tag with the fade alone", text + ape_tag({ape_item("Spc_fade", "1")}),
         "text tag, song 180 s, fade 10000 ms, APE fade 1 ms"},
        {"APE tag without times", spc_image() + ape_tag({ape_item("Title", "x")}), "no tag, APE tag without times"},
        {"APE tag, first of duplicate items", spc_image() + ape_tag({ape_item("Spc_length", "1000"), ape_item("Spc_length", "2000")}),
         "no tag, APE song 1 s"},
        // Values as C's atoi reads them, also where a value is longer than one
        // read of 4 KiB: blanks, one sign, digits.
        {"APE values: a blank after the sign, minutes and seconds",
         spc_image() + ape_tag({ape_item("Spc_length", "+ 83000"), ape_item("Spc_fade", "3:00")}),
         "no tag, APE song 0 s, APE fade 3 ms"},
        {"APE values: two signs, a digit past 9", spc_image() + ape_tag({ape_item("Spc_length", "+-83000"), ape_item("Spc_fade", "7:")}),
         "no tag, APE song 0 s, APE fade 7 ms"},
        {"APE values longer than a read: the sign at its end, a blank after it",
         spc_image() + ape_tag({ape_item("Spc_length", std::string(4095, ' ') + "+ 83000"),
                                ape_item("Spc_fade", std::string(4095, ' ') + "+7000")}),
         "no tag, APE song 0 s, APE fade 7000 ms"},
        {"APE values longer than a read: blanks, then digits, across it",
         spc_image() + ape_tag({ape_item("Spc_length", std::string(4096, ' ') + "83000"),
                                ape_item("Spc_fade", std::string(4094, '0') + "7000")}),
         "no tag, APE song 83 s, APE fade 7000 ms"},
        {"duplicate extended items, the first of each",
         spc_image() + xid6_chunk(xid6_integer(0x30, 64000) + xid6_integer(0x33, 64) + xid6_integer(0x30, 128000) +
                                  xid6_integer(0x33, 128)),
         "no tag, extended intro 1 s, extended fade 1 ms"},
        {"a name and text fields with control bytes, escaped", tagged(Bytes("12/22/2026\0" "\x1B[2" "J\n\x7F\t\0", 19)),
         "text tag, song \"\\x1B[2\", fade \"J\\n\\x7F\\t\\x00\""},
        {"not an SPC file", "notes\n", "not an SPC file"},
        {"a header cut short", spc_image(255), "not an SPC file"},
    };
    // The cases share one path; write_file truncates, so a longer file from the case before leaves
    // nothing behind.
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string spc = path("song.spc");
        write_file(spc, c.file);
        RunOptions options;
        options.keep_input_open = true;  // nothing is asked
        expect_output(run_ruvel({"--show", spc}, options), 0, spc + ": " + c.line + "\n");
        EXPECT_EQ(difference(read_file(spc), c.file), "");
    }
}

TEST_F(Show, SeveralFilesInTurnAndTheFailuresOnStandardError)
{
    const Bytes binary = tagged(binary_date + fields_180_10000);
    const std::string first = path("first.spc");
    const std::string notes = path("notes.txt");
    const std::string last = path("last.spc");
    const std::string missing = path("missing.spc");
    write_file(first, binary);
    write_file(notes, "notes\n");
    write_file(last, spc_image());

    // A file that is not SPC counts as an answer, not a failure: its line goes to standard output
    // and the status stays 0.
    expect_output(run_ruvel({"--show", first, notes, last}, {}), 0,
                  first + ": binary tag, song 180 s, fade 10000 ms\n" + notes + ": not an SPC file\n" + last +
                      ": no tag\n");
    // Each file's tags are its own: nothing of one is shown for the next.
    const std::string tagged_file = path("tagged.spc");
    write_file(tagged_file, with_extended_tag(spc_image(), 64000, 64) + ape_tag({ape_item("Spc_length", "2000")}));
    // The untagged file stands between two readings of the tagged one: its line must be bare, and
    // the third must show the tags again.
    expect_output(run_ruvel({"--show", tagged_file, last, tagged_file}, {}), 0,
                  tagged_file + ": no tag, extended intro 1 s, extended fade 1 ms, APE song 2 s\n" + last +
                      ": no tag\n" + tagged_file + ": no tag, extended intro 1 s, extended fade 1 ms, APE song 2 s\n");
    // A file that cannot be read gets no line, its reason, and status 1;
    // the files after it are still shown.
    expect_output(run_ruvel({"--show", missing, first, dir_, last}, {}), 1,
                  first + ": binary tag, song 180 s, fade 10000 ms\n" + last + ": no tag\n",
                  reason_line(missing, "No such file or directory") + reason_line(dir_, "Is a directory"));
    // Neither the runs nor the failures in them may change a file or create the missing one.
    EXPECT_EQ(read_file(first), binary);
    EXPECT_FALSE(file_exists(missing));
}

TEST_F(Show, OutputThatCannotBeWrittenFails)
{
    const std::string spc = path("song.spc");
    write_file(spc, spc_image());
    RunOptions full;
    // /dev/full opens as usual and refuses each write for lack of space, so the failure appears
    // only once output is written, and the status has to tell of it.
    full.output_path = "/dev/full";
    EXPECT_EQ(run_ruvel({"--show", spc}, full).exit_status, 1);
    write_file(path("tracks.txt"), "180 10000 song.spc\n");
    EXPECT_EQ(run_ruvel({"--list", path("tracks.txt")}, full).exit_status, 1);
}

TEST_F(Show, ClosesEachFileBeforeTheNext)
{
    // Twenty files with room for a dozen open at once.
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "the limit would be the launcher's";
    std::vector<std::string> args = {"--show"};
    std::string lines;
    // Arguments and expected lines grow together, which keeps them in the same order.
    for (int i = 0; i < 20; ++i) {
        const std::string spc = path(std::to_string(i) + ".spc");
        write_file(spc, spc_image());
        args.push_back(spc);
        lines += spc + ": no tag\n";
    }
    RunOptions few;
    // With standard input, output and error open, at most nine descriptors are left: a run that
    // kept its files open would fail by the tenth.
    few.open_files_limit = 12;
    expect_output(run_ruvel(args, few), 0, lines);
}

TEST_F(Show, WithoutFilesShowsItsUsage)
{
    // The usage is expected on standard output, yet with status 1.
    expect_output(run_ruvel({"--show"}, {}), 1, show_usage);
}

} // namespace
