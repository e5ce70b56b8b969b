// The extended tag after the sound memory: its intro and fade length items
// get the answers, in place, and every other byte stays.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "expected_output.h"
#include "sample_maker.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

constexpr std::size_t chunk_offset = 66048;
// The chunk opens with 8 bytes of its own, the letters "xid6" and a 4-byte little-endian size, so
// its items start at 66,056.
constexpr std::size_t first_item = chunk_offset + 8;

// The ticks after the answers 180 and 10000.
const Bytes intro_180 = little_endian(180 * 64000, 4);
const Bytes fade_10000 = little_endian(10000 * 64, 4);

// The old values differ from the answers 180 and 10000, so an item left unwritten by mistake shows
// in the comparison. Each item takes 8 bytes, a 4-byte header and the 4-byte value.
const Bytes intro_63 = xid6_integer(0x30, 63 * 64000);
const Bytes fade_7830 = xid6_integer(0x33, 7830 * 64);
const Bytes name = xid6_string(0x01, "Overture");  // 16 bytes: the header, 9 and three of padding
const Bytes artist = xid6_string(0x03, "abcd");    // 12 bytes: the header, 5 and three of padding

// An expected change to the tail. The offset is that of the value, past the item's header: 8 + 4 =
// 12 for the chunk's first item, and 20 for a second one behind an 8-byte item.
struct Write {
    std::size_t offset;
    Bytes bytes;
};

struct ChunkCase {
    std::string what;
    Bytes tail;                 // after the first 66,048 bytes
    // Empty where the tail has to stay as it was and only the ID666 fields change.
    std::vector<Write> writes;  // in the tail, counted from 66,048
};

// `count` intro items, and where each value lies from 66,048.
Bytes intros(std::size_t count)
{
    Bytes items;
    for (std::size_t i = 0; i < count; ++i)
        items += xid6_integer(0x30, 63 * 64000);
    return items;
}
std::vector<Write> intro_writes(std::size_t count)
{
    std::vector<Write> writes;
    // The values lie 8 bytes apart, at 12, 20, 28 and so on; the seventeenth is at 8 + 8 * 16 + 4
    // = 140.
    for (std::size_t i = 0; i < count; ++i)
        writes.push_back({8 + 8 * i + 4, intro_180});
    return writes;
}

// Put in front of an intro, these make the song's limit depend on an item that comes late in the
// walk.
const Bytes eight_fades = [] {
    Bytes items;
    for (int i = 0; i < 8; ++i)
        items += xid6_integer(0x33, 7830 * 64);
    return items;
}();

// Each case writes song.spc itself.
class ExtendedTag : public SpcScratch {};

