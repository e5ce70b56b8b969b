#ifndef RUVEL_EMULATION_SOUND_UNIT_H
#define RUVEL_EMULATION_SOUND_UNIT_H

#include <cstddef>
#include <cstdint>

#include "dsp.h"

// The sound unit as its program sees it: 64 KiB of RAM, the I/O registers at
// $F0-$FF (CONTROL, the DSP's address and data, the four ports, the three
// timers) and the DSP behind $F2/$F3. Times are counted in SPC700 clocks
// from the moment the file was loaded, 1,024,000 a second.

constexpr std::uint32_t clocks_per_second = 1024000;

constexpr std::uint16_t io_first = 0x00F0;      // 240: TEST, the first I/O register
constexpr unsigned io_count = 16;               // 0x10
constexpr std::uint16_t rom_first = 0xFFC0;     // 65472: the IPL ROM, when CONTROL maps it
constexpr unsigned rom_size = 64;               // 0x40

// One stage-1 divider and the two counters behind it.
struct Timer {
    std::uint64_t next_tick;    // the clock of the next stage-1 tick
    std::uint32_t period;       // 128 clocks (timers 0 and 1) or 16 (timer 2)
    std::uint32_t target;       // 1-256: a target register of 0 counts 256
    std::uint32_t stage2;       // 0-255
    std::uint32_t stage3;       // 0-15: what $FD-$FF read, and clear
    bool enabled;
};

// A write the program made that a caller may want to see: to a DSP register
// through $F3 (`dsp`), or to CONTROL or a timer's target (`io`, with the
// register's offset from $F0).
enum class WriteKind : std::uint8_t { dsp, io };
struct UnitWrite {
    std::uint64_t clock;
    WriteKind kind;
    std::uint8_t address;
    std::uint8_t value;
};

// Room for the writes of many instructions; no instruction writes more
// than two bytes.
constexpr unsigned unit_write_room = 64;

// While CONTROL maps the ROM, its bytes stand in `ram` at $FFC0-$FFFF, so
// that a read need not ask, and the RAM's own bytes there wait in `hidden`.
struct SoundUnit {
    std::uint8_t ram[65536];
    std::uint8_t hidden[rom_size];
    Dsp dsp;
    std::uint8_t dsp_address;   // $F2
    std::uint8_t ports[4];      // $F4-$F7 as the program reads them
    std::uint8_t aux[2];        // $F8, $F9
    bool rom_readable;          // CONTROL bit 7
    Timer timers[3];
    UnitWrite writes[unit_write_room];
    unsigned write_count;       // since the caller last emptied `writes`
    // A DSP register whose write the caller wants to see at once (KON, say),
    // or -1 for none; `stop` is set by such a write, and by `writes` growing
    // nearly full, and asks the CPU to return after the instruction.
    int stop_register;
    bool stop;
};

// Empties the writes the caller has seen, and lets the CPU run on.
inline void empty_writes(SoundUnit* unit)
{
    unit->write_count = 0;
    unit->stop = false;
}

// Sets `unit` from the sound memory and the DSP registers of an SPC file,
// as players load them (see sound_unit.cpp).
void load_sound_unit(const unsigned char* ram, const unsigned char* dsp, SoundUnit* unit);

// Computes the DSP's samples due when the CPU has stopped at `clock` at a
// frame's end, as players do before they hand a frame's samples out: those
// the CPU's next access could not have reached otherwise, so that the
// sound memory they read is the memory as it stands.
void end_frame(SoundUnit* unit, std::uint64_t clock);

// The first clock at which a read of `timer`'s counter, 0 now and brought
// up to `clock`, finds it above 0; `never` while the timer is stopped.
constexpr std::uint64_t never = ~std::uint64_t{0};
std::uint64_t next_output(const Timer& timer);

// The I/O registers, read and written at `clock`.
std::uint8_t read_io(SoundUnit& unit, std::uint16_t address, std::uint64_t clock);
void write_io(SoundUnit& unit, std::uint16_t address, std::uint8_t value, std::uint64_t clock);

// The ROM's bytes as the CPU reads them while CONTROL maps it.
extern const std::uint8_t ipl_rom[rom_size];

// A byte of the program's memory at `clock`: RAM, an I/O register, or the ROM.
[[gnu::always_inline]] inline std::uint8_t unit_read(SoundUnit& unit, std::uint16_t address, std::uint64_t clock)
{
    if (static_cast<unsigned>(address - io_first) < io_count)
        return read_io(unit, address, clock);
    return unit.ram[address];
}

// Every write reaches the RAM, the bytes under the I/O registers and the ROM
// too; a register acts on it as well.
[[gnu::always_inline]] inline void unit_write(SoundUnit& unit, std::uint16_t address, std::uint8_t value, std::uint64_t clock)
{
    if (address >= rom_first && unit.rom_readable) {
        unit.hidden[address - rom_first] = value;
        return;
    }
    unit.ram[address] = value;
    if (static_cast<unsigned>(address - io_first) < io_count)
        write_io(unit, address, value, clock);
}

#endif
