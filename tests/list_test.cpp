// ruvel --list FILE: a whole collection in one run, each line a song length,
// a fade length and a file's name; and failures told on standard error,
// names escaped, where a loop that drops standard output still sees them.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

// A binary tag holding 60 s and 5000 ms.
Bytes binary_tag()
{
    // The tag marker 0x1A at 35 says that the header holds a tag. The times follow at 169 in
    // little-endian order, three bytes of seconds and four of milliseconds: 3C 00 00 is 60, and 88
    // 13 00 00 is 0x1388, which is 5000.
    return with_bytes(with_bytes(spc_image(), 35, "\x1A"), 169, Bytes("\x3C\x00\x00" "\x88\x13\x00\x00", 7));
}

// The same 60 s and 5000 ms as in binary_tag(), held as digits, so that a line too large for a
// text tag can be tried beside lines that a binary tag takes.
Bytes text_tag()
{
    Bytes image = with_bytes(spc_image(), 35, "\x1A");
    // Nineteen bytes from 158: eleven of date, then "060" at 169 and "5000" with its NUL at 172.
    // The literal is cut after the date's NUL because "\0060" in one piece would be read as the
    // octal escape \006 and a "0".
    image = with_bytes(image, 158, Bytes("01/23/2005\0" "060" "5000\0", 19));
    return with_bytes(image, 210, Bytes(1, '\0'));
}

// binary_tag() after a run that answered `song` and `fade`: the fields, and
// the extended tag added after the sound memory.
Bytes binary_times(std::uint32_t song, std::uint32_t fade)
{
    // The seven bytes at 169 to 175 are replaced and the rest of the header stays. The lines
    // expected below name no extended length for a time of 0, nor for 16777215 s with 2147483647
    // ms.
    return with_bytes(binary_tag(), 169, little_endian(song, 3) + little_endian(fade, 4)) + added_chunk(song, fade);
}

// The lists and their files lie in rips/, one folder below the one the tool mostly runs in. A name
// taken from the current folder instead of the list's would then miss its file, and the tests
// would show it.
class List : public Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        // A failed ASSERT in SetUp makes GoogleTest skip the test's body, so no test goes on
        // without the folder.
        ASSERT_EQ(mkdir(path("rips").c_str(), 0755), 0);
    }
};

// One file of the collection. Where `after` equals `before`, its lines must fail, or never reach
// it, and leave its bytes alone.
struct Track {
    std::string name;  // in rips/
    Bytes before;
    Bytes after;
};

TEST_F(List, EachLineIsARunOfItsOwn)
{
    // Windows takes no control character in a file name: there the line
    // names a file that is missing.
    const bool windows = ruvel_is_windows();
    const std::vector<Track> tracks = {
        {"01 Overture.spc", binary_tag(), binary_times(180, 10000)},
        {"02 Town Theme.spc", binary_tag(), binary_times(95, 8000)},
        {"ドラゴン 3.spc", binary_tag(), binary_times(0, 0)},
        {windows ? "bad_name.spc" : "bad\x01name.spc", binary_tag(), windows ? binary_tag() : binary_times(1, 2)},
        {"text.spc", text_tag(), text_tag()},
        {"notes.txt", "notes\n", "notes\n"},
        {"a.spc", binary_tag(), binary_tag()},
    };
    for (const Track& t : tracks)
        write_file(path("rips/" + t.name), t.before);
    // Saved by a Windows editor: a byte-order mark, CR LF line ends.
    const std::string list =
        "\xEF\xBB\xBF" "180 10000 01 Overture.spc\r\n"
        "# a comment\r\n"
        "   \t\r\n"
        "95 8000 02 Town Theme.spc  \t\r\n"
        "\t0 0 ドラゴン 3.spc\r\n"
        "1 2 bad\x01name.spc\r\n"
        "180 a.spc\r\n"
        "3.05 10000 a.spc\r\n"
        "1000 0 text.spc\r\n"
        "180 10000 missing.spc\r\n"
        "180 10000 notes.txt\r\n"
        "180 10000x a.spc";
    write_file(path("rips/tracks.txt"), list);
    RunOptions options;
    options.working_dir = dir_;  // the names are taken from the list's folder
    const std::string no_times = ": binary tag, song ";
    const std::string written_lines =
        "rips/01 Overture.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n"
        "rips/02 Town Theme.spc: binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n"
        "rips/ドラゴン 3.spc: binary tag, song 0 s, fade 0 ms\n";
    expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1,
                  written_lines + (windows ? "" : "rips/bad\\x01name.spc: binary tag, song 1 s, fade 2 ms, extended intro 1 s, extended fade 2 ms\n"),
                  (windows ? "ruvel: rips/tracks.txt:6: rips/bad\\x01name.spc: No such file or directory\n" : "") +
                  std::string("ruvel: rips/tracks.txt:7: 180 a.spc: Not a song length, a fade length and a file name\n"
                  "ruvel: rips/tracks.txt:8: rips/a.spc: Not a whole number: \"3.05\"\n"
                  "ruvel: rips/tracks.txt:9: rips/text.spc: Larger than the text tag holds, at most 999\n"
                  "ruvel: rips/tracks.txt:10: rips/missing.spc: No such file or directory\n"
                  "ruvel: rips/tracks.txt:11: rips/notes.txt: Shorter than an SPC file's header\n"
                              "ruvel: rips/tracks.txt:12: rips/a.spc: Not a whole number: \"10000x\"\n"));
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(difference(read_file(path("rips/" + t.name)), t.after), "");
    }
    EXPECT_FALSE(file_exists(path("rips/missing.spc")));
}

