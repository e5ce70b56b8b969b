// The header decides what the tool writes: text digits into a text tag,
// binary numbers into a binary one, and nothing into a file that is not an
// SPC file.
#include <string>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

// A text tag as SNES9x writes it: date, "180" and "10000", the artist at 177.
Bytes text_tag()
{
    Bytes image = with_bytes(spc_image(), 35, "\x1A");
    image = with_bytes(image, 158, Bytes("01/23/2005\0" "180" "10000", 19));
    image = with_bytes(image, 177, Bytes("Composer\0", 9));
    return with_bytes(image, 210, Bytes("\0", 1));
}

// After the answers 49 and 5000.
const Bytes text_49_5000("049" "5000\0", 8);
const Bytes binary_49_5000("\x31\x00\x00" "\x88\x13\x00\x00", 7);

struct HeaderCase {
    std::string what;
    Bytes before;
    std::string out;  // after the banner
    Bytes written;    // laid over the file at 169; "" when nothing changes
    std::string reason = "";  // on standard error, for a file that is not an SPC file
    std::string told = "";    // on standard error after the write: the players that read no tag
};

// A binary tag as ZSNES leaves it for a homebrew file: no date, no artist,
// no emulator, and its times in binary.
Bytes empty_binary_tag()
{
    Bytes image = with_bytes(spc_image(), 35, "\x1A");
    image = with_bytes(image, 158, Bytes(19, '\0'));
    image = with_bytes(image, 169, Bytes("\x3C\x00\x00" "\x88\x13\x00\x00", 7));
    return with_bytes(image, 210, Bytes(1, '\0'));
}

const std::string no_signature = "No SPC file signature";
const std::string too_short = "Shorter than an SPC file's header";

// Each case writes song.spc itself.
class Layouts : public SpcScratch {};

TEST_F(Layouts, EachHeaderGetsItsTimesInItsOwnLayoutOrNothing)
{
    const std::string asked = song_prompt + fade_prompt;
    const Bytes text = text_tag();
    const HeaderCase cases[] = {
        {"a text tag with a date", text, asked, text_49_5000},
        {"a text tag with only its lengths", with_bytes(text, 158, Bytes(11, '\0')), asked, text_49_5000},
        {"an empty tag", with_bytes(with_bytes(text, 158, Bytes(19, '\0')), 177, Bytes(32, '\0')), asked,
         text_49_5000},
        {"a text tag with every character its fields allow", with_bytes(text, 158, "1,2-3.4/5:6"), asked,
         text_49_5000},
        {"a digit at 210", with_bytes(text, 210, "9"), asked, text_49_5000},
        {"a binary date", with_bytes(text, 158, Bytes("\x17\x01\xD5\x07", 4)), asked, binary_49_5000},
        {"an artist starting at 176", with_bytes(text, 176, "Composer"), asked, binary_49_5000},
        {"a letter at 210", with_bytes(text, 210, "S"), asked, binary_49_5000},
        {"a text-looking header that says it has no tag, with other bytes in its tag", with_bytes(text, 35, "\x1B"),
         asked, binary_49_5000, "",
         "Kodi and espctag read no tag: the header marks none, and its other bytes are no text; "
         "SPCPlay plays a song of 1 s; Rockbox plays a song of 1 s"},
        {"a header whose tag marker is neither", with_bytes(text, 35, Bytes(1, '\0')), asked, binary_49_5000},
        {"no tag at all", spc_image(), asked, binary_49_5000},
        {"a header of exactly 256 bytes", spc_image(256), asked, binary_49_5000},
        {"an empty binary tag: its times are not what decides", empty_binary_tag(), asked, text_49_5000},
        {"times that hold no digits decide nothing", with_bytes(text, 169, Bytes("\xFF\x01\x02" "\x03\x04\x05\x06", 7)),
         asked, text_49_5000},
        {"'+' in the date", with_bytes(text, 160, "+"), asked, binary_49_5000},
        {"';' in the date", with_bytes(text, 168, ";"), asked, binary_49_5000},
        {"a control byte in the date", with_bytes(text, 158, "\x01"), asked, binary_49_5000},
        {"':' at 176", with_bytes(text, 176, ":"), asked, text_49_5000},
        {"';' at 176", with_bytes(text, 176, ";"), asked, binary_49_5000},
        {"'+' at 176", with_bytes(text, 176, "+"), asked, binary_49_5000},
        {"'/' at 210", with_bytes(text, 210, "/"), asked, binary_49_5000},
        {"':' at 210", with_bytes(text, 210, ":"), asked, binary_49_5000},
        {"no signature", with_bytes(text, 0, "snes-spc700"), not_spc_file, "", no_signature},
        {"a signature one byte short", with_bytes(text, 26, " "), not_spc_file, "", no_signature},
        {"255 bytes", spc_image(255), not_spc_file, "", too_short},
        {"the signature alone", spc_image(27), not_spc_file, "", too_short},
        {"an empty file", "", not_spc_file, "", too_short},
        {"a text file", "hello notes\n", not_spc_file, "", too_short},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(spc_path_, c.before);
        RunOptions options{"49\n5000\n"};
        options.keep_input_open = c.written.empty();  // not an SPC file: nothing is asked
        options.timeout_seconds = 10;
        const std::string err = c.reason.empty() ? c.told : c.reason;
        expect_output(run_ruvel({spc_path_}, options), c.written.empty() ? 1 : 0, banner + c.out,
                      err.empty() ? "" : reason_line(spc_path_, err));
        // A whole sound memory and nothing after it: the extended tag is added.
        const Bytes chunk = c.before.size() == 66048 ? added_chunk(49, 5000) : "";
        const Bytes after = c.written.empty() ? c.before : with_bytes(c.before, 169, c.written) + chunk;
        EXPECT_EQ(difference(read_file(spc_path_), after), "");
    }
}

