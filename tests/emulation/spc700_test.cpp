// One instruction at a time: the registers, flags, memory, clocks and the
// next PC it leaves, for the instructions whose rules are hardest to get
// right. Flags are written as the PSW byte, N V P B H I Z C.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "emulation/sound_unit.h"
#include "emulation/spc700.h"
#include "loop_finder.h"

namespace {

constexpr std::uint16_t start = 0x0200;

struct Registers {
    std::uint8_t a, x, y, psw, sp;
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> code;
    Registers in;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> memory;
    Registers out;
    unsigned clocks;
    std::uint16_t next_pc;  // 0: the byte after the code
    std::vector<std::pair<std::uint16_t, std::uint8_t>> memory_after;
};

SoundUnit unit;

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OneInstruction : public ::testing::TestWithParam<Case> {};

TEST_P(OneInstruction, LeavesWhatTheReferenceSays)
{
    const Case& c = GetParam();
    std::memset(&unit, 0, sizeof unit);
    unsigned char ram[65536] = {};
    unsigned char dsp[128] = {};
    dsp[0x6C] = 0x20;  // no echo buffer to fill
    for (const auto& [address, value] : c.memory)
        ram[address] = value;
    std::memcpy(ram + start, c.code.data(), c.code.size());
    load_sound_unit(ram, dsp, &unit);
    Spc700 cpu {0, start, c.in.a, c.in.x, c.in.y, c.in.sp, c.in.psw, false};

    run_spc700(&cpu, &unit, 1);

    EXPECT_EQ(cpu.clock, c.clocks);
    EXPECT_EQ(cpu.pc, c.next_pc != 0 ? c.next_pc : start + c.code.size());
    EXPECT_EQ(cpu.a, c.out.a);
    EXPECT_EQ(cpu.x, c.out.x);
    EXPECT_EQ(cpu.y, c.out.y);
    EXPECT_EQ(cpu.psw, c.out.psw);
    EXPECT_EQ(cpu.sp, c.out.sp);
    for (const auto& [address, value] : c.memory_after)
        EXPECT_EQ(unit.ram[address], value) << "at " << address;
}

const Case cases[] = {
    // ADC and SBC: SBC adds the operand's complement; C = no borrow, H = no half-borrow.
    {"ADC to a signed overflow", {0x88, 0x01}, {0x7F, 0, 0, 0x00, 0xEF}, {}, {0x80, 0, 0, 0xC8, 0xEF}, 2, 0, {}},
    {"ADC with carry in, out of bit 7", {0x88, 0x01}, {0xFF, 0, 0, 0x01, 0xEF}, {}, {0x01, 0, 0, 0x09, 0xEF}, 2, 0, {}},
    {"SBC below 0: a borrow, and a half-borrow", {0xA8, 0x01}, {0x00, 0, 0, 0x01, 0xEF}, {}, {0xFF, 0, 0, 0x80, 0xEF}, 2, 0, {}},
    {"SBC to a signed overflow", {0xA8, 0x01}, {0x80, 0, 0, 0x01, 0xEF}, {}, {0x7F, 0, 0, 0x41, 0xEF}, 2, 0, {}},
    {"ADC (X), (Y) writes (X)", {0x99}, {0, 0x20, 0x21, 0x00, 0xEF}, {{0x20, 0x50}, {0x21, 0x50}},
     {0, 0x20, 0x21, 0xC0, 0xEF}, 5, 0, {{0x20, 0xA0}}},
    {"CMP d, #i writes nothing", {0x78, 0x10, 0x20}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0x10}},
     {0, 0, 0, 0x03, 0xEF}, 5, 0, {{0x20, 0x10}}},

    // DAA and DAS: the high digit first, then the low one from the new A; C only set (DAA) or cleared (DAS).
    {"DAA past 99", {0xDF}, {0x9A, 0, 0, 0x00, 0xEF}, {}, {0x00, 0, 0, 0x03, 0xEF}, 3, 0, {}},
    {"DAA on a half carry", {0xDF}, {0x15, 0, 0, 0x08, 0xEF}, {}, {0x1B, 0, 0, 0x08, 0xEF}, 3, 0, {}},
    {"DAS on a borrow and a half-borrow", {0xBE}, {0x00, 0, 0, 0x00, 0xEF}, {}, {0x9A, 0, 0, 0x80, 0xEF}, 3, 0, {}},
    {"DAS with neither", {0xBE}, {0x45, 0, 0, 0x09, 0xEF}, {}, {0x45, 0, 0, 0x09, 0xEF}, 3, 0, {}},

    // MUL: N from Y; Z from the whole product, as players have it.
    {"MUL with a zero high byte", {0xCF}, {0x03, 0, 0x02, 0x00, 0xEF}, {}, {0x06, 0, 0x00, 0x00, 0xEF}, 9, 0, {}},
    {"MUL into the high byte", {0xCF}, {0x02, 0, 0x80, 0x00, 0xEF}, {}, {0x00, 0, 0x01, 0x00, 0xEF}, 9, 0, {}},
    {"MUL by 0", {0xCF}, {0x05, 0, 0x00, 0x80, 0xEF}, {}, {0x00, 0, 0x00, 0x02, 0xEF}, 9, 0, {}},

    // DIV: V when the quotient does not fit; past 511, the divider's own answer.
    {"DIV by 0", {0x9E}, {0x34, 0x00, 0x12, 0x00, 0xEF}, {}, {0xED, 0x00, 0x34, 0xC8, 0xEF}, 12, 0, {}},
    {"DIV that fits", {0x9E}, {0x10, 0x03, 0x00, 0x00, 0xEF}, {}, {0x05, 0x03, 0x01, 0x00, 0xEF}, 12, 0, {}},
    {"DIV to 256", {0x9E}, {0x00, 0x01, 0x01, 0x00, 0xEF}, {}, {0x00, 0x01, 0x00, 0x4A, 0xEF}, 12, 0, {}},
    {"DIV past 511", {0x9E}, {0x00, 0x02, 0x05, 0x00, 0xEF}, {}, {0xFE, 0x02, 0x04, 0xC8, 0xEF}, 12, 0, {}},

    // The words: H from bit 11, Z from all 16 bits.
    {"ADDW to a signed overflow", {0x7A, 0x20}, {0xFF, 0, 0x7F, 0x00, 0xEF}, {{0x20, 0x01}, {0x21, 0x00}},
     {0x00, 0, 0x80, 0xC8, 0xEF}, 5, 0, {}},
    {"SUBW below 0", {0x9A, 0x20}, {0x00, 0, 0x00, 0x00, 0xEF}, {{0x20, 0x01}, {0x21, 0x00}},
     {0xFF, 0, 0xFF, 0x80, 0xEF}, 5, 0, {}},
    {"CMPW of equal words", {0x5A, 0x20}, {0x34, 0, 0x12, 0x00, 0xEF}, {{0x20, 0x34}, {0x21, 0x12}},
     {0x34, 0, 0x12, 0x03, 0xEF}, 4, 0, {}},
    {"INCW carries into the high byte", {0x3A, 0x20}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0xFF}, {0x21, 0x7F}},
     {0, 0, 0, 0x80, 0xEF}, 6, 0, {{0x20, 0x00}, {0x21, 0x80}}},
    {"DECW borrows from the high byte", {0x1A, 0x20}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0x00}, {0x21, 0x01}},
     {0, 0, 0, 0x00, 0xEF}, 6, 0, {{0x20, 0xFF}, {0x21, 0x00}}},
    {"MOVW YA, d on the page's last byte wraps", {0xBA, 0xFF}, {0, 0, 0, 0x20, 0xEF}, {{0x01FF, 0x34}, {0x0100, 0x12}},
     {0x34, 0, 0x12, 0x20, 0xEF}, 5, 0, {}},
    {"XCN", {0x9F}, {0x12, 0, 0, 0x00, 0xEF}, {}, {0x21, 0, 0, 0x00, 0xEF}, 5, 0, {}},

    // The bits.
    {"SET1 d.3", {0x62, 0x20}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0x00}}, {0, 0, 0, 0x00, 0xEF}, 4, 0, {{0x20, 0x08}}},
    {"CLR1 d.7, in page 1", {0xF2, 0x20}, {0, 0, 0, 0x20, 0xEF}, {{0x0120, 0xFF}}, {0, 0, 0, 0x20, 0xEF}, 4, 0,
     {{0x0120, 0x7F}}},
    {"TSET1: N and Z from A minus the byte", {0x0E, 0x00, 0x03}, {0x0F, 0, 0, 0x00, 0xEF}, {{0x0300, 0xF0}},
     {0x0F, 0, 0, 0x00, 0xEF}, 6, 0, {{0x0300, 0xFF}}},
    {"TCLR1", {0x4E, 0x00, 0x03}, {0x0F, 0, 0, 0x00, 0xEF}, {{0x0300, 0x0F}}, {0x0F, 0, 0, 0x02, 0xEF}, 6, 0,
     {{0x0300, 0x00}}},
    {"MOV1 m.b, C", {0xCA, 0x00, 0xA3}, {0, 0, 0, 0x01, 0xEF}, {{0x0300, 0x00}}, {0, 0, 0, 0x01, 0xEF}, 6, 0,
     {{0x0300, 0x20}}},
    {"NOT1 m.b", {0xEA, 0x00, 0x03}, {0, 0, 0, 0x00, 0xEF}, {{0x0300, 0x01}}, {0, 0, 0, 0x00, 0xEF}, 5, 0,
     {{0x0300, 0x00}}},
    {"AND1 C, /m.b", {0x6A, 0x00, 0x03}, {0, 0, 0, 0x01, 0xEF}, {{0x0300, 0x01}}, {0, 0, 0, 0x00, 0xEF}, 4, 0, {}},
    {"OR1 C, /m.b", {0x2A, 0x00, 0x03}, {0, 0, 0, 0x00, 0xEF}, {{0x0300, 0x00}}, {0, 0, 0, 0x01, 0xEF}, 5, 0, {}},
    {"EOR1 C, m.b", {0x8A, 0x00, 0x03}, {0, 0, 0, 0x01, 0xEF}, {{0x0300, 0x01}}, {0, 0, 0, 0x00, 0xEF}, 5, 0, {}},
    {"BBS on a set bit", {0x23, 0x20, 0x04}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0x02}}, {0, 0, 0, 0x00, 0xEF}, 7, 0x0207, {}},
    {"BBC on a set bit", {0x33, 0x20, 0x04}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0x02}}, {0, 0, 0, 0x00, 0xEF}, 5, 0, {}},
    {"CBNE d+X on a difference", {0xDE, 0x1F, 0xFE}, {0x01, 0x01, 0, 0x00, 0xEF}, {{0x20, 0x02}},
     {0x01, 0x01, 0, 0x00, 0xEF}, 8, 0x0201, {}},
    {"DBNZ d to 0", {0x6E, 0x20, 0x10}, {0, 0, 0, 0x00, 0xEF}, {{0x20, 0x01}}, {0, 0, 0, 0x00, 0xEF}, 5, 0, {{0x20, 0x00}}},

    // Calls through the vectors under the ROM, BRK and its return.
    {"TCALL 15: the vector at $FFC0", {0xF1}, {0, 0, 0, 0x00, 0xEF}, {{0xFFC0, 0x34}, {0xFFC1, 0x12}},
     {0, 0, 0, 0x00, 0xED}, 8, 0x1234, {{0x01EF, 0x02}, {0x01EE, 0x01}}},
    {"TCALL 0: the vector at $FFDE", {0x01}, {0, 0, 0, 0x00, 0xEF}, {{0xFFDE, 0x78}, {0xFFDF, 0x56}},
     {0, 0, 0, 0x00, 0xED}, 8, 0x5678, {{0x01EF, 0x02}, {0x01EE, 0x01}}},
    {"BRK pushes the flags before B is set", {0x0F}, {0, 0, 0, 0x04, 0xEF}, {{0xFFDE, 0x78}, {0xFFDF, 0x56}},
     {0, 0, 0, 0x10, 0xEC}, 8, 0x5678, {{0x01EF, 0x02}, {0x01EE, 0x01}, {0x01ED, 0x04}}},
    {"RETI takes every flag back", {0x7F}, {0, 0, 0, 0x00, 0xEC}, {{0x01ED, 0xA5}, {0x01EE, 0x34}, {0x01EF, 0x12}},
     {0, 0, 0, 0xA5, 0xEF}, 6, 0x1234, {}},
    {"PCALL", {0x4F, 0x80}, {0, 0, 0, 0x00, 0xEF}, {}, {0, 0, 0, 0x00, 0xED}, 6, 0xFF80, {{0x01EF, 0x02}, {0x01EE, 0x02}}},
};

