#include "scratch.h"

#include "spc_header.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

Bytes spc_image(std::size_t size)
{
    Bytes image(size, '\0');
    // Neighbours differ by 7 modulo 256: byte 169 is (1183 + 3) & 0xFF, 0xA2.
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    if (size >= signature_size)
        image.replace(signature_offset, signature_size, signature);
    return image;
}

std::string difference(const Bytes& got, const Bytes& want)
{
    if (got == want)
        return "";
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return std::to_string(got.size()) + " bytes where " + std::to_string(want.size()) +
           " were wanted, the first difference at offset " + std::to_string(at);
}

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An EXPECT, as ASSERT needs a void function; a file that cannot be opened gives empty bytes.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool file_exists(const std::string& path)
{
    std::error_code error;
    // The link itself is looked at, so a dangling one exists.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

void Scratch::SetUp()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ruvel-test-XXXXXX";
    // mkdtemp writes the name it chose over the Xs, so it needs a buffer it may change.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name.data();
}

bool Scratch::mount_tmpfs(const std::string& name, const std::string& size)
{
    const std::string folder = path(name);
    if (geteuid() != 0 || mkdir(folder.c_str(), 0755) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        return false;
    mounts_.push_back(folder);
    return true;
}

void Scratch::TearDown()
{
    for (const std::string& folder : mounts_)
        (void)umount2(folder.c_str(), MNT_DETACH);
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
}

void SpcScratch::SetUp()
{
    // This has to come first: path() needs dir_.
    Scratch::SetUp();
    spc_path_ = path("song.spc");
    write_file(spc_path_, before_);
}

Bytes added_chunk(std::uint32_t song_length, std::uint32_t fade_length)
{
    Bytes items;
    // 67108 * 64000 is 4,294,912,000 and fits 32 bits; 67109 * 64000 would wrap.
    if (song_length > 0 && song_length <= 67108)
        items += xid6_integer(0x30, song_length * 64000);
    // 67108863 * 64 is 2^32 - 64, the last multiple that fits.
    if (fade_length > 0 && fade_length <= 67108863)
        items += xid6_integer(0x33, fade_length * 64);
    return items.empty() ? "" : xid6_chunk(items);
}

Bytes tagged(Bytes fields)
{
    fields.resize(19, '\0');
    return with_bytes(with_bytes(with_bytes(spc_image(), 35, "\x1A"), 158, fields), 210, Bytes(1, '\0'));
}