// A header marked as holding no tag, whose tag's area holds only text and
// zeros, is marked present by the write, in the same write as the times, in
// the layout it has then; the players that honour the mark read the answers.
TEST_F(Layouts, AHeaderMarkedAsHoldingNoTagIsMarkedWhereItsTagIsText)
{
    Bytes text = with_bytes(text_tag(), 46, Bytes(210, '\0'));
    text = with_bytes(text, 46, "Overture");
    text = with_bytes(text, 158, Bytes("01/23/2005\0" "180" "10000", 19));
    const Bytes marked_absent = with_bytes(text, 35, "\x1B");
    write_file(spc_path_, marked_absent);
    write_file(path("tracks.txt"), "49 5000 song.spc\n");
    const RunResult dry = run_ruvel({"--list", "--dry-run", path("tracks.txt")}, {});
    EXPECT_EQ(dry.out.substr(0, dry.out.find(", extended")),
              console_text(spc_path_ + ": no tag -> text tag, song 180 s -> 49 s, fade 10000 ms -> 5000 ms"));
    EXPECT_EQ(dry.err, "");
    const RunResult run = run_ruvel({spc_path_}, {"49\n5000\n"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(difference(read_file(spc_path_), with_bytes(text, 169, text_49_5000) + added_chunk(49, 5000)), "");
    const RunResult players = run_ruvel({"--players", spc_path_}, {});
    EXPECT_EQ(players.out.find("no tag"), std::string::npos) << players.out;
}

// The layout --show tells, the word before the first comma.
std::string shown_layout(const std::string& spc)
{
    const RunResult shown = run_ruvel({"--show", spc}, {});
    const std::size_t start = spc.size() + 2;
    if (shown.out.size() < start)
        return "no line, status " + std::to_string(shown.exit_status) + ": " + shown.err;
    return shown.out.substr(start, shown.out.find_first_of(",\r\n", start) - start);
}

TEST_F(Layouts, AWriteNeverChangesTheLayout)
{
    // Headers that a write of the times could tip over if the rule looked
    // at the bytes that the write changes.
    const Bytes text = text_tag();
    const Bytes headers[] = {text, empty_binary_tag(), with_bytes(text, 158, Bytes("\x17\x01\xD5\x07", 4)),
                             with_bytes(text, 176, "C"), with_bytes(empty_binary_tag(), 169, Bytes(7, '\0'))};
    const char* answers[] = {"49 0\n", "1 1\n", "180 10000\n", "0 0\n", "999 99999\n", "5 5000\n"};
    for (const Bytes& header : headers) {
        for (const char* answer : answers) {
            SCOPED_TRACE(testing::Message() << "header " << &header - headers << ", answers " << answer);
            write_file(spc_path_, header);
            const std::string before = shown_layout(spc_path_);
            const RunResult run = run_ruvel({spc_path_}, {answer});
            ASSERT_EQ(run.exit_status, 0) << "out: " << run.out << "err: " << run.err;
            EXPECT_EQ(shown_layout(spc_path_), before);
        }
    }
}

struct RangeCase {
    std::string what;
    Bytes before;
    std::string input;
    std::string out;  // after the banner
    Bytes written;    // at 169; "" when nothing changes
    std::string reason = "";  // on standard error, after a rejected answer
    Bytes chunk = "";         // the extended tag added after the sound memory
};

TEST_F(Layouts, EachLayoutTakesTheAnswersItHolds)
{
    const std::string asked = song_prompt + fade_prompt;
    const Bytes text = text_tag();
    const Bytes binary = spc_image();
    const std::string text_song_rejected = rejected_line(text::song_rejected, song_length_text_max);
    const std::string text_fade_rejected = rejected_line(text::fade_rejected, fade_length_text_max);
    const RangeCase cases[] = {
        {"text, the largest of both", text, "999\n99999\n", asked, Bytes("999" "99999", 8), "",
         added_chunk(999, 99999)},
        {"text, none of either", text, "0\n0\n", asked, Bytes("000" "00000", 8)},
        {"text, one second and one ms", text, "1\n1\n", asked, Bytes("001" "1\0\0\0\0", 8), "", added_chunk(1, 1)},
        {"text, a song too long", text, "1000\n5000\n", song_prompt + text_song_rejected, "",
         "Larger than the text tag holds, at most 999"},
        {"text, a fade too long", text, "999\n100000\n", asked + text_fade_rejected, "",
         "Larger than the text tag holds, at most 99999"},
        {"binary, past the text ranges", binary, "1000\n100000\n", asked,
         Bytes("\xE8\x03\x00" "\xA0\x86\x01\x00", 7), "", added_chunk(1000, 100000)},
        {"binary, the largest of both", binary, "16777215\n2147483647\n", asked,
         Bytes("\xFF\xFF\xFF" "\xFF\xFF\xFF\x7F", 7)},
        {"binary, a song too long", binary, "16777216\n0\n", song_prompt + song_rejected, "",
         "Larger than the binary tag holds, at most 16777215"},
        {"binary, a fade too long", binary, "0\n2147483648\n", asked + fade_rejected, "",
         "Larger than the binary tag holds, at most 2147483647"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(spc_path_, c.before);
        expect_output(run_ruvel({spc_path_}, {c.input}), c.written.empty() ? 1 : 0, banner + c.out,
                      c.reason.empty() ? "" : reason_line(spc_path_, c.reason));
        const Bytes after = c.written.empty() ? c.before : with_bytes(c.before, 169, c.written) + c.chunk;
        EXPECT_EQ(difference(read_file(spc_path_), after), "");
    }
}

} // namespace
