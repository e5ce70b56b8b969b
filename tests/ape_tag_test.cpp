// The APEv2 tag that foobar2000 keeps at the end of an SPC file, and reads
// its times from first: its spc_length and spc_fade items get the answers,
// and every other byte of it stays.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

constexpr std::uint32_t has_header = 0x80000000U;

const Bytes artist = ape_item("Artist", "Someone");
const Bytes title = ape_item("Title", "A test tune");
const Bytes cover = ape_item("Cover Art (Front)", Bytes("\x89PNG\0\x01", 6), 2);  // binary, not text
// APE times are milliseconds in decimal text, for the song too, though its answer is given in
// seconds. Going from 83000 to 180000 and from 7000 to 10000 widens each value by one digit, so a
// tag holding both grows by two bytes.
const Bytes length_83000 = ape_item("Spc_length", "83000");
const Bytes fade_7000 = ape_item("Spc_fade", "7000");
const Bytes length_180000 = ape_item("Spc_length", "180000");
const Bytes fade_10000 = ape_item("Spc_fade", "10000");
// An ID3v1 tag is 128 bytes at the very end of a file: "TAG" and 125 more. An APE tag in front of
// it therefore ends 128 bytes before the file does.
const Bytes id3v1 = "TAG" + Bytes(125, 'x');

Bytes sound(const Bytes& tail = "")
{
    return spc_image() + tail;
}
// After the answers 180 and 10000: the binary ID666 fields, then `tail`.
Bytes fields_written(const Bytes& tail)
{
    // Offset 169 is where the song length starts, with the fade right behind it. No extended tag
    // is added here, so this suits files that already carry one in `tail`; sound_written() is for
    // those that gain one.
    return with_bytes(spc_image(), 169, fields_180_10000) + tail;
}
// After the answers `song` and `fade`, a file whose APE tag `tail` follows
// the sound memory: the binary ID666 fields, and an extended tag added in
// front of the APE tag.
Bytes answered(std::uint32_t song, std::uint32_t fade, const Bytes& tail)
{
    // The song takes 3 bytes and the fade 4, which keeps both inside the 7 bytes of the binary
    // layout. The new extended tag must come before `tail`, since an APE tag is found from the end
    // of the file.
    return with_bytes(spc_image(), 169, little_endian(song, 3) + little_endian(fade, 4)) + added_chunk(song, fade) +
           tail;
}
Bytes sound_written(const Bytes& tail = "")
{
    return answered(180, 10000, tail);
}

// A comment item that makes a tag of `others` (its other items) `tag_size`
// bytes long, header and footer included.
Bytes comment_filling(std::size_t tag_size, const Bytes& others)
{
    // The 64 bytes are the header and the footer, 32 each. Taking off an empty Comment item as
    // well leaves the number of letters needed. `tag_size` must be at least the sum of these
    // parts, or the unsigned subtraction wraps round to a huge length.
    return ape_item("Comment", Bytes(tag_size - 64 - others.size() - ape_item("Comment", "").size(), 'c'));
}
// What --show tells of the answers in the APE tag, and with the extended tag
// added in front of it.
const std::string ape_both = ", APE song 180 s, APE fade 10000 ms";
// For files that gain an extended tag. A file that already has one with just an intro gets no
// extended fade, so its cases join their own text to `ape_both`.
const std::string both = ", extended intro 180 s, extended fade 10000 ms" + ape_both;

// One file before and after a run. The broken-tag cases leave `after` and `shown` empty, because
// that test works out its expectation from `before`.
struct ApeCase {
    std::string what;
    Bytes before;
    Bytes after;
    std::string shown;  // what --show prints after the file's name, after the run
};

class ApeTag : public SpcScratch {
protected:
    // The case's file answered 180 and 10000: its bytes, and what --show
    // tells of it.
    void expect_answered(const ApeCase& c)
    {
        // Names the case in any failure below, since the cases of a table share these few lines.
        SCOPED_TRACE(c.what);
        write_file(spc_path_, c.before);
        expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
        EXPECT_EQ(difference(read_file(spc_path_), c.after), "");
        // The second run checks that the tool can read back what it has just written. "no tag"
        // stands in front of the APE times as well, so it does not speak of the APE tag.
        expect_output(run_ruvel({"--show", spc_path_}, {}), 0, spc_path_ + ": no tag" + c.shown + "\n");
    }

