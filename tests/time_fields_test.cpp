#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "header.h"
#include "scratch.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

class TimeFields : public Scratch {
protected:
    // Writes the fields into `before` as a file and returns the file after.
    Bytes written(const Bytes& before, Layout layout, std::uint32_t song_length, std::uint32_t fade_length)
    {
        std::string spc_path = path("song.spc");
        write_file(spc_path, before);
        std::FILE* spc = open_spc_file(spc_path.c_str(), FileAccess::update);
        // ASSERT_NE cannot be used in a function that returns a value, so a null stream is handled
        // by hand; the empty result then fails the caller's comparison too.
        EXPECT_NE(spc, nullptr);
        if (spc == nullptr)
            return {};
        EXPECT_TRUE(write_time_fields(spc, layout, song_length, fade_length));
        // Closing comes before reading back, so bytes still in the stream's buffer are part of the
        // comparison.
        EXPECT_EQ(std::fclose(spc), 0);
        return read_file(spc_path);
    }
};

struct FieldCase {
    std::uint32_t song_length;
    std::uint32_t fade_length;
    Bytes bytes_169_to_175;  // to 176 in a text tag
};

TEST_F(TimeFields, StoresBothFieldsLittleEndianAndNothingElse)
{
    // Three bytes of song length, then four of fade, lowest byte first: 70000 is 0x011170 and is
    // stored as 70 11 01. 16777215 is the most that three bytes hold. The length 7 is given
    // because the literals contain NULs.
    const FieldCase cases[] = {
        {0, 0, Bytes("\x00\x00\x00" "\x00\x00\x00\x00", 7)},
        {180, 10000, Bytes("\xB4\x00\x00" "\x10\x27\x00\x00", 7)},
        {65535, 2147483647, Bytes("\xFF\xFF\x00" "\xFF\xFF\xFF\x7F", 7)},
        {65536, 1, Bytes("\x00\x00\x01" "\x01\x00\x00\x00", 7)},
        {70000, 256, Bytes("\x70\x11\x01" "\x00\x01\x00\x00", 7)},
        {16777215, 16777216, Bytes("\xFF\xFF\xFF" "\x00\x00\x00\x01", 7)},
    };
    const Bytes before = spc_image();
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "song " << c.song_length << ", fade " << c.fade_length);
        EXPECT_EQ(written(before, Layout::binary, c.song_length, c.fade_length),
                  with_bytes(before, 169, c.bytes_169_to_175));
    }
}

TEST_F(TimeFields, TextTagGetsDigitsThatEveryReaderReadsAlike)
{
    // Three song digits with leading zeros; the fade's digits, then NULs up
    // to byte 176, or five zeros for no fade.
    const FieldCase cases[] = {
        {180, 10000, Bytes("180" "10000", 8)},
        {49, 5000, Bytes("049" "5000\0", 8)},
        {5, 1000, Bytes("005" "1000\0\0", 8)},
        {0, 0, Bytes("000" "00000", 8)},
        {999, 99999, Bytes("999" "99999", 8)},
        {60, 7, Bytes("060" "7\0\0\0\0", 8)},
        {100, 120, Bytes("100" "120\0\0", 8)},
    };
    // The file starts with all eight digits filled, so a shorter fade must clear what was there:
    // song 60 with fade 7 has to turn "18010000" into "0607" and four NULs.
    const Bytes before = with_bytes(spc_image(), 169, "18010000");
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "song " << c.song_length << ", fade " << c.fade_length);
        EXPECT_EQ(written(before, Layout::text, c.song_length, c.fade_length),
                  with_bytes(before, 169, c.bytes_169_to_175));
    }
}

// The read and write calls this process has made so far, as Linux counts
// them in /proc/self/io; false where it does not.
bool count_calls(long long* reads, long long* writes)
{
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr)
        return false;
    // Room for the 31 characters that %31s allows and the closing NUL. The names keep their colon,
    // which is why the comparisons include it.
    char name[32];
    long long value = 0;
    *reads = *writes = -1;
    while (std::fscanf(io, "%31s %lld", name, &value) == 2) {
        if (std::string(name) == "syscr:")
            *reads = value;
        if (std::string(name) == "syscw:")
            *writes = value;
    }
    std::fclose(io);
    // Both start at -1, so a file that lacks either line counts as no answer.
    return *reads >= 0 && *writes >= 0;
}

class TimeFieldsCalls : public Scratch {};

