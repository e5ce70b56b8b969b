#ifndef RUVEL_EMULATION_SPC700_H
#define RUVEL_EMULATION_SPC700_H

#include <cstdint>

#include "sound_unit.h"

// The sound unit's CPU: its registers, and the clock it has run to.
struct Spc700 {
    std::uint64_t clock;    // SPC700 clocks since the load
    std::uint16_t pc;
    std::uint8_t a;
    std::uint8_t x;
    std::uint8_t y;
    std::uint8_t sp;        // the stack byte is at $0100 + SP
    std::uint8_t psw;       // N V P B H I Z C, bit 7 to bit 0
    bool halted;            // by SLEEP or STOP: nothing wakes it
};

// The CPU's registers from an SPC file's header; its clock at 0.
void load_spc700(const unsigned char* header, Spc700* cpu);

// Whether the CPU can do nothing more: halted, or at a jump to itself (BRA
// or JMP), which nothing can interrupt.
bool spc700_stuck(const Spc700& cpu, const SoundUnit& unit);

// Runs instructions until the clock reaches `end`, or until after the
// instruction whose write set `unit->stop`: the caller then looks at the
// writes, empties them (empty_writes) and runs on. A halted CPU lets the
// clock run to `end`.
void run_spc700(Spc700* cpu, SoundUnit* unit, std::uint64_t end);

#endif
