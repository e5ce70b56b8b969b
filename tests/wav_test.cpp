// ruvel --wav FILE OUT.wav: the music as players play it by the tag's
// times, written to a new file, and never over one.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "sound_program.h"
#include "tool_run.h"

namespace {

using Wav = Scratch;

// Each run plays minutes of the program's time, which under qemu on a loaded
// machine takes a while: the bound is against a run that hangs.
RunOptions unhurried()
{
    RunOptions options;
    options.timeout_seconds = 900;
    return options;
}

std::uint32_t le(const std::string& bytes, std::size_t at, unsigned size)
{
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

std::int16_t sample_at(const std::string& wav, std::size_t frame, unsigned side)
{
    return static_cast<std::int16_t>(le(wav, 44 + 4 * frame + 2 * side, 2));
}

TEST_F(Wav, WritesTheSongThenItsFadeToSilenceAsTheTagHoldsThem)
{
    Bytes spc = sounding(program(5, -1, "500"), true);  // a text tag: song 3 s, fade 500 ms
    spc.replace(169, 3, "3\0\0", 3);
    write_file(path("a.spc"), spc);
    const RunResult r = run_ruvel({"--wav", path("a.spc"), path("a.wav")}, unhurried());
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.exit_status, 0);
    const std::string wav = read_file(path("a.wav"));
    const std::size_t frames = 3 * 32000 + 16000;
    ASSERT_EQ(wav.size(), 44 + 4 * frames);
    EXPECT_EQ(wav.substr(0, 44), std::string("RIFF", 4) + std::string("\x24\xD6\x06\x00", 4) + "WAVEfmt " +
                                     std::string("\x10\0\0\0\x01\0\x02\0\x00\x7D\0\0\x00\xF4\x01\0\x04\0\x10\0", 20) +
                                     "data" + std::string("\x00\xD6\x06\x00", 4));
    // The held note sounds at the song's end, half as loud halfway through
    // the fade, and not at all in its last frame.
    const std::int16_t full = sample_at(wav, 3 * 32000 - 1, 0);
    EXPECT_GT(full, 1000);
    EXPECT_NEAR(sample_at(wav, 3 * 32000 + 8000, 0), full / 2, full / 200);
    EXPECT_EQ(sample_at(wav, frames - 1, 0), 0);
    EXPECT_EQ(read_file(path("a.spc")), spc);
}

TEST_F(Wav, WritesOverNoFileAndSaysWhy)
{
    write_file(path("a.spc"), program(5, -1, ""));
    write_file(path("old.wav"), "keep");
    for (const std::string& out : {path("old.wav"), path("a.spc")}) {
        const RunResult r = run_ruvel({"--wav", path("a.spc"), out}, unhurried());
        EXPECT_EQ(r.err, console_text("ruvel: " + out + ": File exists\n"));
        EXPECT_EQ(r.exit_status, 1);
    }
    EXPECT_EQ(read_file(path("old.wav")), "keep");
    EXPECT_EQ(read_file(path("a.spc")), program(5, -1, ""));
    const RunResult usage = run_ruvel({"--wav", path("a.spc")}, unhurried());
    EXPECT_EQ(usage.out, console_text("usage : ruvel --wav file.spc out.wav\n"));
    EXPECT_EQ(usage.exit_status, 1);
    // No song length in the tag: 180 s and a 10000 ms fade.
    const RunResult whole = run_ruvel({"--wav", path("a.spc"), path("new.wav")}, unhurried());
    EXPECT_EQ(whole.exit_status, 0);
    EXPECT_EQ(read_file(path("new.wav")).size(), 44U + 4U * 190U * 32000U);
}

} // namespace