    // `before` as the file, then a run on it with `answers` killed
    // `delay_us` microseconds after its start, and waited for.
    void kill_run(const Bytes& before, const std::string& answers, long long delay_us)
    {
        write_file(spc_path_, before);
        const pid_t child = start_quietly({spc_path_}, answers);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
    }
};

TEST_F(ApeTag, ItsTimesGetTheAnswersAndEverythingElseStays)
{
    // The intro is counted in 1/64000 of a second, so 63 s is stored as 4032000 and 180 s as
    // 11520000. The chunk holds no fade, and the answers change its intro without adding one.
    const Bytes intro = xid6_chunk(xid6_integer(0x30, 63 * 64000));
    const Bytes intro_written = xid6_chunk(xid6_integer(0x30, 180 * 64000));
    // The footer's flags, bit 0: the tag is read-only to its writers.
    const auto read_only = [](const Bytes& tag) { return with_bytes(tag, tag.size() - 12, little_endian(1, 4)); };
    // The rows fix how items are found and rewritten. Keys match in any case but keep their
    // spelling, flags and order; a missing time goes after the last item, the song before the
    // fade. A value of plain digits wider than the answer is filled with zeros, so "0000083000"
    // becomes "0000180000", while a narrower one makes the tag grow and moves what follows. The
    // sizes in the header and footer have to follow such growth.
    const ApeCase cases[] = {
        {"with a header, both values wider", sound(ape_tag({artist, title, length_83000, fade_7000})),
         sound_written(ape_tag({artist, title, length_180000, fade_10000})), both},
        {"without a header", sound(ape_tag({artist, length_83000, fade_7000}, false)),
         sound_written(ape_tag({artist, length_180000, fade_10000}, false)), both},
        {"before an ID3v1 tag", sound(ape_tag({length_83000, fade_7000}) + id3v1),
         sound_written(ape_tag({length_180000, fade_10000}) + id3v1), both},
        {"after an extended tag", sound(intro + ape_tag({title, length_83000, fade_7000})),
         fields_written(intro_written + ape_tag({title, length_180000, fade_10000})),
         ", extended intro 180 s" + ape_both},
        {"keys in any case", sound(ape_tag({ape_item("SPC_LENGTH", "1"), ape_item("spc_FADE", "2")})),
         sound_written(ape_tag({ape_item("SPC_LENGTH", "180000"), ape_item("spc_FADE", "10000")})), both},
        {"the fade missing: added after the last item", sound(ape_tag({length_83000, title})),
         sound_written(ape_tag({length_180000, title, fade_10000})), both},
        {"both missing: added in that order", sound(ape_tag({title})),
         sound_written(ape_tag({title, length_180000, fade_10000})), both},
        {"no items at all", sound(ape_tag({})), sound_written(ape_tag({length_180000, fade_10000})), both},
        {"values wider than the answers keep their width, with zeros",
         sound(ape_tag({ape_item("Spc_length", "0000083000"), ape_item("Spc_fade", "0000007000")})),
         sound_written(ape_tag({ape_item("Spc_length", "0000180000"), ape_item("Spc_fade", "0000010000")})), both},
        {"a binary item before the times kept", sound(ape_tag({cover, length_83000, fade_7000})),
         sound_written(ape_tag({cover, length_180000, fade_10000})), both},
        {"an APE version 1000 tag, without a header", sound(ape_tag({length_83000, fade_7000}, false, 1000)),
         sound_written(ape_tag({length_180000, fade_10000}, false, 1000)), both},
        {"keys like the times' are no times", sound(ape_tag({ape_item("Spc", "1"), ape_item("Spc_lengtx", "2")})),
         sound_written(ape_tag({ape_item("Spc", "1"), ape_item("Spc_lengtx", "2"), length_180000, fade_10000})), both},
        {"items past the tag's first 128 bytes", sound(ape_tag({ape_item("Comment", Bytes(200, 'c')), length_83000})),
         sound_written(ape_tag({ape_item("Comment", Bytes(200, 'c')), length_180000, fade_10000})), both},
        {"an empty tag of a footer alone", sound(ape_tag({}, false)),
         sound_written(ape_tag({length_180000, fade_10000}, false)), both},
        {"a time item's own flags kept", sound(ape_tag({ape_item("Spc_length", "83000", 1), ape_item("Spc_fade", "7000", 3)})),
         sound_written(ape_tag({ape_item("Spc_length", "180000", 1), ape_item("Spc_fade", "10000", 3)})), both},
        {"a footer marked read-only", sound(read_only(ape_tag({length_83000, fade_7000}, false))),
         sound_written(read_only(ape_tag({length_180000, fade_10000}, false))), both},
        {"items of the shortest key, 2 characters, and of the key's lowest and highest bytes, kept",
         sound(ape_tag({ape_item("Ab", "v"), ape_item(" ~", "w"), length_83000, fade_7000})),
         sound_written(ape_tag({ape_item("Ab", "v"), ape_item(" ~", "w"), length_180000, fade_10000})), both},
        {"an item of the longest key, 255 characters, kept",
         sound(ape_tag({ape_item(std::string(255, 'K'), "v"), length_83000, fade_7000})),
         sound_written(ape_tag({ape_item(std::string(255, 'K'), "v"), length_180000, fade_10000})), both},
    };
    for (const ApeCase& c : cases)
        expect_answered(c);
}

