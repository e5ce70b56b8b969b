// The sound unit as players load a file and as a program meets it: the I/O
// registers taken from the RAM image's bytes under them, the ROM mapped as
// CONTROL says, CONTROL's timer and port-clear bits, ENDX cleared by a write;
// and the CPU's registers from the header.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "emulation/sound_unit.h"
#include "emulation/spc700.h"
#include "spc_header.h"

namespace {

SoundUnit unit;

// Loads a RAM image of zeros but for `pokes`, and DSP registers with no
// echo buffer to fill.
void load(const std::vector<std::pair<unsigned, unsigned char>>& pokes)
{
    static unsigned char ram[65536];
    std::memset(ram, 0, sizeof ram);
    for (const auto& [at, value] : pokes)
        ram[at] = value;
    unsigned char dsp[128] = {};
    dsp[0x6C] = 0x20;
    dsp[0x2A] = 0x5A;
    load_sound_unit(ram, dsp, &unit);
}

TEST(SoundUnit, TakesItsRegistersFromTheBytesUnderThem)
{
    // DSPADDR, the four ports, $F8 and $F9 with bytes no other test uses.
    load({{0xF2, 0x2A}, {0xF4, 0x11}, {0xF5, 0x22}, {0xF6, 0x33}, {0xF7, 0x44}, {0xF8, 0x9C}, {0xF9, 0xC9},
          {0xFD, 0x1F}, {0xFE, 0x07}, {0xFF, 0xF3}});
    EXPECT_EQ(unit_read(unit, 0xF2, 1), 0x2A);
    EXPECT_EQ(unit_read(unit, 0xF3, 1), 0x5A);  // the DSP register DSPADDR names
    const unsigned char ports[] = {0x11, 0x22, 0x33, 0x44};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(unit_read(unit, static_cast<std::uint16_t>(0xF4 + i), 1), ports[i]) << i;
    EXPECT_EQ(unit_read(unit, 0xF8, 1), 0x9C);
    EXPECT_EQ(unit_read(unit, 0xF9, 1), 0xC9);
    // The counters' low four bits, read once and then 0; TEST, CONTROL and
    // the targets read 0.
    EXPECT_EQ(unit_read(unit, 0xFD, 1), 0x0F);
    EXPECT_EQ(unit_read(unit, 0xFD, 1), 0x00);
    EXPECT_EQ(unit_read(unit, 0xFE, 1), 0x07);
    EXPECT_EQ(unit_read(unit, 0xFF, 1), 0x03);
    for (const std::uint16_t at : {0xF0, 0xF1, 0xFA, 0xFB, 0xFC})
        EXPECT_EQ(unit_read(unit, at, 1), 0x00) << at;
}

TEST(SoundUnit, MapsTheRomAsControlSays)
{
    std::vector<std::pair<unsigned, unsigned char>> pokes{{0xF1, 0x80}};
    for (unsigned i = 0; i < rom_size; ++i)
        pokes.push_back({rom_first + i, static_cast<unsigned char>(0xA0 + i)});
    load(pokes);
    for (unsigned i = 0; i < rom_size; ++i)
        EXPECT_EQ(unit_read(unit, static_cast<std::uint16_t>(rom_first + i), 1), ipl_rom[i]) << i;
    EXPECT_EQ(ipl_rom[0x3E], 0xFF);  // the reset vector's bytes, as players hold them
    EXPECT_EQ(ipl_rom[0x3F], 0xC0);
    // A write goes to the RAM under it, which CONTROL shows again.
    unit_write(unit, rom_first, 0x5C, 2);
    EXPECT_EQ(unit_read(unit, rom_first, 3), ipl_rom[0]);
    unit_write(unit, 0xF1, 0x00, 4);
    EXPECT_EQ(unit_read(unit, rom_first, 5), 0x5C);
    EXPECT_EQ(unit_read(unit, rom_first + 1, 5), 0xA1);
    unit_write(unit, 0xF1, 0x80, 6);
    EXPECT_EQ(unit_read(unit, rom_first + 1, 7), ipl_rom[1]);
    // Without bit 7 at the load, the RAM's own bytes.
    pokes[0] = {0xF1, 0x00};
    load(pokes);
    EXPECT_EQ(unit_read(unit, rom_first + 0x3E, 1), 0xDE);
}

TEST(SoundUnit, ControlClearsEachPairOfPortsAndStartsEachTimer)
{
    const unsigned char before[] = {0x11, 0x22, 0x33, 0x44};
    const struct {
        unsigned char control;
        bool cleared[4];
    } cases[] = {
        {0x00, {false, false, false, false}},
        {0x10, {true, true, false, false}},
        {0x20, {false, false, true, true}},
        {0x30, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.control));
        // Set at the load, CONTROL clears nothing; written, it does.
        load({{0xF1, c.control}, {0xF4, 0x11}, {0xF5, 0x22}, {0xF6, 0x33}, {0xF7, 0x44}});
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(unit_read(unit, static_cast<std::uint16_t>(0xF4 + i), 1), before[i]);
        unit_write(unit, 0xF1, c.control, 1);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(unit_read(unit, static_cast<std::uint16_t>(0xF4 + i), 2), c.cleared[i] ? 0 : before[i]) << i;
    }
    // Each timer's bit starts that timer alone: by 1,000 clocks its counter
    // has counted outputs (a target of 1 is one a period: 128 clocks, 16 for
    // timer 2), and the others none.
    for (unsigned timer = 0; timer < 3; ++timer) {
        SCOPED_TRACE(timer);
        load({{0xFA, 1}, {0xFB, 1}, {0xFC, 1}});
        unit_write(unit, 0xF1, static_cast<std::uint8_t>(1U << timer), 1);
        for (unsigned other = 0; other < 3; ++other) {
            const unsigned counted = unit_read(unit, static_cast<std::uint16_t>(0xFD + other), 1000);
            EXPECT_EQ(counted != 0, other == timer) << other << ": " << counted;
        }
    }
}

TEST(SoundUnit, EndxIsClearedByAnyWrite)
{
    load({});
    unit.dsp.regs[dsp_voice_end] = 0xFF;
    unit_write(unit, 0xF2, dsp_voice_end, 1);
    unit_write(unit, 0xF3, 0xFF, 2);
    EXPECT_EQ(unit_read(unit, 0xF3, 3), 0x00);
    unit_write(unit, 0xF2, 0x2A, 4);
    unit_write(unit, 0xF3, 0xFF, 5);
    EXPECT_EQ(unit_read(unit, 0xF3, 6), 0xFF);
}

TEST(Spc700, TakesItsRegistersFromTheHeader)
{
    unsigned char header[256] = {};
    header[pc_offset] = 0x34;
    header[pc_offset + 1] = 0x12;
    header[a_offset] = 0xA5;
    header[x_offset] = 0x5B;
    header[y_offset] = 0xC3;
    header[psw_offset] = 0x29;
    header[sp_offset] = 0xE1;
    Spc700 cpu {};
    load_spc700(header, &cpu);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.a, 0xA5);
    EXPECT_EQ(cpu.x, 0x5B);
    EXPECT_EQ(cpu.y, 0xC3);
    EXPECT_EQ(cpu.psw, 0x29);
    EXPECT_EQ(cpu.sp, 0xE1);
    EXPECT_EQ(cpu.clock, 0U);
    EXPECT_FALSE(cpu.halted);
}

} // namespace