// The walk is bounded by both the chunk's size and the end of the file. A size that reaches too
// far still lets the whole items before the end be written, while an item that either bound cuts
// short is left as it is.
TEST_F(ExtendedTag, TimeItemsGetTheAnswersAndNothingElseChanges)
{
    // Offsets add up what precedes the value. With both text items in front, the intro's value is
    // at 8 + 16 + 12 + 4 = 40. An item whose value sits in its own header takes 4 bytes, so the
    // loop case gives 8 + 8 + 8 + 4 + 4 = 32. In the 64 KiB case the value starts at 65,534 from
    // the chunk's start, two bytes on each side of 65,536. Strings are tried with full, partial
    // and no padding, since the next item may start at any of those places.
    const ChunkCase cases[] = {
        {"intro and fade", xid6_chunk(intro_63 + fade_7830), {{12, intro_180}, {20, fade_10000}}},
        {"the fade first", xid6_chunk(fade_7830 + intro_63), {{12, fade_10000}, {20, intro_180}}},
        {"text items only", xid6_chunk(name + artist), {}},
        {"the fade only", xid6_chunk(name + fade_7830), {{28, fade_10000}}},
        {"text items before the times, with their padding", xid6_chunk(name + artist + intro_63 + fade_7830),
         {{40, intro_180}, {48, fade_10000}}},
        {"loop, end and loop count left alone",
         xid6_chunk(xid6_integer(0x31, 1000) + xid6_integer(0x32, 2000) + xid6_item(0x35, 0, 3) + intro_63),
         {{32, intro_180}}},
        {"an intro held as 16-bit data, and one with a 2-byte payload",
         xid6_chunk(xid6_item(0x30, 0, 63) + xid6_item(0x30, 4, 2, little_endian(63, 4)) + fade_7830), {{24, fade_10000}}},
        {"a size past the end of the file", xid6_chunk(intro_63 + fade_7830, 4096), {{12, intro_180}, {20, fade_10000}}},
        {"a size that cuts an item in two", xid6_chunk(intro_63 + name + fade_7830, 8 + 8), {{12, intro_180}}},
        {"an item past the end of the file", xid6_chunk(intro_63 + name + fade_7830.substr(0, 6), 40), {{12, intro_180}}},
        {"a size of zero", xid6_chunk(intro_63, 0), {}},
        {"a chunk that is not xid6", "XID6" + xid6_chunk(intro_63).substr(4), {}},
        {"a chunk cut short", Bytes("xid6\x08", 5), {}},
        {"nothing after the sound memory: a chunk is added", "", {{0, chunk_180_10000}}},
        {"an intro whose value lies across the walk's first 64 KiB",
         xid6_chunk(xid6_string(0x01, std::string(65517, 'n'), false) + intro_63), {{8 + 4 + 65518 + 4, intro_180}}},
        {"nine intro items, every one", xid6_chunk(intros(9)), intro_writes(9)},
        {"seventeen, more than a read keeps the places of", xid6_chunk(intros(17)), intro_writes(17)},
        {"a string item without its padding, then the intro", xid6_chunk(xid6_string(0x01, "abcd", false) + intro_63),
         {{8 + 4 + 5 + 4, intro_180}}},
        {"a 4k+1 string padded with one zero, the next item where the zeros end",
         xid6_chunk(xid6_string(0x01, "abcd", false) + Bytes(1, '\0') + intro_63), {{8 + 4 + 5 + 1 + 4, intro_180}}},
        {"a string of 300 bytes, its size past one byte, then the intro",
         xid6_chunk(xid6_string(0x01, std::string(299, 'n')) + intro_63), {{8 + 4 + 300 + 4, intro_180}}},
        {"a chunk size of 2^24, past the file's end", xid6_chunk(intro_63, 1LL << 24), {{12, intro_180}}},
        {"a size that cuts the intro's value", xid6_chunk(fade_7830 + intro_63, 8 + 6), {{12, fade_10000}}},
        {"padding of three zeros before a fade", xid6_chunk(xid6_string(0x01, "abcd", false) + Bytes(3, '\0') + fade_7830),
         {{8 + 4 + 5 + 3 + 4, fade_10000}}},
    };
    const Bytes header = spc_image();
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = header + c.tail;
        write_file(spc_path_, before);
        expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
        // The binary ID666 fields take 7 bytes from 169, three for the seconds and four for the
        // milliseconds. They change in each case here, whatever the tail holds.
        Bytes after = with_bytes(before, 169, fields_180_10000);
        for (const Write& w : c.writes)
            after = with_bytes(after, chunk_offset + w.offset, w.bytes);
        // The whole file is compared, so a stray write outside the listed places fails the case
        // too.
        EXPECT_EQ(difference(read_file(spc_path_), after), "");
    }
}

// A file that ends with the sound memory gets an extended tag, so that the
// readers that take its fade over the header's see the fade answered.
struct AddedCase {
    std::string answers;
    // Three bytes of seconds and four of milliseconds, both little-endian. The literals are given
    // their length of 7 because they hold zero bytes, which would otherwise end them early.
    Bytes fields;  // at 169
    Bytes tail;    // after the sound memory, afterwards
    // What --show appends after "no tag" once the run has written the file; empty when no chunk
    // was added.
    std::string shown;
};