// Tags as foobar2000 and the other APEv2 readers find them: from the footer,
// whatever their size, the header's counts or the extended chunk's size say.
TEST_F(ApeTag, EveryTagReadersReadGetsTheAnswers)
{
    const Bytes intro = xid6_integer(0x30, 63 * 64000);
    const Bytes intro_written = xid6_integer(0x30, 180 * 64000);
    // An item whose size and flags, read as extended items, are an empty
    // data item and an intro item.
    const Bytes lookalike = ape_item("Title", "", 0x00040430U);
    const Bytes half_mib = ape_item("Cover Art (Front)", Bytes(512 * 1024, '\x89'), 2);
    const Bytes footer_only = ape_tag({length_83000, fade_7000}, false);
    const Bytes footer_only_written = ape_tag({length_180000, fade_10000}, false);
    const auto bit_29 = [](const Bytes& tag) { return with_bytes(tag, tag.size() - 12, little_endian(0x20000000U, 4)); };
    const ApeCase cases[] = {
        {"after a chunk declared 8 bytes longer than the file held",
         sound(xid6_chunk(intro, 20) + ape_tag({title, length_83000, fade_7000})),
         fields_written(xid6_chunk(intro_written, 20) + ape_tag({title, length_180000, fade_10000})),
         ", extended intro 180 s" + ape_both},
        {"after a chunk whose declared end reaches into the tag's lookalike item",
         sound(xid6_chunk(intro, 28) + ape_tag({lookalike, length_83000, fade_7000}, false)),
         fields_written(xid6_chunk(intro_written, 28) + ape_tag({lookalike, length_180000, fade_10000}, false)),
         ", extended intro 180 s" + ape_both},
        {"1 MiB, a binary item before the times and one after",
         sound(ape_tag({half_mib, length_83000, fade_7000, half_mib})),
         sound_written(ape_tag({half_mib, length_180000, fade_10000, half_mib})), both},
        {"a header whose counts differ from the footer's: it gets the footer's",
         sound(with_bytes(ape_tag({title, length_83000, fade_7000}), 16, little_endian(7, 4))),
         sound_written(ape_tag({title, length_180000, fade_10000})), both},
        {"a footer with bit 29 set, kept", sound(bit_29(footer_only)), sound_written(bit_29(footer_only_written)),
         both},
        {"values in other forms become digits as wide, with leading zeros",
         sound(ape_tag({ape_item("Spc_length", "+180000"), ape_item("Spc_fade", " 83000")})),
         sound_written(ape_tag({ape_item("Spc_length", "0180000"), ape_item("Spc_fade", "010000")})), both},
        {"values that would shrink, after an extended tag: the file keeps its size and needs no cut",
         sound(xid6_chunk(intro) + ape_tag({ape_item("Spc_length", " +180000"), ape_item("Spc_fade", "10000 ms")})),
         fields_written(xid6_chunk(intro_written) +
                        ape_tag({ape_item("Spc_length", "00180000"), ape_item("Spc_fade", "00010000")})),
         ", extended intro 180 s" + ape_both},
        {"values led by a newline, a sign or followed by letters",
         sound(ape_tag({ape_item("Spc_length", "-5"), ape_item("Spc_fade", "\n10000"), ape_item("spc_length", "12abc")})),
         sound_written(ape_tag({length_180000, ape_item("Spc_fade", "010000"), ape_item("spc_length", "180000")})),
         both},
        {"a value of any width keeps it, the digits at its end",
         sound(ape_tag({ape_item("Spc_length", std::string(300, ' ') + "7"), fade_7000})),
         sound_written(ape_tag({ape_item("Spc_length", std::string(295, '0') + "180000"), fade_10000})), both},
    };
    for (const ApeCase& c : cases)
        expect_answered(c);
}