INSTANTIATE_TEST_SUITE_P(Spc700, OneInstruction, ::testing::ValuesIn(cases));

// Every opcode's clocks, the branches both not taken and taken, as the
// reference's table of instructions gives them (SLEEP and STOP halt: 0).
constexpr unsigned opcode_clocks[256][2] = {
    {2, 2}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {6, 6}, {5, 5}, {4, 4}, {5, 5}, {4, 4}, {6, 6}, {8, 8},  // 00-0F
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {2, 2}, {2, 2}, {4, 4}, {6, 6},  // 10-1F
    {2, 2}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {6, 6}, {5, 5}, {4, 4}, {5, 5}, {4, 4}, {5, 7}, {4, 4},  // 20-2F
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {2, 2}, {2, 2}, {3, 3}, {8, 8},  // 30-3F
    {2, 2}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {6, 6}, {4, 4}, {4, 4}, {5, 5}, {4, 4}, {6, 6}, {6, 6},  // 40-4F
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {5, 5}, {4, 4}, {5, 5}, {2, 2}, {2, 2}, {4, 4}, {3, 3},  // 50-5F
    {2, 2}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {6, 6}, {4, 4}, {4, 4}, {5, 5}, {4, 4}, {5, 7}, {5, 5},  // 60-6F
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {2, 2}, {2, 2}, {3, 3}, {6, 6},  // 70-7F
    {2, 2}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {6, 6}, {5, 5}, {4, 4}, {5, 5}, {2, 2}, {4, 4}, {5, 5},  // 80-8F
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {2, 2}, {2, 2}, {12, 12}, {5, 5},  // 90-9F
    {3, 3}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {6, 6}, {4, 4}, {4, 4}, {5, 5}, {2, 2}, {4, 4}, {4, 4},  // A0-AF
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {2, 2}, {2, 2}, {3, 3}, {4, 4},  // B0-BF
    {3, 3}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {4, 4}, {7, 7}, {2, 2}, {5, 5}, {6, 6}, {4, 4}, {5, 5}, {2, 2}, {4, 4}, {9, 9},  // C0-CF
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {5, 5}, {6, 6}, {6, 6}, {7, 7}, {4, 4}, {5, 5}, {5, 5}, {5, 5}, {2, 2}, {2, 2}, {6, 8}, {3, 3},  // D0-DF
    {2, 2}, {8, 8}, {4, 4}, {5, 7}, {3, 3}, {4, 4}, {3, 3}, {6, 6}, {2, 2}, {4, 4}, {5, 5}, {3, 3}, {4, 4}, {3, 3}, {4, 4}, {0, 0},  // E0-EF
    {2, 4}, {8, 8}, {4, 4}, {5, 7}, {4, 4}, {5, 5}, {5, 5}, {6, 6}, {3, 3}, {4, 4}, {5, 5}, {4, 4}, {2, 2}, {2, 2}, {4, 6}, {0, 0},  // F0-FF
};

