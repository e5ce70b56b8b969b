#ifndef RUVEL_TESTS_SCRATCH_H
#define RUVEL_TESTS_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spc_builder.h"

// 66,048 bytes, the size of a real SPC file, that begin with the signature
// and otherwise have no two neighbouring bytes alike, so that a byte written
// in the wrong place shows. Byte 35 says there is no tag: the tool writes
// the binary layout.
Bytes spc_image(std::size_t size = 66048);

// spc_image() with a tag whose bytes 158 to 176 are `fields`, NUL-padded,
// and no emulator byte: the text layout unless the fields say binary.
Bytes tagged(Bytes fields);

// Bytes 169 to 175 after a song length of 180 and a fade length of 10000.
const Bytes fields_180_10000("\xB4\x00\x00" "\x10\x27\x00\x00", 7);

// The extended tag a run adds where the sound memory ends a file without
// one: an intro item for a song length from 1 to 67108, a fade item for a
// fade length from 1 to 67108863, nothing when neither.
Bytes added_chunk(std::uint32_t song_length, std::uint32_t fade_length);
const Bytes chunk_180_10000 = added_chunk(180, 10000);

// "" when `got` equals `want`; otherwise their sizes and the first offset at
// which they differ, short enough to read in a failure on a 64 KiB file.
std::string difference(const Bytes& got, const Bytes& want);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);

// A fresh directory for each test, removed with everything in it afterwards.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Mounts a fresh tmpfs of `size` ("256k") on the new folder `name`, as
    // only root may, and unmounts it when the test ends. False when it cannot.
    bool mount_tmpfs(const std::string& name, const std::string& size);
    std::string dir_;

private:
    std::vector<std::string> mounts_;
};

// A scratch folder holding song.spc, a fresh spc_image().
class SpcScratch : public Scratch {
protected:
    void SetUp() override;
    const Bytes before_ = spc_image();
    std::string spc_path_;
};

#endif
