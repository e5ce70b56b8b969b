#include "spc700.h"

#include <algorithm>

#include "spc_header.h"

// The interpreter: one switch over the opcodes, each case counting its
// clocks. Memory is read and written at the clock of the instruction's cycle
// that makes the access (the opcode is cycle 1), because a timer's counter
// read a few clocks early or late can hold another value, and the dummy
// reads that the CPU makes before a store are made too: they clear a
// counter as the hardware's do.
//
// Where players' SPC700 does otherwise than the console is documented to,
// this one does as the players do, so that a program runs here as it plays;
// each such place says so.

namespace {

// The helpers of every instruction are inlined: as calls, they took a third
// of the time.
#define HOT [[gnu::always_inline]] inline

constexpr std::uint16_t stack_page = 0x0100;
constexpr std::uint16_t direct_page_1 = 0x0100;
constexpr std::uint16_t pcall_page = 0xFF00;
constexpr std::uint16_t tcall_vectors = 0xFFDE;    // TCALL 0 and BRK; TCALL n 2n below

constexpr std::uint8_t flag_n = 0x80;
constexpr std::uint8_t flag_v = 0x40;
constexpr std::uint8_t flag_p = 0x20;
constexpr std::uint8_t flag_b = 0x10;
constexpr std::uint8_t flag_h = 0x08;
constexpr std::uint8_t flag_i = 0x04;
constexpr std::uint8_t flag_z = 0x02;
constexpr std::uint8_t flag_c = 0x01;

// The CPU's state while it runs, the flags apart, where the compiler can
// keep them in registers.
struct Run {
    SoundUnit& unit;
    std::uint64_t end;      // the clock the run stops at
    std::uint64_t limit;    // the same, or 0 once a write is noted or the CPU halts
    std::uint64_t clock;    // at the instruction's start
    std::uint16_t pc;
    std::uint16_t page;     // the direct page: 0 or $0100
    std::uint8_t a, x, y, sp;
    // N and Z as the result they come from: N is its bit 7, Z is set when
    // it is 0, decided only when a branch or PUSH PSW asks.
    std::uint8_t n_result, z_result;
    bool v, b, h, i, c;
};

HOT std::uint8_t read(Run& r, std::uint16_t address, unsigned cycle)
{
    return unit_read(r.unit, address, r.clock + cycle);
}

// The run returns after an instruction whose write asked the sound unit to
// stop it (see SoundUnit::stop).
HOT void write(Run& r, std::uint16_t address, std::uint8_t value, unsigned cycle)
{
    unit_write(r.unit, address, value, r.clock + cycle);
    if (static_cast<unsigned>(address - io_first) < io_count && r.unit.stop)
        r.limit = 0;
}

// The next byte of the instruction, read in `cycle`.
HOT std::uint8_t fetch(Run& r, unsigned cycle)
{
    const std::uint8_t byte = read(r, r.pc, cycle);
    r.pc = static_cast<std::uint16_t>(r.pc + 1);
    return byte;
}

HOT std::uint16_t fetch_word(Run& r)
{
    const std::uint8_t low = fetch(r, 2);
    return static_cast<std::uint16_t>(low | fetch(r, 3) << 8);
}

// A direct-page byte: offsets wrap within the page.
HOT std::uint16_t direct(const Run& r, unsigned offset)
{
    return static_cast<std::uint16_t>(r.page | (offset & 0xFFU));
}

// A byte of a pointer. Players read a pointer's bytes in the I/O page from
// the RAM under the registers, which holds what was last written there: a
// counter read so is not cleared, nor a DSP register read. The console's
// CPU reads the registers themselves.
HOT std::uint8_t pointer_byte(Run& r, std::uint16_t address, unsigned cycle)
{
    if (static_cast<unsigned>(address - io_first) < io_count)
        return r.unit.ram[address];
    return read(r, address, cycle);
}

// The 16-bit pointer of [d+X] and [d]+Y. Players take its high byte from
// the byte after the low one, past the page's end when the low one is its
// last; the console wraps within the page (its high byte at page + 0).
HOT std::uint16_t pointer_at(Run& r, std::uint16_t low_address, unsigned cycle)
{
    const std::uint16_t high_address = static_cast<std::uint16_t>(low_address + 1);
    return static_cast<std::uint16_t>(pointer_byte(r, low_address, cycle) | pointer_byte(r, high_address, cycle + 1) << 8);
}

HOT std::uint16_t offset_address(std::uint16_t base, std::uint8_t index)
{
    return static_cast<std::uint16_t>(base + index);
}

HOT std::uint16_t branch_target(std::uint16_t pc, std::uint8_t offset)
{
    return static_cast<std::uint16_t>(pc + static_cast<std::uint16_t>(static_cast<std::int8_t>(offset)));
}

HOT void set_nz(Run& r, std::uint8_t value)
{
    r.n_result = value;
    r.z_result = value;
}

// N from bit 15 of a 16-bit result, Z from all of it.
HOT void set_nz_word(Run& r, unsigned word)
{
    r.n_result = static_cast<std::uint8_t>(word >> 8);
    r.z_result = word != 0 ? 1 : 0;
}

HOT void push(Run& r, std::uint8_t value)
{
    r.unit.ram[stack_page | r.sp] = value;
    r.sp = static_cast<std::uint8_t>(r.sp - 1);
}

HOT std::uint8_t pop(Run& r)
{
    r.sp = static_cast<std::uint8_t>(r.sp + 1);
    return r.unit.ram[stack_page | r.sp];
}

HOT void push_word(Run& r, std::uint16_t value)
{
    push(r, static_cast<std::uint8_t>(value >> 8));
    push(r, static_cast<std::uint8_t>(value & 0xFFU));
}

HOT std::uint16_t pop_word(Run& r)
{
    const std::uint8_t low = pop(r);
    return static_cast<std::uint16_t>(low | pop(r) << 8);
}

HOT std::uint8_t packed_flags(const Run& r)
{
    return static_cast<std::uint8_t>((r.n_result & flag_n) | (r.v ? flag_v : 0) | (r.page != 0 ? flag_p : 0) |
                                     (r.b ? flag_b : 0) | (r.h ? flag_h : 0) | (r.i ? flag_i : 0) |
                                     (r.z_result == 0 ? flag_z : 0) | (r.c ? flag_c : 0));
}

HOT void unpack_flags(Run& r, std::uint8_t psw)
{
    r.n_result = psw & flag_n;
    r.v = (psw & flag_v) != 0;
    r.page = (psw & flag_p) != 0 ? direct_page_1 : 0;
    r.b = (psw & flag_b) != 0;
    r.h = (psw & flag_h) != 0;
    r.i = (psw & flag_i) != 0;
    r.z_result = (psw & flag_z) != 0 ? 0 : 1;
    r.c = (psw & flag_c) != 0;
}

HOT std::uint8_t add_with_carry(Run& r, std::uint8_t left, std::uint8_t right)
{
    const unsigned sum = left + right + (r.c ? 1U : 0U);
    r.c = sum > 0xFFU;
    r.h = ((left ^ right ^ sum) & 0x10U) != 0;
    r.v = (~(left ^ right) & (left ^ sum) & 0x80U) != 0;
    const std::uint8_t result = static_cast<std::uint8_t>(sum & 0xFFU);
    set_nz(r, result);
    return result;
}

HOT void compare(Run& r, std::uint8_t left, std::uint8_t right)
{
    r.c = left >= right;
    set_nz(r, static_cast<std::uint8_t>(left - right));
}

// The six operations of the ALU rows, by the opcode's top three bits:
// OR, AND, EOR, CMP, ADC, SBC. CMP leaves `left` as it was.
enum : unsigned { alu_or, alu_and, alu_eor, alu_cmp, alu_adc, alu_sbc };

HOT std::uint8_t alu(Run& r, unsigned operation, std::uint8_t left, std::uint8_t right)
{
    std::uint8_t result = left;
    switch (operation) {
    case alu_or: result = static_cast<std::uint8_t>(left | right); break;
    case alu_and: result = static_cast<std::uint8_t>(left & right); break;
    case alu_eor: result = static_cast<std::uint8_t>(left ^ right); break;
    case alu_cmp: compare(r, left, right); return left;
    case alu_adc: return add_with_carry(r, left, right);
    default: return add_with_carry(r, left, static_cast<std::uint8_t>(right ^ 0xFFU));  // SBC
    }
    set_nz(r, result);
    return result;
}

// The shift and count rows, by the opcode's top three bits: ASL, ROL, LSR,
// ROR, DEC, INC.
enum : unsigned { shift_asl, shift_rol, shift_lsr, shift_ror, count_dec, count_inc };

HOT std::uint8_t shift(Run& r, unsigned operation, std::uint8_t value)
{
    unsigned result = value;
    switch (operation) {
    case shift_asl: r.c = (value & 0x80U) != 0; result = value << 1; break;
    case shift_rol: result = value << 1 | (r.c ? 1U : 0U); r.c = (value & 0x80U) != 0; break;
    case shift_lsr: r.c = (value & 1U) != 0; result = value >> 1; break;
    case shift_ror: result = value >> 1 | (r.c ? 0x80U : 0U); r.c = (value & 1U) != 0; break;
    case count_dec: result = value - 1U; break;
    default: result = value + 1U; break;  // INC
    }
    const std::uint8_t byte = static_cast<std::uint8_t>(result & 0xFFU);
    set_nz(r, byte);
    return byte;
}

// The operand of an ALU row with A as its destination: the mode is the
// opcode's low five bits. `cycles` gets the instruction's length.
HOT std::uint8_t alu_operand(Run& r, unsigned mode, unsigned* cycles)
{
    switch (mode) {
    case 0x04: *cycles = 3; return read(r, direct(r, fetch(r, 2)), 3);                         // d
    case 0x05: *cycles = 4; return read(r, fetch_word(r), 4);                                  // !a
    case 0x06: *cycles = 3; return read(r, direct(r, r.x), 3);                                 // (X)
    case 0x07: {                                                                               // [d+X]
        *cycles = 6;
        const std::uint8_t d = fetch(r, 2);
        return read(r, pointer_at(r, direct(r, d + r.x), 4), 6);
    }
    case 0x08: *cycles = 2; return fetch(r, 2);                                                // #i
    case 0x14: *cycles = 4; return read(r, direct(r, fetch(r, 2) + r.x), 4);                   // d+X
    case 0x15: *cycles = 5; return read(r, offset_address(fetch_word(r), r.x), 5);             // !a+X
    case 0x16: *cycles = 5; return read(r, offset_address(fetch_word(r), r.y), 5);             // !a+Y
    default: {                                                                                 // [d]+Y
        *cycles = 6;
        const std::uint8_t d = fetch(r, 2);
        return read(r, offset_address(pointer_at(r, direct(r, d), 3), r.y), 6);
    }
    }
}

// The address of a memory-to-memory ALU row's destination, reading its
// source into `source`: dd,ds, d,#i or (X),(Y). `cycles` gets the length,
// `when` the cycle of the destination's read (its write comes one later).
HOT std::uint16_t alu_destination(Run& r, unsigned mode, std::uint8_t* source, unsigned* cycles, unsigned* when)
{
    if (mode == 0x09) {                                        // dd, ds
        const std::uint8_t from = fetch(r, 2);
        const std::uint8_t to = fetch(r, 3);
        *source = read(r, direct(r, from), 3);
        *cycles = 6;
        *when = 5;
        return direct(r, to);
    }
    if (mode == 0x18) {                                        // d, #i
        *source = fetch(r, 2);
        *cycles = 5;
        *when = 4;
        return direct(r, fetch(r, 3));
    }
    *source = read(r, direct(r, r.y), 3);                      // (X), (Y)
    *cycles = 5;
    *when = 4;
    return direct(r, r.x);
}

// The address of a read-modify-write row's operand (d, !a or d+X), and the
// cycle of its read.
HOT std::uint16_t modify_address(Run& r, unsigned mode, unsigned* cycles, unsigned* when)
{
    if (mode == 0x0B) {
        *cycles = 4;
        *when = 3;
        return direct(r, fetch(r, 2));
    }
    *cycles = 5;
    *when = 4;
    if (mode == 0x0C)
        return fetch_word(r);
    return direct(r, fetch(r, 2) + r.x);
}

// The m.b operand of the bit rows: a 13-bit address and a bit number.
struct MemoryBit {
    std::uint16_t address;
    unsigned bit;
};

HOT MemoryBit memory_bit(Run& r)
{
    const std::uint16_t word = fetch_word(r);
    return {static_cast<std::uint16_t>(word & 0x1FFFU), static_cast<unsigned>(word >> 13)};
}

HOT bool bit_of(Run& r, const MemoryBit& operand)
{
    return (read(r, operand.address, 4) >> operand.bit & 1U) != 0;
}

HOT std::uint16_t word_at(Run& r, std::uint16_t address, unsigned cycle)
{
    const std::uint8_t low = read(r, address, cycle);
    return static_cast<std::uint16_t>(low | read(r, static_cast<std::uint16_t>(address + 1), cycle + 1) << 8);
}

// The direct-page word of MOVW, ADDW, SUBW and CMPW: its high byte wraps
// within the page; read in cycles 3 and `high_cycle`.
HOT std::uint16_t direct_word(Run& r, std::uint8_t d, unsigned high_cycle)
{
    const std::uint8_t low = read(r, direct(r, d), 3);
    return static_cast<std::uint16_t>(low | read(r, direct(r, d + 1U), high_cycle) << 8);
}

// Most of a song's program time goes by in a loop that waits for a timer:
// it reads the counter, which clears it, and goes round again while the
// counter read 0 (BBC $FD.0 to itself; MOV A, $FD and BEQ back). Going round
// changes nothing but the clock, so the clock moves on at once to the
// iteration whose read is the first to find the counter above 0, as if the
// loop had run: `when` is the cycle of the read in the loop of `length`
// clocks that starts at r.clock, and the read there has just been made.
constexpr std::uint16_t counter_first = 0x00FD;

HOT bool is_counter(std::uint16_t address)
{
    return static_cast<unsigned>(address - counter_first) < 3;
}

// A store reads its destination first and drops the byte, which clears a
// counter as any read does. Players make that read at the counters alone,
// so that a DSP register read so catches no sample up; the console reads
// whatever is there.
HOT void read_before_store(Run& r, std::uint16_t address, unsigned cycle)
{
    if (is_counter(address))
        (void)read(r, address, cycle);
}

HOT void skip_idle_loop(Run& r, std::uint16_t counter, unsigned when, unsigned length)
{
    const std::uint64_t read_at = r.clock + when;
    const std::uint64_t due = next_output(r.unit.timers[counter - counter_first]);
    std::uint64_t rounds = r.end > r.clock ? (r.end - r.clock) / length + 1 : 1;  // no further than the run
    if (due != never && due > read_at)
        rounds = std::min<std::uint64_t>(rounds, (due - read_at + length - 1) / length);
    if (due != never && due <= read_at)
        rounds = 1;
    r.clock += length * (rounds - 1);
}

// A jump to itself (BRA or JMP, `length` clocks) goes round for ever, and
// changes nothing but the clock: it runs on to the last round before `end`.
HOT void skip_endless_loop(Run& r, unsigned length)
{
    if (r.end > r.clock)
        r.clock += (r.end - r.clock - 1) / length * length;
}

// After a load of a counter that read 0 (`length` clocks, its read in cycle
// `when`), a BEQ back to the load makes the loop.
HOT void skip_if_waiting(Run& r, std::uint16_t counter, std::uint8_t value, unsigned when, unsigned length)
{
    if (value != 0 || !is_counter(counter) || r.pc < 0x0100 || r.pc >= rom_first - 2)
        return;
    const std::uint16_t load = static_cast<std::uint16_t>(r.pc - (length == 3 ? 2 : 3));
    if (r.unit.ram[r.pc] == 0xF0 && branch_target(static_cast<std::uint16_t>(r.pc + 2), r.unit.ram[r.pc + 1]) == load)
        skip_idle_loop(r, counter, when, length + 4);
}

// DIV YA, X, as the hardware divides: a quotient of 512 or more, or a
// divisor of 0, comes out of its bit-serial divider in this form.
HOT void divide(Run& r)
{
    const unsigned dividend = r.y << 8 | r.a;
    const unsigned divisor = r.x;
    r.h = (r.y & 0x0FU) >= (divisor & 0x0FU);
    r.v = r.y >= divisor;
    unsigned quotient = 0;
    unsigned remainder = 0;
    if (r.y < 2 * divisor) {
        quotient = dividend / divisor;
        remainder = dividend % divisor;
    } else {
        quotient = 255 - (dividend - 512 * divisor) / (256 - divisor);
        remainder = divisor + (dividend - 512 * divisor) % (256 - divisor);
    }
    r.a = static_cast<std::uint8_t>(quotient & 0xFFU);
    r.y = static_cast<std::uint8_t>(remainder & 0xFFU);
    set_nz(r, r.a);
}

// One instruction at r.pc. Returns its length in clocks.
HOT unsigned step(Run& r)
{
    const std::uint8_t opcode = fetch(r, 1);

    switch (opcode) {
    // The ALU rows: OR, AND, EOR, CMP, ADC, SBC in eight modes each; with A
    // as the destination, and then with memory.
    case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x14: case 0x15: case 0x16: case 0x17:
    case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x34: case 0x35: case 0x36: case 0x37:
    case 0x44: case 0x45: case 0x46: case 0x47: case 0x48: case 0x54: case 0x55: case 0x56: case 0x57:
    case 0x64: case 0x65: case 0x66: case 0x67: case 0x68: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x84: case 0x85: case 0x86: case 0x87: case 0x88: case 0x94: case 0x95: case 0x96: case 0x97:
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xA8: case 0xB4: case 0xB5: case 0xB6: case 0xB7: {
        unsigned cycles = 0;
        const std::uint8_t source = alu_operand(r, opcode & 0x1FU, &cycles);
        r.a = alu(r, opcode >> 5U, r.a, source);
        return cycles;
    }
    case 0x09: case 0x18: case 0x19: case 0x29: case 0x38: case 0x39: case 0x49: case 0x58: case 0x59:
    case 0x69: case 0x78: case 0x79: case 0x89: case 0x98: case 0x99: case 0xA9: case 0xB8: case 0xB9: {
        unsigned cycles = 0;
        std::uint8_t source = 0;
        unsigned when = 0;
        const std::uint16_t address = alu_destination(r, opcode & 0x1FU, &source, &cycles, &when);
        const std::uint8_t result = alu(r, opcode >> 5U, read(r, address, when), source);
        if (opcode >> 5U != alu_cmp)
            write(r, address, result, when + 1);
        return cycles;
    }
    // The shift and count rows on memory: ASL, ROL, LSR, ROR, DEC, INC.
    case 0x0B: case 0x0C: case 0x1B: case 0x2B: case 0x2C: case 0x3B: case 0x4B: case 0x4C: case 0x5B:
    case 0x6B: case 0x6C: case 0x7B: case 0x8B: case 0x8C: case 0x9B: case 0xAB: case 0xAC: case 0xBB: {
        unsigned cycles = 0;
        unsigned when = 0;
        const std::uint16_t address = modify_address(r, opcode & 0x1FU, &cycles, &when);
        write(r, address, shift(r, opcode >> 5U, read(r, address, when)), when + 1);
        return cycles;
    }

    case 0x00: return 2;  // NOP

    // TCALL n: the vectors lie under the ROM.
    case 0x01: case 0x11: case 0x21: case 0x31: case 0x41: case 0x51: case 0x61: case 0x71:
    case 0x81: case 0x91: case 0xA1: case 0xB1: case 0xC1: case 0xD1: case 0xE1: case 0xF1:
        push_word(r, r.pc);
        r.pc = word_at(r, static_cast<std::uint16_t>(tcall_vectors - 2U * (opcode >> 4)), 6);
        return 8;

    // SET1 d.b, CLR1 d.b
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xA2: case 0xC2: case 0xE2:
    case 0x12: case 0x32: case 0x52: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2: {
        const std::uint16_t address = direct(r, fetch(r, 2));
        const std::uint8_t mask = static_cast<std::uint8_t>(1U << (opcode >> 5));
        const std::uint8_t value = read(r, address, 3);
        write(r, address, (opcode & 0x10U) == 0 ? value | mask : value & ~mask, 4);
        return 4;
    }

    // BBS d.b, r; BBC d.b, r
    case 0x03: case 0x23: case 0x43: case 0x63: case 0x83: case 0xA3: case 0xC3: case 0xE3:
    case 0x13: case 0x33: case 0x53: case 0x73: case 0x93: case 0xB3: case 0xD3: case 0xF3: {
        const std::uint8_t d = fetch(r, 2);
        const std::uint8_t offset = fetch(r, 3);
        const std::uint16_t address = direct(r, d);
        const bool set = (read(r, address, 3) >> (opcode >> 5) & 1U) != 0;
        if (set == ((opcode & 0x10U) == 0)) {
            const std::uint16_t target = branch_target(r.pc, offset);
            if (is_counter(address) && target == static_cast<std::uint16_t>(r.pc - 3))
                skip_idle_loop(r, address, 3, 7);  // BBC on a counter, to itself
            r.pc = target;
            return 7;
        }
        return 5;
    }

    // The branches on a flag: 2 clocks, 4 when taken.
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0: {
        const std::uint8_t offset = fetch(r, 2);
        bool flag = false;
        switch (opcode >> 6) {
        case 0: flag = (r.n_result & flag_n) != 0; break;
        case 1: flag = r.v; break;
        case 2: flag = r.c; break;
        default: flag = r.z_result == 0; break;
        }
        if (flag == ((opcode & 0x20U) != 0)) {
            r.pc = branch_target(r.pc, offset);
            return 4;
        }
        return 2;
    }
    case 0x2F: {  // BRA
        const std::uint8_t offset = fetch(r, 2);
        const std::uint16_t target = branch_target(r.pc, offset);
        if (target == static_cast<std::uint16_t>(r.pc - 2))
            skip_endless_loop(r, 4);
        r.pc = target;
        return 4;
    }

    case 0x20: r.page = 0; return 2;               // CLRP
    case 0x40: r.page = direct_page_1; return 2;   // SETP
    case 0x60: r.c = false; return 2;              // CLRC
    case 0x80: r.c = true; return 2;               // SETC
    case 0xED: r.c = !r.c; return 3;               // NOTC
    case 0xE0: r.v = false; r.h = false; return 2; // CLRV
    case 0xA0: r.i = true; return 3;               // EI
    case 0xC0: r.i = false; return 3;              // DI

    // The m.b rows.
    case 0x0A: { const MemoryBit m = memory_bit(r); r.c = r.c || bit_of(r, m); return 5; }    // OR1 C, m.b
    case 0x2A: { const MemoryBit m = memory_bit(r); r.c = r.c || !bit_of(r, m); return 5; }   // OR1 C, /m.b
    case 0x4A: { const MemoryBit m = memory_bit(r); r.c = r.c && bit_of(r, m); return 4; }    // AND1 C, m.b
    case 0x6A: { const MemoryBit m = memory_bit(r); r.c = r.c && !bit_of(r, m); return 4; }   // AND1 C, /m.b
    case 0x8A: { const MemoryBit m = memory_bit(r); r.c = r.c != bit_of(r, m); return 5; }    // EOR1 C, m.b
    case 0xAA: { const MemoryBit m = memory_bit(r); r.c = bit_of(r, m); return 4; }           // MOV1 C, m.b
    case 0xCA: {  // MOV1 m.b, C
        const MemoryBit m = memory_bit(r);
        const std::uint8_t mask = static_cast<std::uint8_t>(1U << m.bit);
        const std::uint8_t value = read(r, m.address, 4);
        write(r, m.address, r.c ? value | mask : value & ~mask, 6);
        return 6;
    }
    case 0xEA: {  // NOT1 m.b
        const MemoryBit m = memory_bit(r);
        write(r, m.address, static_cast<std::uint8_t>(read(r, m.address, 4) ^ (1U << m.bit)), 5);
        return 5;
    }

    // The shifts of A and the counts of the registers.
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0x9C: case 0xBC:
        r.a = shift(r, opcode >> 5U, r.a);
        return 2;
    case 0x1D: r.x = shift(r, count_dec, r.x); return 2;  // DEC X
    case 0x3D: r.x = shift(r, count_inc, r.x); return 2;  // INC X
    case 0xDC: r.y = shift(r, count_dec, r.y); return 2;  // DEC Y
    case 0xFC: r.y = shift(r, count_inc, r.y); return 2;  // INC Y

    // The word rows.
    case 0x1A: case 0x3A: {  // DECW d, INCW d
        const std::uint8_t d = fetch(r, 2);
        const std::uint16_t low_address = direct(r, d);
        const std::uint16_t high_address = direct(r, d + 1U);
        const unsigned low = read(r, low_address, 3);
        const unsigned step_by = opcode == 0x3A ? 1U : 0xFFFFU;  // +1 or -1, modulo 2^16
        write(r, low_address, static_cast<std::uint8_t>((low + step_by) & 0xFFU), 4);
        const unsigned high = read(r, high_address, 5);
        const unsigned word = ((high << 8 | low) + step_by) & 0xFFFFU;
        const std::uint8_t new_high = static_cast<std::uint8_t>(word >> 8);
        write(r, high_address, new_high, 6);
        set_nz_word(r, word);
        return 6;
    }
    case 0x5A: {  // CMPW YA, d
        const unsigned ya = r.y << 8 | r.a;
        const unsigned word = direct_word(r, fetch(r, 2), 4);
        r.c = ya >= word;
        set_nz_word(r, (ya - word) & 0xFFFFU);
        return 4;
    }
    case 0x7A: case 0x9A: {  // ADDW YA, d; SUBW YA, d
        const unsigned ya = r.y << 8 | r.a;
        unsigned word = direct_word(r, fetch(r, 2), 5);
        unsigned sum = 0;
        if (opcode == 0x7A) {
            sum = ya + word;
        } else {
            word ^= 0xFFFFU;
            sum = ya + word + 1;
        }
        r.c = sum > 0xFFFFU;
        r.h = ((ya ^ word ^ sum) & 0x1000U) != 0;
        r.v = (~(ya ^ word) & (ya ^ sum) & 0x8000U) != 0;
        sum &= 0xFFFFU;
        set_nz_word(r, sum);
        r.a = static_cast<std::uint8_t>(sum & 0xFFU);
        r.y = static_cast<std::uint8_t>(sum >> 8);
        return 5;
    }
    case 0xBA: {  // MOVW YA, d
        const unsigned word = direct_word(r, fetch(r, 2), 5);
        r.a = static_cast<std::uint8_t>(word & 0xFFU);
        r.y = static_cast<std::uint8_t>(word >> 8);
        set_nz_word(r, word);
        return 5;
    }
    case 0xDA: {  // MOVW d, YA: the low byte is read first, and only it
        const std::uint8_t d = fetch(r, 2);
        read_before_store(r, direct(r, d), 3);
        write(r, direct(r, d), r.a, 4);
        write(r, direct(r, d + 1U), r.y, 5);
        return 5;
    }

    // The compares of X and Y.
    case 0x1E: compare(r, r.x, read(r, fetch_word(r), 4)); return 4;             // CMP X, !a
    case 0x3E: compare(r, r.x, read(r, direct(r, fetch(r, 2)), 3)); return 3;    // CMP X, d
    case 0xC8: compare(r, r.x, fetch(r, 2)); return 2;                           // CMP X, #i
    case 0x5E: compare(r, r.y, read(r, fetch_word(r), 4)); return 4;             // CMP Y, !a
    case 0x7E: compare(r, r.y, read(r, direct(r, fetch(r, 2)), 3)); return 3;    // CMP Y, d
    case 0xAD: compare(r, r.y, fetch(r, 2)); return 2;                           // CMP Y, #i

    // TSET1 !a, TCLR1 !a: the byte is read twice; the first read counts.
    case 0x0E: case 0x4E: {
        const std::uint16_t address = fetch_word(r);
        const std::uint8_t value = read(r, address, 4);
        (void)read(r, address, 5);
        set_nz(r, static_cast<std::uint8_t>(r.a - value));
        write(r, address, opcode == 0x0E ? value | r.a : value & ~r.a, 6);
        return 6;
    }

    case 0x2E: {  // CBNE d, r
        const std::uint8_t d = fetch(r, 2);
        const std::uint8_t offset = fetch(r, 3);
        if (read(r, direct(r, d), 3) != r.a) {
            r.pc = branch_target(r.pc, offset);
            return 7;
        }
        return 5;
    }
    case 0xDE: {  // CBNE d+X, r
        const std::uint8_t d = fetch(r, 2);
        const std::uint8_t offset = fetch(r, 3);
        if (read(r, direct(r, d + r.x), 4) != r.a) {
            r.pc = branch_target(r.pc, offset);
            return 8;
        }
        return 6;
    }
    case 0x6E: {  // DBNZ d, r
        const std::uint8_t d = fetch(r, 2);
        const std::uint8_t offset = fetch(r, 3);
        const std::uint16_t address = direct(r, d);
        const std::uint8_t value = static_cast<std::uint8_t>(read(r, address, 3) - 1U);
        write(r, address, value, 4);
        if (value != 0) {
            r.pc = branch_target(r.pc, offset);
            return 7;
        }
        return 5;
    }
    case 0xFE: {  // DBNZ Y, r
        const std::uint8_t offset = fetch(r, 2);
        r.y = static_cast<std::uint8_t>(r.y - 1U);
        if (r.y != 0) {
            r.pc = branch_target(r.pc, offset);
            return 6;
        }
        return 4;
    }

    // Calls and returns.
    case 0x0F:  // BRK: the flags are pushed before B is set
        push_word(r, r.pc);
        push(r, packed_flags(r));
        r.b = true;
        r.i = false;
        r.pc = word_at(r, tcall_vectors, 6);
        return 8;
    case 0x1F: {  // JMP [!a+X]
        const std::uint16_t base = fetch_word(r);
        r.pc = word_at(r, offset_address(base, r.x), 4);
        return 6;
    }
    case 0x3F: {  // CALL !a
        const std::uint16_t target = fetch_word(r);
        push_word(r, r.pc);
        r.pc = target;
        return 8;
    }
    case 0x4F: {  // PCALL u
        const std::uint8_t offset = fetch(r, 2);
        push_word(r, r.pc);
        r.pc = static_cast<std::uint16_t>(pcall_page | offset);
        return 6;
    }
    case 0x5F: {  // JMP !a
        const std::uint16_t target = fetch_word(r);
        if (target == static_cast<std::uint16_t>(r.pc - 3))
            skip_endless_loop(r, 3);
        r.pc = target;
        return 3;
    }
    case 0x6F: r.pc = pop_word(r); return 5;     // RET
    case 0x7F:                                    // RET1
        unpack_flags(r, pop(r));
        r.pc = pop_word(r);
        return 6;

    // The stack.
    case 0x0D: push(r, packed_flags(r)); return 4;   // PUSH PSW
    case 0x2D: push(r, r.a); return 4;
    case 0x4D: push(r, r.x); return 4;
    case 0x6D: push(r, r.y); return 4;
    case 0x8E: unpack_flags(r, pop(r)); return 4;    // POP PSW
    case 0xAE: r.a = pop(r); return 4;
    case 0xCE: r.x = pop(r); return 4;
    case 0xEE: r.y = pop(r); return 4;

    // Loads.
    case 0xE4: case 0xF8: case 0xEB: {  // MOV A / X / Y, d
        const std::uint16_t address = direct(r, fetch(r, 2));
        const std::uint8_t value = read(r, address, 3);
        set_nz(r, value);
        (opcode == 0xE4 ? r.a : opcode == 0xF8 ? r.x : r.y) = value;
        skip_if_waiting(r, address, value, 3, 3);
        return 3;
    }
    case 0xE5: case 0xE9: case 0xEC: {  // MOV A / X / Y, !a
        const std::uint16_t address = fetch_word(r);
        const std::uint8_t value = read(r, address, 4);
        set_nz(r, value);
        (opcode == 0xE5 ? r.a : opcode == 0xE9 ? r.x : r.y) = value;
        skip_if_waiting(r, address, value, 4, 4);
        return 4;
    }
    case 0xE6: r.a = read(r, direct(r, r.x), 3); set_nz(r, r.a); return 3;                        // MOV A, (X)
    case 0xE7: case 0xF4: case 0xF5: case 0xF6: case 0xF7: {                                     // [d+X] d+X !a+X !a+Y [d]+Y
        unsigned cycles = 0;
        r.a = alu_operand(r, opcode & 0x1FU, &cycles);
        set_nz(r, r.a);
        return cycles;
    }
    case 0xE8: r.a = fetch(r, 2); set_nz(r, r.a); return 2;                                       // MOV A, #i
    case 0xBF:                                                                                    // MOV A, (X)+
        r.a = read(r, direct(r, r.x), 3);
        r.x = static_cast<std::uint8_t>(r.x + 1U);
        set_nz(r, r.a);
        return 4;
    case 0xCD: r.x = fetch(r, 2); set_nz(r, r.x); return 2;                                       // MOV X, #i
    case 0xF9: r.x = read(r, direct(r, fetch(r, 2) + r.y), 4); set_nz(r, r.x); return 4;          // MOV X, d+Y
    case 0x8D: r.y = fetch(r, 2); set_nz(r, r.y); return 2;                                       // MOV Y, #i
    case 0xFB: r.y = read(r, direct(r, fetch(r, 2) + r.x), 4); set_nz(r, r.y); return 4;          // MOV Y, d+X

    // Moves between registers.
    case 0x7D: r.a = r.x; set_nz(r, r.a); return 2;   // MOV A, X
    case 0xDD: r.a = r.y; set_nz(r, r.a); return 2;   // MOV A, Y
    case 0x5D: r.x = r.a; set_nz(r, r.x); return 2;   // MOV X, A
    case 0xFD: r.y = r.a; set_nz(r, r.y); return 2;   // MOV Y, A
    case 0x9D: r.x = r.sp; set_nz(r, r.x); return 2;  // MOV X, SP
    case 0xBD: r.sp = r.x; return 2;                  // MOV SP, X

    // Stores: each reads its destination first, but MOV (X)+, A and MOV dd, ds.
    case 0xC4: case 0xD8: case 0xCB: {  // MOV d, A / X / Y
        const std::uint16_t address = direct(r, fetch(r, 2));
        read_before_store(r, address, 3);
        write(r, address, opcode == 0xC4 ? r.a : opcode == 0xD8 ? r.x : r.y, 4);
        return 4;
    }
    case 0xC5: case 0xC9: case 0xCC: {  // MOV !a, A / X / Y
        const std::uint16_t address = fetch_word(r);
        read_before_store(r, address, 4);
        write(r, address, opcode == 0xC5 ? r.a : opcode == 0xC9 ? r.x : r.y, 5);
        return 5;
    }
    case 0xC6: {  // MOV (X), A
        const std::uint16_t address = direct(r, r.x);
        read_before_store(r, address, 3);
        write(r, address, r.a, 4);
        return 4;
    }
    case 0xAF:  // MOV (X)+, A
        write(r, direct(r, r.x), r.a, 4);
        r.x = static_cast<std::uint8_t>(r.x + 1U);
        return 4;
    case 0xC7: case 0xD7: {  // MOV [d+X], A; MOV [d]+Y, A
        const std::uint8_t d = fetch(r, 2);
        const std::uint16_t address = opcode == 0xC7 ? pointer_at(r, direct(r, d + r.x), 4)
                                                     : offset_address(pointer_at(r, direct(r, d), 3), r.y);
        read_before_store(r, address, 6);
        write(r, address, r.a, 7);
        return 7;
    }
    case 0xD4: case 0xDB: case 0xD9: {  // MOV d+X, A; MOV d+X, Y; MOV d+Y, X
        const std::uint8_t d = fetch(r, 2);
        const std::uint16_t address = direct(r, d + (opcode == 0xD9 ? r.y : r.x));
        read_before_store(r, address, 4);
        write(r, address, opcode == 0xD4 ? r.a : opcode == 0xDB ? r.y : r.x, 5);
        return 5;
    }
    case 0xD5: case 0xD6: {  // MOV !a+X, A; MOV !a+Y, A
        const std::uint16_t address = offset_address(fetch_word(r), opcode == 0xD5 ? r.x : r.y);
        read_before_store(r, address, 5);
        write(r, address, r.a, 6);
        return 6;
    }
    case 0x8F: {  // MOV d, #i
        const std::uint8_t value = fetch(r, 2);
        const std::uint16_t address = direct(r, fetch(r, 3));
        read_before_store(r, address, 4);
        write(r, address, value, 5);
        return 5;
    }
    case 0xFA: {  // MOV dd, ds
        const std::uint8_t from = fetch(r, 2);
        const std::uint8_t to = fetch(r, 3);
        const std::uint8_t value = read(r, direct(r, from), 3);
        write(r, direct(r, to), value, 5);
        return 5;
    }

    // Arithmetic on A and YA.
    case 0x9E: divide(r); return 12;  // DIV YA, X
    case 0xCF: {                      // MUL YA
        const unsigned product = unsigned{r.y} * r.a;
        r.a = static_cast<std::uint8_t>(product & 0xFFU);
        r.y = static_cast<std::uint8_t>(product >> 8);
        // Players set Z from the whole product; the console from Y alone.
        set_nz_word(r, product);
        return 9;
    }
    case 0x9F:  // XCN A
        r.a = static_cast<std::uint8_t>((r.a >> 4 | r.a << 4) & 0xFFU);
        set_nz(r, r.a);
        return 5;
    case 0xDF: {  // DAA A
        unsigned value = r.a;
        if (r.c || value > 0x99U) {
            value += 0x60U;
            r.c = true;
        }
        if (r.h || (value & 0x0FU) > 9)
            value += 6;
        r.a = static_cast<std::uint8_t>(value & 0xFFU);
        set_nz(r, r.a);
        return 3;
    }
    case 0xBE: {  // DAS A
        unsigned value = r.a;
        if (!r.c || value > 0x99U) {
            value -= 0x60U;
            r.c = false;
        }
        if (!r.h || (value & 0x0FU) > 9)
            value -= 6;
        r.a = static_cast<std::uint8_t>(value & 0xFFU);
        set_nz(r, r.a);
        return 3;
    }

    case 0xEF:  // SLEEP
    case 0xFF:  // STOP
        // The CPU halts, with its PC on the opcode: nothing wakes it.
        r.pc = static_cast<std::uint16_t>(r.pc - 1U);
        return 0;
    }
    return 0;  // not reached: every opcode has its case
}

#undef HOT

} // namespace