// Three lists without a bad line: one from standard input, one named without a folder, and an
// empty one. Each must end with status 0 and nothing on standard error.
TEST_F(List, EveryLineWrittenGivesStatusZero)
{
    write_file(path("rips/a.spc"), binary_tag());
    const std::string a = path("rips/a.spc");
    // Standard input, an absolute name, and a name whose list has no folder.
    expect_output(run_ruvel({"--list", "-"}, {"# one track\n180 10000 " + a + "\n"}), 0,
                  a + ": binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n");
    write_file(path("rips/tracks.txt"), "95 8000 a.spc\n");
    RunOptions in_rips;
    in_rips.working_dir = path("rips");
    // The extended tag added by the first run now takes the answers in place.
    expect_output(run_ruvel({"--list", "tracks.txt"}, in_rips), 0,
                  "a.spc: binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n");
    // The file equals one written once with 95 and 8000. Had the second run added another extended
    // tag instead of changing the first, the file would be longer than this.
    EXPECT_EQ(read_file(a), binary_times(95, 8000));
    // A list with no lines is no failure: nothing is printed and the status is 0.
    write_file(path("rips/empty.txt"), "");
    expect_output(run_ruvel({"--list", path("rips/empty.txt")}, {}), 0, "");
}

// A list's text in UTF-16, each unit in the byte order given, after its
// byte-order mark.
Bytes utf16(const std::u16string& text, bool big_endian)
{
    // The mark is U+FEFF in the list's own byte order, FE FF or FF FE, and is what tells a reader
    // which order follows.
    Bytes bytes = big_endian ? Bytes("\xFE\xFF", 2) : Bytes("\xFF\xFE", 2);
    for (const char16_t unit : text) {
        // Each unit is split into its two halves: 0x30C9 becomes 30 C9 in big-endian order and C9
        // 30 in little-endian order. A character beyond 16 bits is already two units in the
        // u16string, so it needs no case of its own.
        const auto high = static_cast<char>(unit >> 8U);
        const auto low = static_cast<char>(unit & 0xFFU);
        // The braces list two bytes. Parentheses would mean a count and a fill character.
        bytes += big_endian ? Bytes{high, low} : Bytes{low, high};
    }
    return bytes;
}

TEST_F(List, ReadsAListInUtf16AsWindowsWritesIt)
{
    // As PowerShell 5 writes a redirection: UTF-16 with a byte-order mark
    // and CR LF; a name in Japanese, and one beyond the 16-bit range.
    const std::u16string text = u"180 10000 a.spc\r\n# a comment\r\n95 8000 \u30C9\u30E9\u30B4\u30F3.spc\r\n"
                                u"1 2 \U0001F600.spc\r\n";
    // The names come out in UTF-8, and the files on disk are named so too: the unit 30C9 is E3 83
    // 89, and U+1F600, the pair D83D DE00 in the list, is F0 9F 98 80.
    const std::string shown_lines =
        "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n"
        "rips/\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xB4\xE3\x83\xB3.spc: binary tag, song 95 s, fade 8000 ms, "
        "extended intro 95 s, extended fade 8000 ms\n"
        "rips/\xF0\x9F\x98\x80.spc: binary tag, song 1 s, fade 2 ms, extended intro 1 s, extended fade 2 ms\n";
    RunOptions options;
    options.working_dir = dir_;
    // The files are written anew for each byte order, so the second round cannot pass on what the
    // first one left in them.
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        for (const char* name : {"a.spc", "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xB4\xE3\x83\xB3.spc", "\xF0\x9F\x98\x80.spc"})
            write_file(path(std::string("rips/") + name), binary_tag());
        write_file(path("rips/tracks.txt"), utf16(text, big_endian));
        expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 0, shown_lines);
        EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
        EXPECT_EQ(read_file(path("rips/\xF0\x9F\x98\x80.spc")), binary_times(1, 2));
    }
    // A surrogate without its pair spoils its own line alone.
    write_file(path("rips/a.spc"), binary_tag());
    std::u16string unpaired = u"1 2 x";
    unpaired += static_cast<char16_t>(0xD83D);
    unpaired += u".spc\n180 10000 a.spc\n";
    write_file(path("rips/tracks.txt"), utf16(unpaired, false));
    expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1,
                  "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n",
                  "ruvel: rips/tracks.txt:1: Not UTF-16 text\n");
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
}

