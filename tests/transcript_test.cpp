// What a user's script sees, byte for byte, written out here rather than
// taken from the tool's own texts: a reworded prompt or message fails this
// test, since scripts and their logs match those lines.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "tool_run.h"

namespace {

// One row of the table below, filled by brace initialization in member order, so a new member
// belongs at the end or every row must change. In the options column a braced string becomes the
// run's standard input through the RunOptions constructor, and {} leaves that input empty.
struct Transcript {
    std::string what;
    std::vector<std::string> args;  // after the tool's name; "@SPC@" stands for the file
    // Written to the scratch file before the row's run, even where the command line names no file.
    Bytes file;
    RunOptions options;
    // The exit status; a run ended by a signal reads -1 in RunResult, so no row can mistake one
    // for a failure the tool reported itself.
    int status;
    // Everything expected on standard output, with "\n" line ends; the loop turns them into the
    // build's own before it compares.
    std::string out;
    std::string err;  // "@SPC@" stands for the file's path
};

class Golden : public Scratch {};

// Puts the file's path in place of each mark, in arguments and expected texts alike, since the
// path is known only once the test runs. Text without a mark comes back as it was.
std::string with_path(std::string text, const std::string& spc)
{
    const std::string mark = "@SPC@";
    // The search goes on behind the path just put in, so a path that held the mark itself would
    // not be replaced again without end. In "@SPC@.missing" the five characters at 0 give way to
    // the path, and the next look starts at ".missing".
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + spc.size()))
        text.replace(at, mark.size(), spc);
    return text;
}