// Where a branch depends on the flags or on memory, the flags, the byte at
// $10 and the registers that make it taken or not.
struct Setting {
    std::uint8_t psw, a, y, memory;
};
Setting branch_setting(std::uint8_t opcode, bool taken)
{
    const unsigned low = opcode & 0x1FU;
    if (low == 0x10) {  // BPL BMI BVC BVS BCC BCS BNE BEQ: the flag of bits 7-6, wanted set by bit 5
        constexpr std::uint8_t flags[4] = {0x80, 0x40, 0x01, 0x02};  // N V C Z
        const bool set = ((opcode & 0x20U) != 0) == taken;
        return {static_cast<std::uint8_t>(set ? flags[opcode >> 6] : 0), 0, 0, 0};
    }
    if ((opcode & 0x0FU) == 0x03) {  // BBS (bit 4 clear), BBC (set) on bit 7-5 of $10
        const bool set = ((opcode & 0x10U) == 0) == taken;
        return {0, 0, 0, static_cast<std::uint8_t>(set ? 1U << (opcode >> 5) : 0)};
    }
    if (opcode == 0x2E || opcode == 0xDE)  // CBNE: taken where A differs from the byte
        return {0, static_cast<std::uint8_t>(taken ? 1 : 0), 0, 0};
    if (opcode == 0x6E)  // DBNZ d: taken where the byte counts down to other than 0
        return {0, 0, 0, static_cast<std::uint8_t>(taken ? 2 : 1)};
    if (opcode == 0xFE)  // DBNZ Y
        return {0, 0, static_cast<std::uint8_t>(taken ? 2 : 1), 0};
    return {0, 0, 0, 0};
}