// Every length of UTF-8 a UTF-16 list's names turn into, at the edges of
// each and of the surrogates, in both byte orders.
TEST_F(List, ReadsEveryCharacterOfAUtf16List)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "Windows names are UTF-16 themselves; the names' bytes are read there as wide names";
    const struct {
        const char* what;
        std::u16string unit;
        std::string utf8;
    } cases[] = {
        {"U+007F", u"\u007F", "\x7F"}, {"U+0080", u"\u0080", "\xC2\x80"}, {"U+00E9", u"\u00E9", "\xC3\xA9"},
        {"U+07FF", u"\u07FF", "\xDF\xBF"}, {"U+0800", u"\u0800", "\xE0\xA0\x80"}, {"U+D7FF", u"\uD7FF", "\xED\x9F\xBF"},
        {"U+E000", u"\uE000", "\xEE\x80\x80"}, {"U+FFFD", u"\uFFFD", "\xEF\xBF\xBD"},
        {"U+10000", u"\U00010000", "\xF0\x90\x80\x80"}, {"U+10FFFF", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    RunOptions options;
    options.working_dir = dir_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool big_endian : {false, true}) {
            const std::string name = std::string("rips/x") + c.utf8 + ".spc";
            write_file(path(name), binary_tag());
            write_file(path("rips/tracks.txt"), utf16(u"180 10000 x" + c.unit + u".spc\r\n", big_endian));
            const RunResult r = run_ruvel({"--list", "rips/tracks.txt"}, options);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(read_file(path(name)), binary_times(180, 10000));
            std::remove(path(name).c_str());
        }
    }
}

// What is no UTF-16 in a list spoils its own line alone: a surrogate just
// before the newline leaves the newline to end its line; a NUL unit is a
// NUL byte.
TEST_F(List, AUtf16LineSpoiledEndsWhereItsNewlineIs)
{
    RunOptions options;
    options.working_dir = dir_;
    for (const bool big_endian : {false, true}) {
        write_file(path("rips/a.spc"), binary_tag());
        write_file(path("rips/b.spc"), binary_tag());
        std::u16string text = u"1 2 b.spc";
        text += static_cast<char16_t>(0xD83D);
        text += u"\n180 10000 a.spc\n1 2 b";
        text += u'\0';
        text += u".spc\n";
        write_file(path("rips/tracks.txt"), utf16(text, big_endian));
        expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1,
                      "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n",
                      "ruvel: rips/tracks.txt:1: Not UTF-16 text\nruvel: rips/tracks.txt:3: Holds a NUL byte\n");
        EXPECT_EQ(read_file(path("rips/b.spc")), binary_tag());
    }
}

// A list whose first byte is 0xFF or 0xFE, without the byte-order mark's
// second byte, is UTF-8: that line fails alone.
TEST_F(List, AFirstByteOfAByteOrderMarkAloneIsNoUtf16)
{
    RunOptions options;
    options.working_dir = dir_;
    const std::pair<std::string, std::string> firsts[] = {
        {"\xFF", "\\xFF"}, {"\xFE", "\\xFE"}, {"\xFF\xFF", "\\xFF\\xFF"}, {"\xFE\xFE", "\\xFE\\xFE"}};
    for (const auto& [first, shown] : firsts) {
        SCOPED_TRACE(shown);
        write_file(path("rips/a.spc"), binary_tag());
        write_file(path("rips/tracks.txt"), first + "\n180 10000 a.spc\n");
        const RunResult r = run_ruvel({"--list", "rips/tracks.txt"}, options);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, console_text("ruvel: rips/tracks.txt:1: " + shown +
                                      ": Not a song length, a fade length and a file name\n"));
        EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
    }
}

// A line that is no UTF-16 text is that line's failure, whatever is left
// of it: a lone surrogate, one before a comment, a stray last byte. The
// lines around it are set.
TEST_F(List, EveryLineThatIsNoUtf16IsRefused)
{
    RunOptions options;
    options.working_dir = dir_;
    const std::u16string high(1, static_cast<char16_t>(0xD83D));
    const std::u16string low(1, static_cast<char16_t>(0xDE00));
    const struct {
        const char* what;
        std::u16string text;
        Bytes after;  // bytes after the text
        unsigned long line;
    } cases[] = {
        {"a line of a high surrogate alone", u"180 10000 a.spc\n" + high + u"\n", "", 2},
        {"a line of a low surrogate alone", u"180 10000 a.spc\n" + low + u"\n", "", 2},
        {"a surrogate before a comment", high + u"# a comment\n180 10000 a.spc\n", "", 1},
        {"a stray last byte", u"180 10000 a.spc\n", Bytes(1, 'x'), 2},
        {"a stray last byte after a newline", u"180 10000 a.spc\r\n", Bytes(1, '\0'), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool big_endian : {false, true}) {
            write_file(path("rips/a.spc"), binary_tag());
            write_file(path("rips/tracks.txt"), utf16(c.text, big_endian) + c.after);
            expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1,
                          "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, "
                          "extended fade 10000 ms\n",
                          "ruvel: rips/tracks.txt:" + std::to_string(c.line) + ": Not UTF-16 text\n");
            EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
        }
    }
}