TEST_F(ApeTag, ValuesAreReadAsCsAtoiReadsThem)
{
    // White space and one sign may lead, and reading stops at the first byte that is no digit:
    // "12abc" is 12 ms, shown as 0.012 s. Text without a number counts as 0, and a negative number
    // is shown as 0 s too.
    const std::pair<std::string, std::string> cases[] = {
        {"+180000", "180 s"}, {" 83000", "83 s"}, {"\n\t\v\f\r 10000", "10 s"}, {"-5", "0 s"},
        {"12abc", "0.012 s"}, {"", "0 s"}, {"+", "0 s"}, {"- 5", "0 s"}, {"99999", "99.999 s"}, {"9", "0.009 s"},
    };
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(value);
        // The tag has no fade item, so the expected line ends after the song.
        write_file(spc_path_, sound(ape_tag({ape_item("Spc_length", value)})));
        expect_output(run_ruvel({"--show", spc_path_}, {}), 0, spc_path_ + ": no tag, APE song " + shown + "\n");
    }
}

TEST_F(ApeTag, ATagGrownPast64KiBTakesTheNextRunsAnswersToo)
{
    // 65,535 bytes, header and footer included: the first run grows it by two.
    const Bytes comment = comment_filling(65535, length_83000 + fade_7000);
    const Bytes before = sound(ape_tag({comment, length_83000, fade_7000}) + id3v1);
    // The image is 66048 bytes and the ID3v1 tag 128. Pinning the total makes sure that the tag
    // starts one byte short of 64 KiB, for otherwise the first run would not carry it across, to
    // 65537 bytes.
    ASSERT_EQ(before.size(), 66048U + 65535 + 128);
    write_file(spc_path_, before);
    expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(difference(read_file(spc_path_), sound_written(ape_tag({comment, length_180000, fade_10000}) + id3v1)),
              "");
    // Both new values are as wide as those of the first run, so the tag, now past 64 KiB, is found
    // again and keeps its size.
    expect_output(run_ruvel({spc_path_}, {"200\n20000\n"}), 0, banner + song_prompt + fade_prompt);
    // The extended tag added by the first run takes the answers in place.
    const Bytes after =
        answered(200, 20000, ape_tag({comment, ape_item("Spc_length", "200000"), ape_item("Spc_fade", "20000")}) + id3v1);
    EXPECT_EQ(difference(read_file(spc_path_), after), "");
    expect_output(run_ruvel({"--show", spc_path_}, {}), 0,
                  spc_path_ + ": no tag, extended intro 200 s, extended fade 20000 ms, APE song 200 s, APE fade 20000 ms\n");
}

