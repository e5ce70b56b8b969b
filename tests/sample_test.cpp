// The sample SPC file that the build writes for a first run.
#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "tool_run.h"

namespace {

// The text in a NUL-padded field, and whether the padding is all NUL.
std::string text_field(const Bytes& image, std::size_t offset, std::size_t size, bool* padded)
{
    // A text that fills its field has no NUL: find gives npos, substr takes the whole field, and
    // the padding check then starts at the field's end and still reports true.
    const Bytes field = image.substr(offset, size);
    const std::string text = field.substr(0, field.find('\0'));
    *padded = field.find_first_not_of('\0', text.size()) == std::string::npos;
    return text;
}

class Sample : public Scratch {};

TEST_F(Sample, IsASilentSpcFileWithABinaryTagThatTheToolSets)
{
    const std::string spc_path = path("sample.spc");
    const RunResult made = run_program({RUVEL_SAMPLE_MAKER, spc_path}, {});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const Bytes sample = read_file(spc_path);
    // An ASSERT, since the substr calls below throw when an offset lies past the end. 66048 is a
    // 256-byte header, 65536 bytes of memory and 256 more.
    ASSERT_EQ(sample.size(), 66048U);

    // The text is 33 bytes long; byte 35, the third 0x1A, says that there is a tag, and byte 36 is
    // the 30 of v0.30.
    EXPECT_EQ(sample.substr(0, 37), "SNES-SPC700 Sound File Data v0.30\x1A\x1A\x1A\x1E");
    struct Text {
        std::size_t offset;
        std::size_t size;
        std::string text;
    };
    const Text texts[] = {
        {46, 32, "ruvel sample (silence)"},           // song title
        {78, 32, "ruvel sample file"},                // game title
        {110, 16, "ruvel"},                           // dumper
        {126, 32, "made by ruvel's build, no game"},  // comments
        {176, 32, "the ruvel authors"},               // artist, where the binary form keeps it
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(testing::Message() << "text at " << t.offset);
        bool padded = false;
        EXPECT_EQ(text_field(sample, t.offset, t.size, &padded), t.text);
        EXPECT_TRUE(padded);
    }
    EXPECT_EQ(sample.substr(158, 11), Bytes(11, '\0')) << "no date, no text-form digits";
    // Little-endian in three and four bytes: 88 13 is 0x1388, 5000. The literal holds NULs, so its
    // length is given; without it the string would end after 0x3C.
    EXPECT_EQ(sample.substr(169, 7), Bytes("\x3C\x00\x00" "\x88\x13\x00\x00", 7));  // 60 s, 5000 ms

    // The sound processor starts at 0x200, on a branch to itself, and the
    // rest of its memory, the DSP registers included, is zero.
    EXPECT_EQ(sample.substr(37, 2), Bytes("\x00\x02", 2));
    EXPECT_EQ(sample.substr(43, 1), "\xEF");  // the stack pointer
    // Memory starts at byte 256 of the file, so these are addresses 0x000 to 0x1FF, and 0x200 is
    // at byte 768.
    EXPECT_EQ(sample.substr(256, 512), Bytes(512, '\0'));
    // 0x2F is the branch opcode and 0xFE its offset, -2, counted from the next instruction at
    // 0x202, which leads back to 0x200.
    EXPECT_EQ(sample.substr(768, 2), "\x2F\xFE");
    EXPECT_EQ(sample.find_first_not_of('\0', 770), std::string::npos);

    // The tool replaces bytes 169 to 175 in place and adds 24 bytes at the end, an 8-byte chunk
    // head and two 8-byte items, so the file grows to 66072.
    const RunResult run = run_ruvel({spc_path}, {"180\n10000\n"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(spc_path), with_bytes(sample, 169, fields_180_10000) + chunk_180_10000);
}

TEST_F(Sample, WithTextTimesAndAnExtendedTagAsSnes9xWritesThem)
{
    const std::string plain = path("plain.spc");
    const std::string text = path("text.spc");
    const std::string extended = path("extended.spc");
    ASSERT_EQ(run_program({RUVEL_SAMPLE_MAKER, plain}, {}).exit_status, 0);
    ASSERT_EQ(run_program({RUVEL_SAMPLE_MAKER, "--text", text}, {}).exit_status, 0);
    // Both times are expected in ticks of 1/64000 s: 60 s is 3,840,000 and 5000 ms is 320,000.
    ASSERT_EQ(run_program({RUVEL_SAMPLE_MAKER, "--extended", extended}, {}).exit_status, 0);
    // The text layout: a date, the times as digits, the artist a byte later.
    const Bytes text_sample = read_file(text);
    // Date from 158, song length from 169, fade from 172. The literal is split after \0 because
    // \0060 would be read as the octal escape \006 and a 0.
    EXPECT_EQ(text_sample.substr(158, 19), Bytes("12/22/2026\0" "060" "5000\0", 19));
    EXPECT_EQ(text_sample.substr(177, 32), "the ruvel authors" + Bytes(15, '\0'));
    EXPECT_EQ(text_sample.substr(210, 1), Bytes(1, '\0'));
    // The extended tag: the song's name, then both times.
    EXPECT_EQ(read_file(extended), read_file(plain) + xid6_chunk(xid6_string(0x01, "ruvel sample (silence)") +
                                                                 xid6_integer(0x30, 60 * 64000) +
                                                                 xid6_integer(0x33, 5000 * 64)));
}

TEST_F(Sample, WithAnApeTagAsFoobar2000WritesIt)
{
    const std::string plain = path("plain.spc");
    const std::string with_ape = path("ape.spc");
    ASSERT_EQ(run_program({RUVEL_SAMPLE_MAKER, plain}, {}).exit_status, 0);
    ASSERT_EQ(run_program({RUVEL_SAMPLE_MAKER, "--ape", with_ape}, {}).exit_status, 0);
    const Bytes items = ape_item("Title", "ruvel sample (silence)") + ape_item("Spc_length", "60000") +
                        ape_item("Spc_fade", "5000");
    // An APEv2 size counts the items and the 32-byte footer but not the header: 36 + 24 + 21 bytes
    // of items make 113.
    const auto size = static_cast<std::uint32_t>(items.size() + 32);
    // Bit 31 says that the tag has a header and is set in both blocks; bit 29 marks the block that
    // is the header, hence 0xA0000000 in front and 0x80000000 behind.
    EXPECT_EQ(read_file(with_ape), read_file(plain) + ape_block(2000, size, 3, 0xA0000000U) + items +
                                       ape_block(2000, size, 3, 0x80000000U));
}

TEST_F(Sample, TheMakerTellsItsUsageAndWritesNoFileNamedLikeAnOption)
{
    const std::string usage = "usage: make_sample_spc [--text] [--extended] [--ape] file.spc\n";
    RunOptions in_scratch;
    // Relative names resolve in the scratch folder, so a file made under an option's name would
    // turn up where the last loop looks.
    in_scratch.working_dir = dir_;
    const RunResult help = run_program({RUVEL_SAMPLE_MAKER, "--help"}, in_scratch);
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out, usage +
                            "Writes ruvel's sample SPC file: silence, with a binary ID666 tag of 60 s and 5000 ms.\n"
                            "  --text      the ID666 tag in the text layout, with a date, as SNES9x writes it\n"
                            "  --extended  an extended (xid6) tag after the sound memory: the song's name and both times\n"
                            "  --ape       an APEv2 tag at the end, as foobar2000 writes it: a header, the title and both "
                            "times\n"
                            "  --help      this text\n");
    const RunResult unknown = run_program({RUVEL_SAMPLE_MAKER, "--bogus", "x.spc"}, in_scratch);
    EXPECT_EQ(unknown.exit_status, 1);
    EXPECT_EQ(unknown.err, "make_sample_spc: unknown option or second file: --bogus\n" + usage);
    EXPECT_EQ(run_program({RUVEL_SAMPLE_MAKER}, in_scratch).exit_status, 1);
    for (const char* name : {"--help", "--bogus", "x.spc"})
        EXPECT_FALSE(file_exists(path(name))) << name;
}

} // namespace