// A list that never ends a line is told as soon as the line passes the
// bound, and the list goes on after it; a list that is a device is refused
// before it is read.
TEST_F(List, ALineWithoutEndIsToldAtItsBoundAndADeviceIsNoList)
{
    write_file(path("rips/a.spc"), binary_tag());
    RunOptions options;
    options.working_dir = path("rips");
    options.input = Bytes(100000, 'a') + "\n180 10000 a.spc\n";
    expect_output(run_ruvel({"--list", "-"}, options), 1,
                  "a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n",
                  "ruvel: -:1: Line longer than 8192 bytes\n");
    if (ruvel_is_windows())
        return;  // what wine's process waits in, /proc cannot tell; and wine cannot look at a host device
    // A line that does not end before the input is kept open is told all the same.
    RunOptions endless;
    endless.input = Bytes(10000, 'a');
    endless.keep_input_open = true;
    endless.timeout_seconds = 120;
    endless.stop_when_error_holds = "ruvel: -:1: Line longer than 8192 bytes\n";
    const RunResult told = run_ruvel({"--list", "-"}, endless);
    EXPECT_TRUE(told.stopped_waiting) << told.err;
    for (const char* device : {"/dev/zero", "/dev/null"})
        expect_output(run_ruvel({"--list", device}, {}), 1, "", reason_line(device, "Not a regular file or a pipe"));
}

// With nowhere to tell anything, each file is set all the same, and the
// status says that its line could not be printed.
TEST_F(List, WithStandardOutputAndErrorClosedSetsTheFilesAndFails)
{
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/tracks.txt"), "180 10000 a.spc\n");
    RunOptions closed;
    closed.close_output = true;
    closed.close_error = true;
    const RunResult r = run_ruvel({"--list", path("rips/tracks.txt")}, closed);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
}

// A song length as collectors write it, in a list and at the question.
TEST_F(List, TakesASongLengthAsMinutesAndSeconds)
{
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/b.spc"), binary_tag());
    write_file(path("rips/tracks.txt"), "3:05 10000 a.spc\n1:02:03 0 b.spc\n");
    const RunResult r = run_ruvel({"--list", path("rips/tracks.txt")}, {});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(185, 10000));
    EXPECT_EQ(read_file(path("rips/b.spc")), binary_times(3723, 0));
    write_file(path("rips/a.spc"), binary_tag());
    expect_output(run_ruvel({path("rips/a.spc")}, {"2:00\n10000\n"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(120, 10000));
}

// A dry run makes every check, writes nothing, and says what each line
// would change; its status is the real run's.
TEST_F(List, ADryRunSaysWhatWouldChangeAndWritesNothing)
{
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/held.spc"), binary_times(180, 10000));
    write_file(path("rips/text.spc"), text_tag());
    write_file(path("rips/tracks.txt"), "180 10000 a.spc\n180 10000 held.spc\n3:05 0 text.spc\n1 2 missing.spc\n");
    RunOptions options;
    options.working_dir = dir_;
    expect_output(run_ruvel({"--list", "--dry-run", "rips/tracks.txt"}, options), 1,
                  "rips/a.spc: binary tag, song 60 s -> 180 s, fade 5000 ms -> 10000 ms, "
                  "extended intro none -> 180 s, extended fade none -> 10000 ms\n"
                  "rips/held.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms"
                  "; already holds those times\n"
                  "rips/text.spc: text tag, song 60 s -> 185 s, fade 5000 ms -> 0 ms, extended intro none -> 185 s\n",
                  "ruvel: rips/tracks.txt:4: rips/missing.spc: No such file or directory\n");
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_tag());
    EXPECT_EQ(read_file(path("rips/held.spc")), binary_times(180, 10000));
    EXPECT_EQ(read_file(path("rips/text.spc")), text_tag());
    // Without the failing line, the status of a run that would write them all.
    write_file(path("rips/tracks.txt"), "180 10000 a.spc\n");
    const RunResult r = run_ruvel({"--list", "--dry-run", "rips/tracks.txt"}, options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_tag());
}

// A wrong number of arguments prints the usage on standard output. A list that cannot be read
// gives a reason on standard error and leaves standard output empty. The status is 1 in both
// cases.
TEST_F(List, TellsItsUsageAndAListThatCannotBeOpened)
{
    expect_output(run_ruvel({"--list"}, {}), 1, "usage : ruvel --list tracks.txt\n");
    expect_output(run_ruvel({"--list", "a", "b"}, {}), 1, "usage : ruvel --list tracks.txt\n");
    expect_output(run_ruvel({"--list", path("none.txt")}, {}), 1,
                  "", reason_line(path("none.txt"), "No such file or directory"));
    expect_output(run_ruvel({"--list", path("rips")}, {}), 1, "", reason_line(path("rips"), "Is a directory"));
}