TEST_F(ApeTag, ATagThatWouldGrowPast16MiBIsNotWritten)
{
    // 16 MiB less 4 bytes: a song length of six digits takes five more.
    const Bytes times = ape_item("Spc_length", "1") + ape_item("Spc_fade", "1");
    // The tag starts at 16777212 bytes. Widening "1" to "180000" adds 5 and gives 16777217, one
    // byte past the limit even before the fade's 4 more.
    const Bytes comment = comment_filling(16 * 1024 * 1024 - 4, times);
    const Bytes before = sound(ape_tag({comment, ape_item("Spc_length", "1"), ape_item("Spc_fade", "1")}));
    write_file(spc_path_, before);
    expect_output(run_ruvel({"--show", spc_path_}, {}), 0, spc_path_ + ": no tag, APE song 0.001 s, APE fade 1 ms\n");
    expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 1, banner + song_prompt + fade_prompt + write_failed,
                  reason_line(spc_path_, "The APE tag would grow past 16 MiB"));
    // The ID666 fields must be unchanged as well: a tag that cannot take the answers stops the
    // whole write, so the file does not end up with two different sets of times.
    EXPECT_EQ(difference(read_file(spc_path_), before), "");
    // Answers that fit where the old ones stood are written.
    expect_output(run_ruvel({spc_path_}, {"0\n5\n"}), 0, banner + song_prompt + fade_prompt);
    const Bytes after = answered(0, 5, ape_tag({comment, ape_item("Spc_length", "0"), ape_item("Spc_fade", "5")}));
    EXPECT_EQ(difference(read_file(spc_path_), after), "");
}

TEST_F(ApeTag, ANarrowerAnswerKeepsTheTagsSize)
{
    // "05000" for 5 s where "83000" stood: foobar2000 reads the number, and
    // nothing after the value moves.
    const Bytes before = sound(ape_tag({artist, length_83000, fade_7000}) + id3v1);
    write_file(spc_path_, before);
    expect_output(run_ruvel({spc_path_}, {"5\n0\n"}), 0, banner + song_prompt + fade_prompt);
    // 5 s is 5000 ms, four digits in a place of five, hence "05000"; a fade of 0 fills its four
    // places as "0000".
    const Bytes after =
        answered(5, 0, ape_tag({artist, ape_item("Spc_length", "05000"), ape_item("Spc_fade", "0000")}) + id3v1);
    EXPECT_EQ(difference(read_file(spc_path_), after), "");
    // A fade of 0 brings no extended fade into the line, while the APE item is still there and
    // shows 0 ms.
    expect_output(run_ruvel({"--show", spc_path_}, {}), 0,
                  spc_path_ + ": no tag, extended intro 5 s, APE song 5 s, APE fade 0 ms\n");
}