TEST_F(TimeFieldsCalls, BothFieldsGoToTheFileInOneWriteAndNothingIsRead)
{
    const std::string spc_path = path("song.spc");
    write_file(spc_path, spc_image());
    std::FILE* spc = open_spc_file(spc_path.c_str(), FileAccess::update);
    ASSERT_NE(spc, nullptr);
    long long reads_before = 0;
    long long writes_before = 0;
    if (!count_calls(&reads_before, &writes_before)) {
        std::fclose(spc);
        GTEST_SKIP() << "/proc/self/io, which counts the calls, is Linux's";
    }
    // Nothing may print between the two looks, since the counters cover the whole process and a
    // line of output would be one more write.
    EXPECT_TRUE(write_time_fields(spc, Layout::binary, 180, 10000));
    long long reads = 0;
    long long writes = 0;
    ASSERT_TRUE(count_calls(&reads, &writes));
    EXPECT_EQ(writes - writes_before, 1);
    // The stream is still open here, so the bytes must have left its buffer by the time
    // write_time_fields() returned.
    EXPECT_EQ(difference(read_file(spc_path), with_bytes(spc_image(), 169, fields_180_10000)), "");
    EXPECT_TRUE(count_calls(&reads_before, &writes_before));  // read_file's reads, and this one's own
    // A second write through the same stream must land at the same offset, although the first one
    // moved the file position.
    EXPECT_TRUE(write_time_fields(spc, Layout::text, 180, 10000));
    ASSERT_TRUE(count_calls(&reads, &writes));
    EXPECT_EQ(writes - writes_before, 1);
    // Only the reads of /proc/self/io itself, one per look.
    EXPECT_LE(reads - reads_before, 3);
    EXPECT_EQ(std::fclose(spc), 0);
    EXPECT_EQ(difference(read_file(spc_path), with_bytes(spc_image(), 169, "18010000")), "");
}

TEST(TimeFieldsFault, ReportsAWriteThatFails)
{
    // On Linux this device opens normally and fails writes with ENOSPC. A function that only
    // filled the stream's buffer would report success, so the expected failure requires the data
    // to be pushed out before it returns.
    std::FILE* full = std::fopen("/dev/full", "r+b");
    if (full == nullptr)
        GTEST_SKIP() << "/dev/full is not available here";
    EXPECT_FALSE(write_time_fields(full, Layout::binary, 180, 10000));
    std::fclose(full);
}

Header header_of(const Bytes& image)
{
    Header header {};
    std::memcpy(header.bytes, image.data(), sizeof header.bytes);
    return header;
}


TEST(TimeFieldsEncoding, EachTimeFieldReadsBackAsWritten)
{
    const std::uint32_t songs[] = {0, 1, 5, 49, 180, 999, 1000, 65535, 65536, 16777215};
    const std::uint32_t fades[] = {0, 1, 5000, 9999, 10000, 99999, 100000, 2147483647};
    for (const Layout layout : {Layout::text, Layout::binary}) {
        for (const std::uint32_t song : songs) {
            for (const std::uint32_t fade : fades) {
                if (song > song_length_max(layout) || fade > fade_length_max(layout))
                    continue;
                SCOPED_TRACE(testing::Message() << (layout == Layout::text ? "text " : "binary ") << song << " "
                                                << fade);
                Header header = header_of(tagged("12/22/2026"));
                const std::size_t size = time_field_bytes(layout, song, fade, &header.bytes[time_fields_offset]);
                EXPECT_EQ(size, layout == Layout::text ? 8U : 7U);
                EXPECT_EQ(tag_layout(header), Layout::text) << "the write changed the layout";
                const TimeField song_field = song_length_field(header, layout);
                const TimeField fade_field = fade_length_field(header, layout);
                EXPECT_EQ(song_field.read, FieldRead::number);
                EXPECT_EQ(song_field.value, song);
                EXPECT_EQ(fade_field.read, FieldRead::number);
                EXPECT_EQ(fade_field.value, fade);
            }
        }
    }
    Header empty = header_of(tagged(Bytes(19, '\0')));
    EXPECT_EQ(song_length_field(empty, Layout::text).read, FieldRead::not_set);
    Header odd = header_of(tagged(Bytes("12/22/2026\0" "1:2" "5\0" "5\0\0", 19)));
    EXPECT_EQ(song_length_field(odd, Layout::text).read, FieldRead::not_a_number);
    EXPECT_EQ(fade_length_field(odd, Layout::text).read, FieldRead::not_a_number);
}

} // namespace