TEST_F(List, ALineWithANulByteIsRefusedWhole)
{
    write_file(path("rips/a.spc"), binary_tag());
    // The length 27 is given because a plain literal would end at the NUL: 15 bytes up to "a.spc",
    // the NUL, ten bytes of " other.spc" and the newline.
    write_file(path("rips/tracks.txt"), Bytes("180 10000 a.spc\0 other.spc\n", 27));
    expect_output(run_ruvel({"--list", path("rips/tracks.txt")}, {}), 1, "",
                  "ruvel: " + path("rips/tracks.txt") + ":1: Holds a NUL byte\n");
    // A reader that took the line as a C string would see "180 10000 a.spc" and write to this
    // file. It must be unchanged.
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_tag());
}

// One list is run twice, first with no file of that name and then with one. The remark about UTF-8
// comes only with the failure, since the encoding is then the likely cause.
TEST_F(List, ANameThatIsNoUtf8AndNamesNoFileSaysTheListIsNotUtf8)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "Windows names are UTF-16: these bytes name no file there";
    // ドラゴン in Shift-JIS, as a legacy Japanese editor saves it.
    write_file(path("rips/tracks.txt"), "180 10000 \x83h\x83\x89\x83S\x83\x93.spc\n");
    RunOptions options;
    options.working_dir = dir_;
    // The second byte of a Shift-JIS character can be a plain letter, as the h and S here. Only
    // the bytes that are no UTF-8 are escaped, so the h stays readable after \x83.
    expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1, "",
                  "ruvel: rips/tracks.txt:1: rips/\\x83h\\x83\\x89\\x83S\\x83\\x93.spc: "
                  "No such file or directory; the list is not UTF-8\n");
    // Such a name is still tried: Linux names may hold any bytes.
    write_file(path("rips/\x83h\x83\x89\x83S\x83\x93.spc"), binary_tag());
    expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 0,
                  "rips/\\x83h\\x83\\x89\\x83S\\x83\\x93.spc: binary tag, song 180 s, fade 10000 ms, "
                  "extended intro 180 s, extended fade 10000 ms\n");
}

TEST_F(List, ALineTooLongAndAFileThatIsTheToolsOwnOutputAreRefused)
{
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/tracks.txt"), "180 10000 " + std::string(9000, 'n') + "\n180 10000 a.spc\n");
    // Standard output appending to the file (>>), or open on it for update
    // (1<>): under wine too, where a Unix shell's descriptor has no index.
    for (const OutputMode mode : {OutputMode::append, OutputMode::update}) {
        SCOPED_TRACE(mode == OutputMode::append ? ">>" : "1<>");
        RunOptions into_the_file;
        // The file that the list names is also where the tool's standard output goes. Writing both
        // the tag and the report line into it would damage it, so the line is refused.
        into_the_file.output_path = path("rips/a.spc");
        into_the_file.output_mode = mode;
        const RunResult run = run_ruvel({"--list", path("rips/tracks.txt")}, into_the_file);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, console_text("ruvel: " + path("rips/tracks.txt") + ":1: Line longer than 8192 bytes\n"
                                        "ruvel: " + path("rips/tracks.txt") + ":2: " + path("rips/a.spc") +
                                        ": Is the tool's standard output or error\n"));
        // Nothing may reach the file by either way, neither as a tag nor as printed text. The
        // second mode also relies on this, because the file is not written anew between the two.
        EXPECT_EQ(read_file(path("rips/a.spc")), binary_tag());
    }
}

class SharedStream : public Scratch {};

TEST_F(SharedStream, ARejectedLineIsReadToItsEndBeforeTheNextRun)
{
    if (!ruvel_launcher().empty() || ruvel_is_windows())
        GTEST_SKIP() << "runs in turn share a stream only where the C library hands back what it read ahead";
    for (const char* name : {"a.spc", "b.spc", "c.spc"})
        write_file(path(name), binary_tag());
    write_file(path("answers.txt"), "3.05 10000\n120 5000\n95 8000\n");
    const std::string tool = ruvel_binary();
    RunOptions options;
    options.input_path = path("answers.txt");
    options.working_dir = dir_;
    const RunResult runs =
        run_program({"sh", "-c", "\"$0\" a.spc; \"$0\" b.spc; \"$0\" c.spc", tool}, options);
    EXPECT_EQ(runs.err, reason_line("a.spc", "Not a whole number: \"3.05\""));
    EXPECT_EQ(read_file(path("a.spc")), binary_tag());
    EXPECT_EQ(read_file(path("b.spc")), binary_times(120, 5000));
    EXPECT_EQ(read_file(path("c.spc")), binary_times(95, 8000));
}