TEST_F(ApeTag, ABrokenTagIsLeftAlone)
{
    const Bytes good = ape_tag({length_83000, fade_7000});
    const Bytes items = length_83000 + fade_7000;
    // Builds a footer whose version, size and count can contradict the items in front of it. Its
    // flags are 0, so no header is expected, and the size that fits is the items plus the footer's
    // own 32 bytes.
    const auto footer = [&](std::uint32_t version, std::uint32_t size, std::uint32_t count) {
        return ape_block(version, size, count, 0);
    };
    // With the other item and the footers, one byte more than 16 MiB.
    const Bytes big_value(16 * 1024 * 1024 - 64 - length_83000.size() - ape_item("Comment", "").size() + 1, 'v');
    // Each row breaks one thing in a tag that would otherwise hold. A size of 66048, for example,
    // puts the start of the tag at items.size() + 32 bytes into the file, inside the image. The
    // sizes and counts with a high byte set are right in their lower three bytes, so they catch a
    // reader that drops the top one. The value past the footer is made by giving the second item,
    // which begins after the 32-byte header and the first item, a size of 5000.
    const ApeCase cases[] = {
        {"a size that reaches into the sound memory", sound(items + footer(2000, 66048, 2)), "", ""},
        {"a size past the file's start", sound(items + footer(2000, 0x7FFFFFFF, 2)), "", ""},
        {"a size below the footer's own", sound(items + footer(2000, 16, 2)), "", ""},
        {"a count of one too many", sound(items + footer(2000, static_cast<std::uint32_t>(items.size() + 32), 3)),
         "", ""},
        {"a count of one too few", sound(items + footer(2000, static_cast<std::uint32_t>(items.size() + 32), 1)),
         "", ""},
        {"a key with a control character", sound(ape_tag({ape_item("Spc_\x01length", "83000"), fade_7000})), "", ""},
        {"a key of one character", sound(ape_tag({ape_item("S", "83000"), fade_7000})), "", ""},
        {"a key of 256 characters", sound(ape_tag({ape_item(std::string(256, 'K'), "v"), length_83000})), "", ""},
        {"another version", sound(ape_tag({length_83000, fade_7000}, false, 3000)), "", ""},
        {"a header without its preamble", sound(with_bytes(good, 0, "XPETAGEX")), "", ""},
        {"a tag of 16 MiB and a byte", sound(ape_tag({ape_item("Comment", big_value), length_83000})), "", ""},
        {"a footer that is not the file's end", sound(good + "x"), "", ""},
        {"an ID3v1 tag without its TAG", sound(good + Bytes(128, 'x')), "", ""},
        {"an ID3v1 tag and no APE tag", sound(id3v1), "", ""},
        {"a key with DEL", sound(ape_tag({ape_item("Spc_\x7Flength", "83000"), fade_7000})), "", ""},
        {"a key with a byte past ASCII", sound(ape_tag({ape_item("Spc_l\xC3\xA9ngth", "83000"), fade_7000})), "", ""},
        {"a value past the footer",
         sound(with_bytes(ape_tag({length_83000, fade_7000}), 32 + length_83000.size(), little_endian(5000, 4))), "", ""},
        {"a size with its high byte set", sound(items + footer(2000, 0x01000000U + static_cast<std::uint32_t>(items.size() + 32), 2)),
         "", ""},
        {"a count with its high byte set", sound(items + footer(2000, static_cast<std::uint32_t>(items.size() + 32), 0x01000002U)),
         "", ""},
    };
    for (const ApeCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(spc_path_, c.before);
        // A broken tag is no error: the run succeeds without a reason line, because the ID666
        // fields can still take the answers.
        expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
        // Nothing but the 7 bytes at 169 may change. No extended tag is added either, unlike with
        // a tag that can be read.
        EXPECT_EQ(difference(read_file(spc_path_), with_bytes(c.before, 169, fields_180_10000)), "");
        expect_output(run_ruvel({"--show", spc_path_}, {}), 0, spc_path_ + ": no tag\n");
    }
}

TEST_F(ApeTag, TheSongLengthsMillisecondsFitASigned32BitNumber)
{
    const Bytes before = sound(ape_tag({length_83000, fade_7000}));
    write_file(spc_path_, before);
    // The item holds milliseconds, so 2147484 s would be 2147484000, past 2147483647, though the
    // 3-byte ID666 field has room for it. The tool refuses at the song length, before it asks for
    // the fade.
    expect_output(run_ruvel({spc_path_}, {"2147484\n0\n"}), 1,
                  banner + song_prompt + rejected_line(text::song_rejected, 2147483),
                  reason_line(spc_path_, "Larger than the APE tag holds, at most 2147483"));
    EXPECT_EQ(difference(read_file(spc_path_), before), "");
    expect_output(run_ruvel({spc_path_}, {"2147483\n2147483647\n"}), 0, banner + song_prompt + fade_prompt);
    // 2147483 is 0x20C49B, stored lowest byte first. No extended tag is expected with these
    // answers: at 64000 units a second this song would come to 137438912000, more than a 32-bit
    // item holds.
    const Bytes after = with_bytes(spc_image(), 169, Bytes("\x9B\xC4\x20" "\xFF\xFF\xFF\x7F", 7)) +
                        ape_tag({ape_item("Spc_length", "2147483000"), ape_item("Spc_fade", "2147483647")});
    EXPECT_EQ(difference(read_file(spc_path_), after), "");
}