TEST_F(Golden, EveryLineAsAScriptSeesIt)
{
    const Bytes binary = with_bytes(spc_image(), 35, "\x1A");
    const Bytes text_tag = with_bytes(with_bytes(binary, 158, Bytes("12/22/2026\0" "180" "10000", 19)), 210,
                                      Bytes(1, '\0'));
    // Times of nothing: what each player does then.
    const Bytes no_times = with_bytes(binary, 169, Bytes(7, '\0'));
    RunOptions limited{"180 10000\n"};
    limited.file_size_limit = 100;
    const Transcript transcripts[] = {
        {"a run", {"@SPC@"}, binary, {"180\n10000\n"}, 0,
         "Ruvel v0.001\nSong time in seconds (0=no end):\nSong fade out time in ms (0=no fade):\n", ""},
        {"no file", {}, binary, {}, 1, "Ruvel v0.001\nusage : ruvel file.spc\n", ""},
        {"a missing file", {"@SPC@.missing"}, binary, {}, 1, "Ruvel v0.001\nunable to open spc file\n",
         "ruvel: @SPC@.missing: No such file or directory\n"},
        {"not an SPC file", {"@SPC@"}, "notes\n", {}, 1, "Ruvel v0.001\nnot an spc file\n",
         "ruvel: @SPC@: Shorter than an SPC file's header\n"},
        {"a song length refused", {"@SPC@"}, binary, {"abc\n"}, 1,
         "Ruvel v0.001\nSong time in seconds (0=no end):\nsong time must be a whole number from 0 to 16777215\n",
         "ruvel: @SPC@: Not a whole number: \"abc\"\n"},
        {"a fade length refused in a text tag", {"@SPC@"}, text_tag, {"180 100000\n"}, 1,
         "Ruvel v0.001\nSong time in seconds (0=no end):\nSong fade out time in ms (0=no fade):\n"
         "fade out time must be a whole number from 0 to 99999\n",
         "ruvel: @SPC@: Larger than the text tag holds, at most 99999\n"},
        {"a write refused", {"@SPC@"}, binary, limited, 1,
         "Ruvel v0.001\nSong time in seconds (0=no end):\nSong fade out time in ms (0=no fade):\n"
         "unable to write spc file\n",
         "ruvel: @SPC@: File too large\n"},
        {"--show", {"--show", "@SPC@"}, text_tag, {}, 0, "@SPC@: text tag, song 180 s, fade 10000 ms\n", ""},
        {"--show without a file", {"--show"}, binary, {}, 1, "usage : ruvel --show file.spc...\n", ""},
        {"--list without a list", {"--list"}, binary, {}, 1, "usage : ruvel --list tracks.txt\n", ""},
        {"--players without a file", {"--players"}, binary, {}, 1, "usage : ruvel --players file.spc...\n", ""},
        {"--players on a text tag", {"--players", "@SPC@"}, text_tag, {}, 0,
         "@SPC@: text tag, song 180 s, fade 10000 ms\n"
         "  foobar2000: song 180 s, fade 1000 ms, from the text tag\n"
         "  libgme: song 180 s, fade 1000 ms, from the text tag\n"
         "  Cog: song 180 s, fade 1000 ms, from the text tag\n"
         "  DeaDBeeF: song 180 s, never a file's fade, from the text tag\n"
         "  SPCPlay: song 180 s, fade 10000 ms, from the text tag\n"
         "  Rockbox: song 180 s, fade 10000 ms, from the text tag\n"
         "  Kodi: song 180 s, never a file's fade, from the text tag\n"
         "  bsnes-plus: song 180 s, never a file's fade, from the text tag\n"
         "  ZXTune: song 180 s, fade 10000 ms, from the text tag\n"
         "  espctag: song 180 s, fade 10000 ms, from the text tag\n", ""},
        {"--players on a binary tag with an extended tag", {"--players", "@SPC@"},
         no_times + xid6_chunk(xid6_integer(0x30, 180 * 64000) + xid6_integer(0x33, 10000 * 64)), {}, 0,
         "@SPC@: binary tag, song 0 s, fade 0 ms, extended intro 180 s, extended fade 10000 ms\n"
         "  foobar2000: its default length, fade 10000 ms, from the binary tag and the extended tag\n"
         "  libgme: its default length, no fade, from the binary tag\n"
         "  Cog: its default length, fade 10000 ms, from the binary tag and the extended tag\n"
         "  DeaDBeeF: its default length, never a file's fade, from the binary tag and the extended tag\n"
         "  SPCPlay: its default length, no fade, from the text tag\n"
         "  Rockbox: its default length, no fade, from the binary tag\n"
         "  Kodi: song 180 s, never a file's fade, from the extended tag\n"
         "  bsnes-plus: its default length, never a file's fade, from the binary tag\n"
         "  ZXTune: its default length, fade 10000 ms, from the extended tag\n"
         "  espctag: its default length, no fade, from the binary tag\n", ""},
        {"--players on an APE tag", {"--players", "@SPC@"},
         no_times + ape_tag({ape_item("Spc_length", "20904"), ape_item("Spc_fade", "5000")}), {}, 0,
         "@SPC@: binary tag, song 0 s, fade 0 ms, APE song 20.904 s, APE fade 5000 ms\n"
         "  foobar2000: song 20.904 s, fade 5000 ms, from the APE tag\n"
         "  libgme: its default length, no fade, from the binary tag\n"
         "  Cog: its default length, no fade, from the binary tag\n"
         "  DeaDBeeF: its default length, never a file's fade, from the binary tag\n"
         "  SPCPlay: its default length, no fade, from the text tag\n"
         "  Rockbox: its default length, no fade, from the binary tag\n"
         "  Kodi: its default length, never a file's fade, from the binary tag\n"
         "  bsnes-plus: its default length, never a file's fade, from the binary tag\n"
         "  ZXTune: its default length, no fade, from the text tag\n"
         "  espctag: its default length, no fade, from the binary tag\n", ""},
        {"--help", {"--help"}, binary, {}, 0,
         "usage : ruvel file.spc\n"
         "usage : ruvel --show file.spc...\n"
         "usage : ruvel --list tracks.txt\n"
         "usage : ruvel --players file.spc...\n"
         "usage : ruvel --times file.spc...\n"
         "usage : ruvel --guess [--loops N] [--fade MS] file.spc...\n"
         "usage : ruvel --wav file.spc out.wav\n"
         "Sets the song length and the fade length in the ID666 tag of an SPC file's\n"
         "header, in place, and leaves every other byte alone. It asks two questions:\n"
         "  Song time in seconds (0=no end):       a whole number from 0 to 16777215, or m:ss or h:mm:ss\n"
         "  Song fade out time in ms (0=no fade):  a whole number from 0 to 2147483647\n"
         "In a tag that keeps its times as text, from 0 to 999 and from 0 to 99999;\n"
         "with an extended (xid6) tag's intro or fade, up to 67108 s or 67108863 ms;\n"
         "with foobar2000's APE tag, up to 2147483 s. Those tags get the answers too.\n"
         "A file without an extended tag, where nothing but foobar2000's tag follows its\n"
         "sound memory, gets one of both times. A file that is not an SPC file is left alone.\n"
         "The answers are typed at the console, or come from standard input (a pipe,\n"
         "a file), one per line or both on one line:\n" +
             std::string(ruvel_is_windows() ? "  ruvel.exe song.spc < answers.txt\n"
                                          : "  printf '180 10000\\n' | ruvel song.spc\n"
                                            "  ruvel song.spc < answers.txt\n") +
             "Nothing is written unless both answers are good, and nothing may follow the\n"
         "fade length on its line. The exit status is 0 when both answers were written,\n"
         "1 otherwise; every failure is told on standard error with its reason.\n"
         "--show prints one line per file, its tag's layout and the times it holds\n"
         "(and its extended and APE tags'), and writes nothing; status 0 when all were\n"
         "shown.\n"
         "--list reads lines of a song length, a fade length and a file name, and sets\n"
         "each file's times; status 0 when every line was written.\n"
         "--players prints the --show line, then what each popular player plays: its\n"
         "song length, its fade and the tag it takes them from; it writes nothing.\n"
         "--times prints the list line that sets the times each file holds now.\n"
         "--guess plays each file's sound program for up to 600 s, finds where its music\n"
         "starts over (or where its sound ends), and prints a list for --list to read: a\n"
         "comment line per file, how sure it is and what the tag holds now, and a line\n"
         "of its length (the intro and the loop twice, or N times with --loops N), its\n"
         "fade and its name. It writes nothing; status 0 when every file was read.\n"
         "--wav writes the music as players play it by the tag's times to a new WAV\n"
         "file; status 0 when it was written whole.\n" +
             std::string(ruvel_is_windows() ? "README.md, beside ruvel.exe, says more.\n" : "man ruvel says more.\n"),
         ""},
    };
    const std::string spc = path("song.spc");
    for (const Transcript& t : transcripts) {
        SCOPED_TRACE(t.what);
        if (t.options.file_size_limit >= 0 && !ruvel_launcher().empty())
            continue;  // the limit would be the launcher's
        write_file(spc, t.file);
        std::vector<std::string> args;
        for (const std::string& arg : t.args)
            args.push_back(with_path(arg, spc));
        const RunResult run = run_ruvel(args, t.options);
        EXPECT_EQ(run.exit_status, t.status);
        EXPECT_EQ(run.out, console_text(with_path(t.out, spc)));
        EXPECT_EQ(run.err, console_text(with_path(t.err, spc)));
    }
}