TEST(EveryOpcode, TakesTheClocksTheReferenceGives)
{
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(testing::Message() << "opcode " << std::hex << opcode << (taken ? ", taken" : ""));
            const Setting setting = branch_setting(static_cast<std::uint8_t>(opcode), taken);
            std::memset(&unit, 0, sizeof unit);
            unsigned char ram[65536] = {};
            unsigned char dsp[128] = {};
            dsp[0x6C] = 0x20;  // no echo buffer to fill
            // Operands of $10: a direct byte away from the counters, and
            // branches that do not end where they began.
            ram[start] = static_cast<unsigned char>(opcode);
            ram[start + 1] = 0x10;
            ram[start + 2] = 0x10;
            ram[0x10] = setting.memory;
            load_sound_unit(ram, dsp, &unit);
            Spc700 cpu {0, start, setting.a, 0, setting.y, 0xEF, setting.psw, false};
            run_spc700(&cpu, &unit, 1);
            const bool halts = opcode == 0xEF || opcode == 0xFF;
            EXPECT_EQ(cpu.halted, halts);
            EXPECT_EQ(cpu.clock, halts ? 1 : opcode_clocks[opcode][taken ? 1 : 0]);
        }
    }
}

// SLEEP and STOP halt the CPU for good: the clock runs on, nothing else.
TEST(Spc700, SleepAndStopHaltTheCpuAndTheClockRunsOn)
{
    for (const std::uint8_t opcode : {std::uint8_t{0xEF}, std::uint8_t{0xFF}}) {
        std::memset(&unit, 0, sizeof unit);
        unsigned char ram[65536] = {};
        unsigned char dsp[128] = {0};
        ram[start] = opcode;
        ram[start + 1] = 0xE8;  // never run
        load_sound_unit(ram, dsp, &unit);
        Spc700 cpu {0, start, 0, 0, 0, 0xEF, 0, false};
        run_spc700(&cpu, &unit, 1000);
        EXPECT_TRUE(cpu.halted);
        EXPECT_EQ(cpu.clock, 1000U);
        EXPECT_EQ(cpu.pc, start);
        run_spc700(&cpu, &unit, 5000);
        EXPECT_EQ(cpu.clock, 5000U);
        EXPECT_EQ(cpu.a, 0);
    }
}

} // namespace