void load_spc700(const unsigned char* header, Spc700* cpu)
{
    cpu->clock = 0;
    cpu->pc = static_cast<std::uint16_t>(header[pc_offset] | header[pc_offset + 1] << 8);
    cpu->a = header[a_offset];
    cpu->x = header[x_offset];
    cpu->y = header[y_offset];
    cpu->psw = header[psw_offset];
    cpu->sp = header[sp_offset];
    cpu->halted = false;
}

bool spc700_stuck(const Spc700& cpu, const SoundUnit& unit)
{
    if (cpu.halted)
        return true;
    // Not in the I/O page nor the ROM's end, where a read may be another.
    if (cpu.pc < io_first + io_count || cpu.pc > rom_first - 4)
        return false;
    const std::uint8_t* code = unit.ram + cpu.pc;
    const bool bra_self = code[0] == 0x2F && code[1] == 0xFE;
    const bool jmp_self = code[0] == 0x5F && (code[1] | code[2] << 8) == cpu.pc;
    return bra_self || jmp_self;
}

void run_spc700(Spc700* cpu, SoundUnit* unit, std::uint64_t end)
{
    Run r {*unit, end, cpu->halted || unit->stop ? 0 : end, cpu->clock, cpu->pc, 0, cpu->a, cpu->x, cpu->y, cpu->sp,
           0, 0, false, false, false, false, false};
    unpack_flags(r, cpu->psw);
    while (r.clock < r.limit) {
        const unsigned cycles = step(r);
        if (cycles == 0) {
            cpu->halted = true;
            r.limit = 0;
        }
        r.clock += cycles;
    }
    if (cpu->halted && r.clock < end)
        r.clock = end;
    cpu->clock = r.clock;
    cpu->pc = r.pc;
    cpu->a = r.a;
    cpu->x = r.x;
    cpu->y = r.y;
    cpu->sp = r.sp;
    cpu->psw = packed_flags(r);
}