TEST_F(ApeTag, AFailedGrownWriteLeavesTheFileAsItWas)
{
    if (!calls_can_fail())
        GTEST_SKIP() << "strace is not installed, or would count qemu's calls";
    // The ID666 fields are the first write into the file, the grown tag's
    // the second.
    const Bytes before = sound(ape_tag({artist, length_83000, fade_7000}) + id3v1);
    write_file(spc_path_, before);
    RunOptions options{"180\n10000\n"};
    // The "2" picks the second pwrite64 on this file as the one that fails, so it depends on the
    // order of the tool's writes and must change with it.
    options.through = with_failing_calls(spc_path_, "pwrite64", "ENOSPC", "2");
    expect_output(run_ruvel({spc_path_}, options), 1, banner + song_prompt + fade_prompt + write_failed,
                  reason_line(spc_path_, "No space left on device"));
    // The first write had already reached the file, so equality here means that the old ID666
    // fields were put back after the failure.
    EXPECT_EQ(difference(read_file(spc_path_), before), "");
}

// A kill at any moment of a run leaves the file as it was or wholly changed,
// even where the APE tag moves for the extended tag added in front of it and
// takes cover art of megabytes along. The kills land at random within the
// time an undisturbed run takes; after each, the file's lock is waited for,
// since a change that has begun is carried to its end.
TEST_F(ApeTag, AKillAtAnyMomentLeavesTheFileAsItWasOrWhollyChanged)
{
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "signals are those of the native process";
    const std::string answers = path("answers.txt");
    write_file(answers, "180\n10000\n");
    unsigned seed = 20270101;
    for (const std::size_t art_size : {std::size_t{1} << 20, (std::size_t{16} << 20) - 4096}) {
        SCOPED_TRACE(art_size);
        const Bytes art = ape_item("Cover Art (Front)", Bytes(art_size, '\x89'), 2);
        const Bytes before = sound(ape_tag({artist, art, length_83000, fade_7000}));
        const Bytes after = sound_written(ape_tag({artist, art, length_180000, fade_10000}));
        write_file(spc_path_, before);
        const auto started = std::chrono::steady_clock::now();
        expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
        const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - started).count() + 1;
        ASSERT_EQ(difference(read_file(spc_path_), after), "");
        int as_before = 0;
        int as_after = 0;
        int other = 0;
        for (int i = 0; i < 300; ++i) {
            ASSERT_NO_FATAL_FAILURE(kill_run(before, answers, rand_r(&seed) % (run_time + run_time / 4)));
            const int held = open(spc_path_.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(flock(held, LOCK_EX), 0);
            const Bytes file = read_file(spc_path_);
            close(held);
            if (file == before)
                ++as_before;
            else if (file == after)
                ++as_after;
            else
                ++other;
        }
        EXPECT_EQ(other, 0) << "kills that left the file neither as it was nor wholly changed (" << as_before
                            << " as it was, " << as_after << " changed)";
    }
}