TEST_F(SharedStream, AByteOrderMarkBeforeTheFirstAnswerIsPassedOver)
{
    write_file(path("a.spc"), binary_tag());
    // The mark is a literal of its own because a hex escape takes as many hex digits as follow:
    // "\xBF180" would be read as one escape too large for a char.
    expect_output(run_ruvel({path("a.spc")}, {"\xEF\xBB\xBF" "180 10000\r\n"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(read_file(path("a.spc")), binary_times(180, 10000));
    // Half a mark is no answer.
    write_file(path("a.spc"), binary_tag());
    // The song length is refused before the fade is asked for, so only one prompt is printed. The
    // two bytes are no whole UTF-8 character and are therefore quoted as escapes.
    expect_output(run_ruvel({path("a.spc")}, {"\xEF\xBB" "180 10000\n"}), 1,
                  banner + song_prompt + rejected_line(text::song_rejected, 16777215),
                  reason_line(path("a.spc"), "Not a whole number: \"\\xEF\\xBB180\""));
    // Only at the very start.
    expect_output(run_ruvel({path("a.spc")}, {"180 \xEF\xBB\xBF" "10000\n"}), 1,
                  banner + song_prompt + fade_prompt + rejected_line(text::fade_rejected, 2147483647),
                  reason_line(path("a.spc"), "Not a whole number: \"\xEF\xBB\xBF" "10000\""));
}

} // namespace

namespace {

// One line's answers, as a list gives them, and what the line leaves.
struct ListAnswers {
    std::string words;  // before the name
    Bytes before;
    Bytes after;
    std::string out;    // after "rips/a.spc: "
    std::string reason; // after "ruvel: rips/tracks.txt:1: rips/a.spc: "
    std::string told = "";  // likewise: the players that will play other times
};

// Adds the usual run to List: the text becomes rips/tracks.txt and the tool starts one folder
// above, so names are reported as "rips/..." and reasons begin with "rips/tracks.txt:".
class ListPinned : public List {
protected:
    RunResult run_list(const std::string& list)
    {
        write_file(path("rips/tracks.txt"), list);
        RunOptions options;
        options.working_dir = dir_;
        return run_ruvel({"--list", "rips/tracks.txt"}, options);
    }
};

TEST_F(ListPinned, AnswersAreTakenAndRefusedAsAtThePrompt)
{
    const Bytes text = text_tag();
    const Bytes text_written = with_bytes(text, 169, "999" "99999") + added_chunk(999, 99999);
    const std::string binary_line = "binary tag, song 16777215 s, fade 2147483647 ms\n";
    const ListAnswers cases[] = {
        {"-5 0", binary_tag(), binary_tag(), "", "Not a whole number: \"-5\""},
        {"+180 -0", binary_tag(), binary_times(180, 0), "binary tag, song 180 s, fade 0 ms, extended intro 180 s\n", ""},
        {"+ 0", binary_tag(), binary_tag(), "", "Not a whole number: \"+\""},
        {"0 4294967296", binary_tag(), binary_tag(), "", "Larger than the binary tag holds, at most 2147483647"},
        {"16777215 2147483647", binary_tag(), binary_times(16777215, 2147483647), binary_line, "",
         "ZXTune plays a fade of 4294967295 ms; espctag plays a song of 167 s and a fade of 21474 ms"},
        {"16777216 0", binary_tag(), binary_tag(), "", "Larger than the binary tag holds, at most 16777215"},
        {"0 2147483648", binary_tag(), binary_tag(), "", "Larger than the binary tag holds, at most 2147483647"},
        {"999 99999", text, text_written,
         "text tag, song 999 s, fade 99999 ms, extended intro 999 s, extended fade 99999 ms\n", "",
         "libgme plays a fade of 9999 ms"},
        {"1000 0", text, text, "", "Larger than the text tag holds, at most 999"},
        {"0 100000", text, text, "", "Larger than the text tag holds, at most 99999"},
    };
    for (const ListAnswers& c : cases) {
        SCOPED_TRACE(c.words);
        write_file(path("rips/a.spc"), c.before);
        const RunResult run = run_list(c.words + " a.spc\n");
        const std::string told = c.reason.empty() ? c.told : c.reason;
        expect_output(run, c.reason.empty() ? 0 : 1, c.out.empty() ? "" : "rips/a.spc: " + c.out,
                      told.empty() ? "" : "ruvel: rips/tracks.txt:1: rips/a.spc: " + told + "\n");
        EXPECT_EQ(difference(read_file(path("rips/a.spc")), c.after), "");
    }
}

// The bad line comes first and a good one last, so a status taken only from the last line would be
// 0 here. The good line must be carried out whichever way the first one fails.
TEST_F(ListPinned, AnyLineThatFailsGivesStatusOne)
{
    const std::string good = "rips/b.spc: binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n";
    const std::pair<std::string, std::string> cases[] = {
        {"x 0 a.spc", "rips/a.spc: Not a whole number: \"x\""},
        {"180 10000 missing.spc", "rips/missing.spc: No such file or directory"},
        {"1000 0 text.spc", "rips/text.spc: Larger than the text tag holds, at most 999"},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        write_file(path("rips/a.spc"), binary_tag());
        write_file(path("rips/b.spc"), binary_tag());
        write_file(path("rips/text.spc"), text_tag());
        expect_output(run_list(line + "\n95 8000 b.spc\n"), 1, good, "ruvel: rips/tracks.txt:1: " + reason + "\n");
    }
}

TEST_F(ListPinned, AFailedWriteAndAListThatCannotBeReadAreTold)
{
    if (!calls_can_fail())
        GTEST_SKIP() << "strace is not installed, or would count qemu's calls";
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/tracks.txt"), "180 10000 a.spc\n");
    RunOptions options;
    options.working_dir = dir_;
    // The first pwrite64 on the file fails with an I/O error. The reason must name the list's
    // line, and no report may claim that the times were set.
    options.through = with_failing_calls(path("rips/a.spc"), "pwrite64", "EIO", "1");
    expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1, "",
                  "ruvel: rips/tracks.txt:1: rips/a.spc: Input/output error\n");
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_tag());
    // The list's second read, of its second 4 KiB, fails after "180 10000 a.s":
    // that line was never read whole, and nothing is done with it.
    write_file(path("rips/a.s"), binary_tag());
    write_file(path("rips/b.spc"), binary_tag());
    const std::string first = "95 8000 b.spc\n";
    // Sized so that the first 4096 bytes end inside the last line: 14 bytes of `first`, 4069 of
    // comment with its "#" and newline, and the 13 of "180 10000 a.s".
    const std::string padding = "#" + std::string(4096 - 13 - first.size() - 2, '-') + "\n";
    write_file(path("rips/tracks.txt"), first + padding + "180 10000 a.spc\n");
    options.through = with_failing_calls(path("rips/tracks.txt"), "read", "EIO", "2");
    // b.spc was read whole in the first part and is written. The failure belongs to the list and
    // not to a line, so its reason has no line number.
    expect_output(run_ruvel({"--list", "rips/tracks.txt"}, options), 1,
                  "rips/b.spc: binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n",
                  "ruvel: rips/tracks.txt: Input/output error\n");
    // a.s exists so that the cut line would find a file if it were taken for a whole one.
    EXPECT_EQ(difference(read_file(path("rips/a.s")), binary_tag()), "");
    EXPECT_EQ(difference(read_file(path("rips/a.spc")), binary_tag()), "");
    if (ruvel_is_windows() || !ruvel_launcher().empty())
        return;
    // The process's own memory reads as a file whose first page cannot be read.
    expect_output(run_ruvel({"--list", "/proc/self/mem"}, {}), 1, "", reason_line("/proc/self/mem", "Input/output error"));
}

// Files with different tags in one list must not affect each other: the APE tag of the first is
// updated, and the second gets none.
TEST_F(ListPinned, NamesAreTakenWhereTheListSaysAndEachFileGetsItsOwnTags)
{
    // An absolute name as it is; a line of a lone CR passed over; a file with
    // an APE tag beside one without.
    const Bytes ape_before = binary_tag() + ape_tag({ape_item("Spc_length", "1000")});
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0755), 0);
    write_file(path("elsewhere/b.spc"), binary_tag());
    write_file(path("rips/a.spc"), ape_before);
    const RunResult run = run_list("\r\n180 10000 a.spc\r\n\r\n95 8000 " + path("elsewhere/b.spc") + "\r\n");
    expect_output(run, 0,
                  "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms, "
                  "APE song 180 s, APE fade 10000 ms\n" +
                      path("elsewhere/b.spc") +
                      ": binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n");
    // The extended tag goes between the sound memory and the APE tag, which stays last. The APE
    // length is in milliseconds, so 180 s is written as 180000, and the fade item that was missing
    // is added.
    EXPECT_EQ(read_file(path("rips/a.spc")),
              with_bytes(binary_tag(), 169, fields_180_10000) + chunk_180_10000 +
                  ape_tag({ape_item("Spc_length", "180000"), ape_item("Spc_fade", "10000")}));
    EXPECT_EQ(read_file(path("elsewhere/b.spc")), binary_times(95, 8000));
    // From standard input, relative names are the current folder's.
    write_file(path("rips/a.spc"), binary_tag());
    // The list has no folder when it comes from standard input, so here the name itself must say
    // "rips/".
    RunOptions in_dir{"180 10000 rips/a.spc\n"};
    in_dir.working_dir = dir_;
    expect_output(run_ruvel({"--list", "-"}, in_dir), 0,
                  "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n");
}

