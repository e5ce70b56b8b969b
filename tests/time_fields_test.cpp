#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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
        EXPECT_NE(spc, nullptr);
        if (spc == nullptr)
            return {};
        EXPECT_TRUE(write_time_fields(spc, layout, song_length, fade_length));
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
    const Bytes before = with_bytes(spc_image(), 169, "18010000");
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "song " << c.song_length << ", fade " << c.fade_length);
        EXPECT_EQ(written(before, Layout::text, c.song_length, c.fade_length),
                  with_bytes(before, 169, c.bytes_169_to_175));
    }
}

#ifdef __GLIBC__
// What a stream asks of the file beneath it: every read, and every write
// with the offset it lands at.
struct FileCalls {
    off64_t position = 0;
    int reads = 0;
    std::vector<std::pair<off64_t, Bytes>> writes;
};

ssize_t record_read(void* cookie, char* /*buffer*/, std::size_t /*size*/)
{
    ++static_cast<FileCalls*>(cookie)->reads;
    return 0;
}

ssize_t record_write(void* cookie, const char* bytes, std::size_t size)
{
    auto* calls = static_cast<FileCalls*>(cookie);
    calls->writes.emplace_back(calls->position, Bytes(bytes, size));
    calls->position += static_cast<off64_t>(size);
    return static_cast<ssize_t>(size);
}

int record_seek(void* cookie, off64_t* offset, int whence)
{
    auto* calls = static_cast<FileCalls*>(cookie);
    if (whence == SEEK_SET)
        calls->position = *offset;
    else if (whence == SEEK_CUR)
        calls->position += *offset;
    else
        calls->position = 66048 + *offset;
    *offset = calls->position;
    return 0;
}
#endif

TEST_F(TimeFields, BothFieldsGoToTheFileInOneWriteAndNothingIsRead)
{
#ifdef __GLIBC__
    FileCalls calls;
    std::FILE* spc = fopencookie(&calls, "r+", {record_read, record_write, record_seek, nullptr});
    ASSERT_NE(spc, nullptr);
    ASSERT_TRUE(prepare_spc_stream(spc));
    EXPECT_TRUE(write_time_fields(spc, Layout::binary, 180, 10000));
    EXPECT_TRUE(write_time_fields(spc, Layout::text, 180, 10000));
    EXPECT_EQ(std::fclose(spc), 0);
    const std::vector<std::pair<off64_t, Bytes>> one_write_each = {{169, fields_180_10000}, {169, "18010000"}};
    EXPECT_EQ(calls.writes, one_write_each);
    EXPECT_EQ(calls.reads, 0);
#else
    GTEST_SKIP() << "fopencookie, which records the calls, is glibc's";
#endif
}

TEST(TimeFieldsFault, ReportsAWriteThatFails)
{
    std::FILE* full = std::fopen("/dev/full", "r+b");
    if (full == nullptr)
        GTEST_SKIP() << "/dev/full is not available here";
    EXPECT_FALSE(write_time_fields(full, Layout::binary, 180, 10000));
    std::fclose(full);
}

} // namespace
