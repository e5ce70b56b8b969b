#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"
#include "time_fields.h"

namespace {

class TimeFields : public Scratch {
protected:
    // Writes the fields into `before` as a file and returns the file after.
    Bytes written(const Bytes& before, std::uint32_t song_length, std::uint32_t fade_length)
    {
        std::string spc_path = path("song.spc");
        write_file(spc_path, before);
        std::FILE* spc = std::fopen(spc_path.c_str(), "r+b");
        EXPECT_NE(spc, nullptr);
        if (spc == nullptr)
            return {};
        EXPECT_EQ(std::setvbuf(spc, nullptr, _IONBF, 0), 0);  // as the tool sets it up
        EXPECT_TRUE(write_time_fields(spc, song_length, fade_length));
        EXPECT_EQ(std::fclose(spc), 0);
        return read_file(spc_path);
    }
};

struct FieldCase {
    std::uint32_t song_length;
    std::uint32_t fade_length;
    Bytes bytes_169_to_175;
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
        EXPECT_EQ(written(before, c.song_length, c.fade_length), with_bytes(before, 169, c.bytes_169_to_175));
    }
}

TEST_F(TimeFields, OverwritesTheThirdByteOfATextTag)
{
    const Bytes text_tag = with_bytes(spc_image(), 169, "180");
    const Bytes after = written(text_tag, 180, 10000);
    EXPECT_EQ(after, with_bytes(text_tag, 169, fields_180_10000));
}

TEST_F(TimeFields, ExtendsAShortFileWithZerosUpToTheFields)
{
    const Bytes short_file = spc_image(100);
    const Bytes after = written(short_file, 180, 10000);
    Bytes expected = short_file + Bytes(69, '\0') + fields_180_10000;
    ASSERT_EQ(after.size(), 176U);
    EXPECT_EQ(after, expected);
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
    ASSERT_EQ(std::setvbuf(spc, nullptr, _IONBF, 0), 0);  // as the tool sets it up
    EXPECT_TRUE(write_time_fields(spc, 180, 10000));
    EXPECT_EQ(std::fclose(spc), 0);
    const std::vector<std::pair<off64_t, Bytes>> one_write = {{169, fields_180_10000}};
    EXPECT_EQ(calls.writes, one_write);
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
    EXPECT_FALSE(write_time_fields(full, 180, 10000));
    std::fclose(full);
}

} // namespace