// Reports and reasons take different streams into one file. Output to a file is usually buffered,
// so a report must be flushed before the next reason is written, or the reasons would come first.
TEST_F(ListPinned, LinesAndReasonsReachOneFileInListOrder)
{
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/b.spc"), binary_tag());
    write_file(path("rips/tracks.txt"), "180 10000 a.spc\nx 0 a.spc\n95 8000 b.spc\n180 10000 missing.spc\n");
    const std::string log = path("log.txt");
    write_file(log, "");
    RunOptions both;
    both.working_dir = dir_;
    both.output_path = log;
    both.error_path = log;
    // Appending puts each write at the file's end, wherever the other stream has written. With
    // positions of their own, the two could write over each other.
    both.output_mode = OutputMode::append;
    EXPECT_EQ(run_ruvel({"--list", "rips/tracks.txt"}, both).exit_status, 1);
    EXPECT_EQ(read_file(log),
              console_text("rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n"
                           "ruvel: rips/tracks.txt:2: rips/a.spc: Not a whole number: \"x\"\n"
                           "rips/b.spc: binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n"
                           "ruvel: rips/tracks.txt:4: rips/missing.spc: No such file or directory\n"));
}

} // namespace

namespace {

TEST_F(ListPinned, WindowsNamesWithDriveLettersAndBackslashes)
{
    if (!ruvel_is_windows())
        GTEST_SKIP() << "drive letters and backslashes are Windows's";
    // Under wine, Z: is the Unix root.
    std::string windows_dir = "Z:" + dir_;
    for (char& c : windows_dir)
        c = c == '/' ? '\\' : c;
    ASSERT_EQ(mkdir(path("rips/sub").c_str(), 0755), 0);
    write_file(path("rips/a.spc"), binary_tag());
    write_file(path("rips/sub/b.spc"), binary_tag());
    // The first name has a drive letter and is taken as it is. The second is relative and is
    // joined to the list's folder with a slash, so it is shown with both kinds of separator,
    // "rips/sub\\b.spc".
    const RunResult run = run_list("180 10000 " + windows_dir + "\\rips\\a.spc\r\n95 8000 sub\\b.spc\r\n");
    // Shown with each backslash doubled, as every name is.
    std::string shown_dir;
    for (const char c : windows_dir)
        shown_dir += c == '\\' ? std::string("\\\\") : std::string(1, c);
    expect_output(run, 0,
                  shown_dir + "\\\\rips\\\\a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, "
                              "extended fade 10000 ms\n"
                              "rips/sub\\\\b.spc: binary tag, song 95 s, fade 8000 ms, extended intro 95 s, extended fade 8000 ms\n");
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
    EXPECT_EQ(read_file(path("rips/sub/b.spc")), binary_times(95, 8000));
}

} // namespace