// Values that would be written shorter keep their width, so that no cut of
// the file follows their write: were one held back, the tag would meanwhile
// end before the file does, and no reader would find it.
TEST_F(ApeTag, AValueWrittenShorterLeavesNoMomentWithoutTheTag)
{
    if (!calls_can_fail())
        GTEST_SKIP() << "strace is not installed, or would count qemu's calls";
    // After an extended tag, so that the APE tag stays where it is.
    const Bytes intro = xid6_chunk(xid6_integer(0x30, 83 * 64000));
    const Bytes tag = ape_tag({artist, ape_item("Spc_length", " +83000"), ape_item("Spc_fade", " 7000 ms")});
    const Bytes before = sound(intro + tag);
    write_file(spc_path_, before);
    RunOptions options{"180\n10000\n"};
    options.through = with_delayed_call(spc_path_, "ftruncate", 2000000, 1);
    std::atomic<bool> ended{false};
    RunResult run;
    std::thread tool([&] {
        run = run_ruvel({spc_path_}, options);
        ended = true;
    });
    // Until the tag's bytes change, or the run ends without changing them.
    const auto tag_now = [&] { return read_file(spc_path_).substr(before.size() - tag.size()); };
    while (!ended && tag_now() == tag)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string shown = run_ruvel({"--show", spc_path_}, {}).out;
    tool.join();
    EXPECT_TRUE(shown.find(console_text(", APE song 83 s, APE fade 7000 ms\n")) != std::string::npos ||
                shown.find(console_text(ape_both + "\n")) != std::string::npos)
        << "while the tag was written: " << shown;
    expect_output(run, 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(difference(read_file(spc_path_),
                         fields_written(xid6_chunk(xid6_integer(0x30, 180 * 64000)) +
                                        ape_tag({artist, ape_item("Spc_length", "0180000"),
                                                 ape_item("Spc_fade", "00010000")}))),
              "");
}

// The same where the tag moves with cover art larger than a page, whose
// writes are made where a kill of the tool cannot cut them short: the
// failure and its reason come back from there.
TEST_F(ApeTag, AFailedMoveOfALargeTagLeavesTheFileAsItWas)
{
    if (!calls_can_fail())
        GTEST_SKIP() << "strace is not installed, or would count qemu's calls";
    const Bytes art = ape_item("Cover Art (Front)", Bytes(100000, '\x89'), 2);
    const Bytes before = sound(ape_tag({artist, art, length_83000, fade_7000}));
    for (const char* when : {"1", "2"}) {
        SCOPED_TRACE(when);
        write_file(spc_path_, before);
        RunOptions options{"180\n10000\n"};
        options.through = with_failing_calls(spc_path_, "pwrite64", "ENOSPC", when);
        expect_output(run_ruvel({spc_path_}, options), 1, banner + song_prompt + fade_prompt + write_failed,
                      reason_line(spc_path_, "No space left on device"));
        EXPECT_EQ(difference(read_file(spc_path_), before), "");
    }
}

// A value of more than a block (4 KiB) after cover art is read whole, block
// by block, and written at its width.
TEST_F(ApeTag, AValueLongerThanABlockAfterCoverArtIsReadWhole)
{
    const Bytes art = ape_item("Cover Art (Front)", Bytes(100000, '\x89'), 2);
    const Bytes before = sound(xid6_chunk(xid6_integer(0x30, 83 * 64000)) +
                               ape_tag({art, ape_item("Spc_length", std::string(4500, '0') + "83000"), fade_7000}));
    write_file(spc_path_, before);
    expect_output(run_ruvel({"--show", spc_path_}, {}), 0,
                  spc_path_ + ": no tag, extended intro 83 s, APE song 83 s, APE fade 7000 ms\n");
    expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(difference(read_file(spc_path_),
                         fields_written(xid6_chunk(xid6_integer(0x30, 180 * 64000)) +
                                        ape_tag({art, ape_item("Spc_length", std::string(4499, '0') + "180000"),
                                                 fade_10000}))),
              "");
}

TEST_F(ApeTag, AStoppedRunLeavesTheTagReadable)
{
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "signals are those of the native process";
    const std::string answers = path("answers.txt");
    write_file(answers, "180\n10000\n");
    const Bytes before = sound(ape_tag({artist, length_83000, fade_7000}));
    unsigned seed = 20261222;
    int unreadable = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_NO_FATAL_FAILURE(kill_run(before, answers, rand_r(&seed) % 1500));
        const std::string shown = run_ruvel({"--show", spc_path_}, {}).out;
        if (shown.find(", APE song 83 s, APE fade 7000 ms\n") == std::string::npos &&
            shown.find(", APE song 180 s, APE fade 10000 ms\n") == std::string::npos)
            ++unreadable;
    }
    EXPECT_EQ(unreadable, 0) << "runs stopped at random that left the APE tag unreadable";
}

} // namespace