namespace {

// Random programs: thousands of RAM images, CPU states, I/O bytes and DSP
// registers, each run for a second of its own time (under the sanitizer
// build too). Each ends its second (or halts) with the clock where it
// should be, notes no more writes than their room holds, and the loop
// finder takes whatever key-ons it made.
TEST(Spc700, RandomProgramsEachRunTheirSecondAndNoMore)
{
    constexpr std::uint64_t second = 1024000;
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static unsigned char ram[65536];
    unsigned char dsp[128];
    std::vector<KeyOn> key_ons;
    std::vector<KeyOn> voice_key_ons(4096);
    std::vector<std::uint32_t> lags(4096);
    std::vector<std::uint32_t> name_matches(4096);
    unsigned halted = 0;
    for (int image = 0; image < 3000; ++image) {
        for (std::size_t i = 0; i < sizeof ram; i += 8) {
            const std::uint64_t bits = next();
            std::memcpy(ram + i, &bits, 8);
        }
        // Half the images without SLEEP and STOP, which end most random runs at once.
        if (image % 2 == 1)
            for (unsigned char& byte : ram)
                if (byte == 0xEF || byte == 0xFF)
                    byte = 0x00;
        for (unsigned char& byte : dsp)
            byte = static_cast<unsigned char>(next());
        load_sound_unit(ram, dsp, &unit);
        const std::uint64_t registers = next();
        Spc700 cpu {0, static_cast<std::uint16_t>(registers), static_cast<std::uint8_t>(registers >> 16),
                    static_cast<std::uint8_t>(registers >> 24), static_cast<std::uint8_t>(registers >> 32),
                    static_cast<std::uint8_t>(registers >> 40), static_cast<std::uint8_t>(registers >> 48), false};
        key_ons.clear();
        while (cpu.clock < second && !cpu.halted) {
            run_spc700(&cpu, &unit, second);
            ASSERT_LE(unit.write_count, unit_write_room) << "image " << image;
            for (unsigned i = 0; i < unit.write_count; ++i)
                if (unit.writes[i].kind == WriteKind::dsp && unit.writes[i].address == dsp_key_on &&
                    unit.writes[i].value != 0 && key_ons.size() < voice_key_ons.size())
                    key_ons.push_back({static_cast<std::uint32_t>(unit.writes[i].clock), 0, unit.dsp.regs[4], 0});
            empty_writes(&unit);
        }
        halted += cpu.halted ? 1 : 0;
        // An instruction takes at most 12 clocks; a halted CPU's clock runs to the end.
        ASSERT_GE(cpu.clock, second) << "image " << image;
        ASSERT_LT(cpu.clock, second + 12) << "image " << image;
        const Loop loop = find_loop(key_ons.data(), key_ons.size(), second, {voice_key_ons.data(), lags.data(), name_matches.data()});
        ASSERT_LE(loop.start + loop.period, second) << "image " << image;
    }
    EXPECT_GT(halted, 100U);  // the runs that met SLEEP or STOP
    EXPECT_LT(halted, 2900U);
}

} // namespace