TEST_F(ExtendedTag, IsAddedWithTheItemsTheAnswersFit)
{
    // An answer gets an item when it is not zero and its ticks fit 32 bits. 67108 * 64000 =
    // 4,294,912,000 fits, 67109 * 64000 = 4,294,976,000 does not; 67108863 ms fits, 67108864 * 64
    // is exactly 2^32. An answer that does not fit is still taken and goes into the ID666 fields
    // alone, and with no item to hold no chunk is added.
    const AddedCase cases[] = {
        {"180\n10000\n", fields_180_10000,
         "xid6" + little_endian(16, 4) + xid6_integer(0x30, 11520000) + xid6_integer(0x33, 640000),
         ", extended intro 180 s, extended fade 10000 ms"},
        {"0\n0\n", Bytes(7, '\0'), "", ""},
        {"0\n10000\n", Bytes("\0\0\0" "\x10\x27\0\0", 7), "xid6" + little_endian(8, 4) + xid6_integer(0x33, 640000),
         ", extended fade 10000 ms"},
        {"70000\n10000\n", Bytes("\x70\x11\x01" "\x10\x27\0\0", 7),
         "xid6" + little_endian(8, 4) + xid6_integer(0x33, 640000), ", extended fade 10000 ms"},
        {"180\n0\n", Bytes("\xB4\0\0" "\0\0\0\0", 7), "xid6" + little_endian(8, 4) + xid6_integer(0x30, 11520000),
         ", extended intro 180 s"},
        {"67108\n67108863\n", Bytes("\x24\x06\x01" "\xFF\xFF\xFF\x03", 7),
         "xid6" + little_endian(16, 4) + xid6_integer(0x30, 67108U * 64000) + xid6_integer(0x33, 67108863U * 64),
         ", extended intro 67108 s, extended fade 67108863 ms"},
        {"67109\n67108864\n", Bytes("\x25\x06\x01" "\x00\x00\x00\x04", 7), "", ""},
    };
    for (const AddedCase& c : cases) {
        SCOPED_TRACE(c.answers);
        write_file(spc_path_, before_);
        expect_output(run_ruvel({spc_path_}, {c.answers}), 0, banner + song_prompt + fade_prompt);
        EXPECT_EQ(difference(read_file(spc_path_), with_bytes(before_, 169, c.fields) + c.tail), "");
        // Reads the file the run just wrote, so the added items must be found again by the tool's
        // own reader.
        expect_output(run_ruvel({"--show", spc_path_}, {}), 0, spc_path_ + ": no tag" + c.shown + "\n");
    }
}

TEST_F(ExtendedTag, IsNotAddedWhereOtherBytesFollowTheSoundMemory)
{
    // A single zero byte is enough to keep the chunk out. The last tail is an APE tag with one
    // byte behind it, so that the tag no longer ends the file.
    for (const Bytes& tail : {Bytes("notes"), Bytes(1, '\0'), Bytes("xid5") + little_endian(0, 4),
                              ape_tag({ape_item("Title", "t")}) + "x"}) {
        SCOPED_TRACE(tail);
        write_file(spc_path_, before_ + tail);
        expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
        EXPECT_EQ(difference(read_file(spc_path_), with_bytes(before_, 169, fields_180_10000) + tail), "");
    }
}

TEST_F(ExtendedTag, SampleFilesWithAndWithoutTheChunk)
{
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "with the chunk" : "without it");
        make_sample(extended ? "--extended" : "", spc_path_);
        const Bytes before = read_file(spc_path_);
        ASSERT_EQ(before.size(), extended ? 66048U + 8 + 44 : 66048U);
        expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
        // Without a chunk, one is added; with it, its items take the answers.
        Bytes after = with_bytes(before, 169, fields_180_10000) + (extended ? "" : chunk_180_10000);
        if (extended) {
            // The song's name (28 bytes), then the intro and fade lengths.
            after = with_bytes(after, first_item + 28 + 4, intro_180);
            after = with_bytes(after, first_item + 36 + 4, fade_10000);
        }
        EXPECT_EQ(difference(read_file(spc_path_), after), "");
    }
}

TEST_F(ExtendedTag, TheWalkGoesOnPast2GiB)
{
    // A sparse file of 3 GiB whose chunk holds 32,768 string items of 65,535
    // bytes each, then the intro: its value lies past 2^31.
    const std::size_t string_size = 65535;
    const std::size_t stride = 4 + string_size + 1;  // the header, the payload, one byte of padding
    const std::size_t strings = 32768;
    const std::uint64_t intro_at = first_item + std::uint64_t{strings} * stride;
    ASSERT_GT(intro_at, 0x80000000ULL);
    const std::uint64_t file_size = 3ULL << 30U;
    write_file(spc_path_, spc_image() + xid6_chunk("", static_cast<long long>(intro_at + 8 - first_item)));
    const int fd = open(spc_path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const Bytes string_header = xid6_item(0x01, 1, string_size);
    for (std::size_t i = 0; i < strings; ++i)
        ASSERT_EQ(pwrite(fd, string_header.data(), 4, static_cast<off_t>(first_item + i * stride)), 4);
    const Bytes intro = intro_63;
    ASSERT_EQ(pwrite(fd, intro.data(), intro.size(), static_cast<off_t>(intro_at)), 8);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(file_size)), 0);
    ASSERT_EQ(close(fd), 0);

    // 32,768 reads a walk, each slow under wine on a loaded machine: the
    // runs get the time they need.
    RunOptions answered{"180\n10000\n"};
    answered.timeout_seconds = 900;
    expect_output(run_ruvel({spc_path_}, answered), 0, banner + song_prompt + fade_prompt);
    char value[4] = {};
    const int in = open(spc_path_.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    EXPECT_EQ(pread(in, value, 4, static_cast<off_t>(intro_at + 4)), 4);
    close(in);
    EXPECT_EQ(Bytes(value, 4), intro_180);
    RunOptions shown;
    shown.timeout_seconds = 900;
    expect_output(run_ruvel({"--show", spc_path_}, shown), 0, spc_path_ + ": no tag, extended intro 180 s\n");
}