namespace {

TEST_F(ListPinned, AnInterruptBetweenTwoFilesEndsTheRun)
{
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "signals are those of the native process";
    // Stops are held only while a file is written: a run over many files
    // ends at an interrupt, leaving the files after it as they were.
    std::string list;
    for (int i = 0; i < 3000; ++i) {
        write_file(path("rips/" + std::to_string(i) + ".spc"), binary_tag());
        list += "180 10000 " + std::to_string(i) + ".spc\n";
    }
    write_file(path("rips/tracks.txt"), list);
    write_file(path("empty.txt"), "");
    const pid_t child = start_quietly({"--list", path("rips/tracks.txt")}, path("empty.txt"));
    ASSERT_GT(child, 0);
    // Once the run is under way: its first file written.
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && read_file(path("rips/0.spc")) == binary_tag()) {
        ended = waitpid(child, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ended, 0) << "the run ended before it wrote a file";
    kill(child, SIGINT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run went on to its end";
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(read_file(path("rips/2999.spc")), binary_tag());
    // Every file is whole: as it was, or with both answers.
    int written = 0;
    for (int i = 0; i < 3000; ++i) {
        const Bytes now = read_file(path("rips/" + std::to_string(i) + ".spc"));
        ASSERT_TRUE(now == binary_tag() || now == binary_times(180, 10000)) << i;
        written += now == binary_tag() ? 0 : 1;
    }
    EXPECT_GE(written, 1);
    EXPECT_LT(written, 3000);
}

} // namespace

namespace {

TEST_F(ListPinned, ANameThatIsNoUtf8NeverOpensThePreviousLinesFile)
{
    // On Windows such a name cannot be turned into a wide one; the line
    // fails, and the file of the line before it stays as that line left it.
    write_file(path("rips/a.spc"), binary_tag());
    const RunResult run = run_list("180 10000 a.spc\n95 8000 \xFF.spc\n");
    expect_output(run, 1,
                  "rips/a.spc: binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n",
                  "ruvel: rips/tracks.txt:2: rips/\\xFF.spc: No such file or directory; the list is not UTF-8\n");
    // Had the second line fallen back on the name before it, the file would hold 95 and 8000.
    EXPECT_EQ(read_file(path("rips/a.spc")), binary_times(180, 10000));
}

} // namespace
