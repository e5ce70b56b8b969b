// The tool's own step that opens an SPC file and prepares it for reading
// the header and writing the fields.
#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "header.h"
#include "scratch.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

class SpcFile : public Scratch {};

TEST_F(SpcFile, ReadsTheHeaderAloneAndWritesTheFieldsAtOnce)
{
    // Reads and writes go to their offsets directly: the stream reads
    // nothing ahead past the header, moves no position that another read
    // would depend on, and holds no field back until it is flushed.
    const std::string spc_path = path("song.spc");
    write_file(spc_path, spc_image());
    std::FILE* spc = open_spc_file(spc_path.c_str(), FileAccess::update);
    ASSERT_NE(spc, nullptr);
    Header header;
    ASSERT_EQ(read_header(spc, &header), HeaderRead::spc_file);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(header.bytes), 256), spc_image(256));
    ASSERT_TRUE(write_time_fields(spc, Layout::binary, 180, 10000));
    EXPECT_EQ(difference(read_file(spc_path), with_bytes(spc_image(), 169, fields_180_10000)), "");
    EXPECT_EQ(lseek(fileno(spc), 0, SEEK_CUR), 0);
    EXPECT_EQ(std::fclose(spc), 0);
}

TEST_F(SpcFile, OpensNothingButARegularFile)
{
    const std::string fifo = path("pipe.spc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::pair<std::string, int> refused[] = {
        {dir_, EISDIR}, {fifo, 0}, {"/dev/null", 0}, {path("missing.spc"), ENOENT}};
    for (const auto& [name, error] : refused) {
        SCOPED_TRACE(name);
        for (FileAccess access : {FileAccess::read, FileAccess::update}) {
            errno = -1;
            EXPECT_EQ(open_spc_file(name.c_str(), access), nullptr);
            EXPECT_EQ(errno, error);
        }
    }
}

} // namespace