struct RangeCase {
    std::string what;
    Bytes tail;
    std::string input;
    std::string out;  // after the banner
    // Emptiness also marks a refused answer: the expected exit status, reason and file contents
    // are all chosen by it.
    Bytes written;    // the ID666 fields at 169, "" when nothing changes
    std::vector<Write> writes;
};

const std::string song_too_long = "Larger than the extended tag holds, at most 67108";
const std::string fade_too_long = "Larger than the extended tag holds, at most 67108863";

TEST_F(ExtendedTag, TimeItemsTakeWhatTheirTicksHold)
{
    // A refused song length ends the run before the fade is asked for, so those cases expect the
    // song prompt alone.
    const std::string asked = song_prompt + fade_prompt;
    const std::string song_at_most = rejected_line(text::song_rejected, song_length_extended_max);
    const std::string fade_at_most = rejected_line(text::fade_rejected, fade_length_extended_max);
    // The extended limits apply only to a time whose own item is in the chunk. Without an intro
    // item 67109 is accepted and stored as 25 06 01 in the ID666 fields. An existing item answered
    // with 0 is kept and gets zero ticks. The unsigned factors matter, as 67108 * 64000 would
    // overflow a signed 32-bit int.
    const RangeCase cases[] = {
        {"the longest intro", xid6_chunk(intro_63), "67108\n0\n", asked, Bytes("\x24\x06\x01" "\0\0\0\0", 7),
         {{12, little_endian(67108U * 64000U, 4)}}},
        {"an intro too long", xid6_chunk(intro_63), "67109\n0\n", song_prompt + song_at_most, "", {}},
        {"the longest fade", xid6_chunk(fade_7830), "0\n67108863\n", asked, Bytes("\0\0\0" "\xFF\xFF\xFF\x03", 7),
         {{12, little_endian(67108863U * 64U, 4)}}},
        {"a fade too long", xid6_chunk(fade_7830), "0\n67108864\n", asked + fade_at_most, "", {}},
        {"a fade item does not limit the song", xid6_chunk(fade_7830), "67109\n0\n", asked,
         Bytes("\x25\x06\x01" "\0\0\0\0", 7), {{12, little_endian(0, 4)}}},
        {"eight fade items, then an intro: the intro limits the song", xid6_chunk(eight_fades + intro_63), "67109\n0\n",
         song_prompt + song_at_most, "", {}},
        {"an intro item does not limit the fade", xid6_chunk(intro_63), "0\n67108864\n", asked,
         Bytes("\0\0\0" "\x00\x00\x00\x04", 7), {{12, little_endian(0, 4)}}},
    };
    const Bytes header = spc_image();
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = header + c.tail;
        write_file(spc_path_, before);
        // Tells the two refusals apart by the message expected on standard output, so that the
        // matching reason is expected on standard error.
        const bool song_rejected = c.out.find(song_at_most) != std::string::npos;
        const std::string reason = c.written.empty() ? song_rejected ? song_too_long : fade_too_long : "";
        expect_output(run_ruvel({spc_path_}, {c.input}), c.written.empty() ? 1 : 0, banner + c.out,
                      reason.empty() ? "" : reason_line(spc_path_, reason));
        // A refusal leaves the file byte for byte as it was; such cases list no writes, so the
        // loop below adds nothing.
        Bytes after = c.written.empty() ? before : with_bytes(before, 169, c.written);
        for (const Write& w : c.writes)
            after = with_bytes(after, chunk_offset + w.offset, w.bytes);
        EXPECT_EQ(difference(read_file(spc_path_), after), "");
    }
}

} // namespace