// Reads a file whole, in binary mode so that no byte is changed on the way. An unreadable file is
// recorded as a failure and gives an empty string; an ASSERT cannot be used here, as it returns no
// value.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes each string constant out of the source of messages.h and looks for it in the manual page,
// so a message added or reworded there fails until the page has it too.
TEST(Manual, HoldsEveryTextTheToolPrints)
{
    // The manual page's text as a reader sees it: its escapes undone.
    std::string manual = file_text(RUVEL_SOURCE_DIR "/man/ruvel.1.in");
    // The backslash escape must come last. Undone first, it would turn "\e-" into "\-", which the
    // next round would then shorten to "-", and the reader's backslash would be lost.
    for (const auto& [escape, plain] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(dq", "\""},
                                        {"\\(aq", "'"}, {"\\e", "\\"}}) {
        // Each replacement is one character long, so going on at the next position skips just that
        // character: "\-\-show" becomes "--show" in two steps.
        for (std::size_t at = manual.find(escape); at != std::string::npos; at = manual.find(escape, at + 1))
            manual.replace(at, escape.size(), plain);
    }
    const std::string messages = file_text(RUVEL_SOURCE_DIR "/src/messages.h");
    // Only declarations spelled exactly so are found; a constant declared in another way would go
    // unchecked.
    const std::string start = "constexpr const char* ";
    int texts = 0;
    for (std::size_t at = messages.find(start); at != std::string::npos; at = messages.find(start, at + 1)) {
        const std::size_t name = at + start.size();
        const std::size_t open = messages.find(" = \"", name);
        // The mark before a text is four characters long, hence the 4. For x = "abc "; the text
        // starts at the a and ends before the closing quote. It is taken as the source spells it,
        // so an escape keeps its backslash.
        const std::size_t close = messages.find("\";", open + 4);
        // Stops the test here, since without an end the length computed next would mean nothing.
        ASSERT_NE(close, std::string::npos) << "a text in messages.h without its end";
        std::string text = messages.substr(open + 4, close - open - 4);
        // The check for an empty text comes first because back() may not be called on one.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();  // a text that the tool follows with a number
        ++texts;
        // The text has to stand unbroken on one line of the page, as a line break inside it would
        // not match a space. The constant's name is printed with it, and the loop goes on to
        // report every text that is absent.
        EXPECT_NE(manual.find(text), std::string::npos) << messages.substr(name, open - name) << ": \"" << text << "\"";
    }
    // Without this the test would pass with nothing compared, as when messages.h is empty or its
    // declarations are spelled differently.
    EXPECT_GT(texts, 0) << "no texts found in messages.h";
}

} // namespace
