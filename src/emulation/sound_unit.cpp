#include "sound_unit.h"

#include <cstring>

namespace {

// The I/O registers, as offsets from $F0.
constexpr unsigned io_test = 0x0;
constexpr unsigned io_control = 0x1;
constexpr unsigned io_dsp_address = 0x2;
constexpr unsigned io_dsp_data = 0x3;
constexpr unsigned io_port_first = 0x4;         // $F4-$F7
constexpr unsigned io_aux_first = 0x8;          // $F8, $F9
constexpr unsigned io_target_first = 0xA;       // $FA-$FC
constexpr unsigned io_counter_first = 0xD;      // $FD-$FF
constexpr unsigned timer_count = 3;

// CONTROL's bits.
constexpr unsigned control_clear_ports_01 = 0x10;
constexpr unsigned control_clear_ports_23 = 0x20;
constexpr unsigned control_rom = 0x80;

constexpr std::uint32_t slow_timer_period = 128;   // timers 0 and 1: 8 kHz
constexpr std::uint32_t fast_timer_period = 16;    // timer 2: 64 kHz
constexpr std::uint32_t target_wrap = 256;         // a target of 0

constexpr std::size_t page_size = 256;             // 0x100

// The DSP's lag behind the CPU at a frame's end, in clocks: more than any
// register's catch-up offset, so that no access finds a sample computed
// that it would have changed.
constexpr std::int64_t frame_end_offset = 29;

// What players fill the echo buffer with.
constexpr std::uint8_t echo_fill = 0xFF;

// Brings `timer` up to `clock`: every stage-1 tick due by then counts, at
// once, however many there are.
void run_timer(Timer& timer, std::uint64_t clock)
{
    if (timer.next_tick > clock)
        return;
    std::uint64_t ticks = (clock - timer.next_tick) / timer.period + 1;
    timer.next_tick += ticks * timer.period;
    if (!timer.enabled)
        return;
    // Stage 2 counts up to the target; one below it, it has wrapped first.
    const std::uint64_t to_next = ((timer.target - timer.stage2 - 1) & 0xFFU) + 1;
    if (ticks < to_next) {
        timer.stage2 = static_cast<std::uint32_t>((timer.stage2 + ticks) & 0xFFU);
        return;
    }
    ticks -= to_next;
    const std::uint64_t outputs = 1 + ticks / timer.target;
    timer.stage2 = static_cast<std::uint32_t>(ticks % timer.target);
    timer.stage3 = static_cast<std::uint32_t>((timer.stage3 + outputs) & 0x0FU);
}

} // namespace

std::uint64_t next_output(const Timer& timer)
{
    if (!timer.enabled)
        return never;
    const std::uint64_t ticks = ((timer.target - timer.stage2 - 1) & 0xFFU) + 1;
    return timer.next_tick + (ticks - 1) * timer.period;
}

namespace {

void note_write(SoundUnit& unit, WriteKind kind, unsigned address, std::uint8_t value, std::uint64_t clock)
{
    if (unit.write_count < unit_write_room)
        unit.writes[unit.write_count++] = {clock, kind, static_cast<std::uint8_t>(address), value};
    // No instruction writes more than two bytes.
    if (unit.write_count + 2 > unit_write_room ||
        (kind == WriteKind::dsp && static_cast<int>(address) == unit.stop_register))
        unit.stop = true;
}

// Puts the ROM over the RAM's last 64 bytes, or takes it away.
void set_rom_readable(SoundUnit& unit, bool readable)
{
    if (readable == unit.rom_readable)
        return;
    std::uint8_t* top = unit.ram + rom_first;
    if (readable) {
        std::memcpy(unit.hidden, top, rom_size);
        std::memcpy(top, ipl_rom, rom_size);
    } else {
        std::memcpy(top, unit.hidden, rom_size);
    }
    unit.rom_readable = readable;
}

void write_control(SoundUnit& unit, std::uint8_t value, std::uint64_t clock)
{
    for (unsigned i = 0; i < timer_count; ++i) {
        Timer& timer = unit.timers[i];
        run_timer(timer, clock);
        const bool enable = (value >> i & 1U) != 0;
        // Only a timer switched on starts again from 0.
        if (enable && !timer.enabled) {
            timer.stage2 = 0;
            timer.stage3 = 0;
        }
        timer.enabled = enable;
    }
    if ((value & control_clear_ports_01) != 0) {
        unit.ports[0] = 0;
        unit.ports[1] = 0;
    }
    if ((value & control_clear_ports_23) != 0) {
        unit.ports[2] = 0;
        unit.ports[3] = 0;
    }
    set_rom_readable(unit, (value & control_rom) != 0);
}

// Every sample due before the DSP looks at `address`, at an access at
// `clock`, is computed first: the access reaches the samples after it. A
// read above $7F reads the register below, at its moment.
void catch_up_dsp(SoundUnit& unit, std::uint64_t clock, unsigned address)
{
    run_dsp(&unit.dsp, unit.ram, static_cast<std::int64_t>(clock) - dsp_access_offset(address));
}

} // namespace

// The ROM as the players' SPC700 holds it: empty but for the reset vector's
// two bytes, stored the other way round ($FFFE = $FF, $FFFF = $C0), so that a
// program that jumps into it runs NOPs up to a STOP at $FFFE. The console's
// own ROM holds the uploader there (CD EF BD E8 ... C0 FF), which, with no
// main CPU to talk to, spins for ever: the program ends either way.
const std::uint8_t ipl_rom[rom_size] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xC0,
};

// The registers take their state from the RAM image's bytes under them, as
// players load a file: the timers run at once where CONTROL enabled them,
// with their stage-1 ticks starting one clock after the load and their
// output counters as the file holds them; the ports read what the file
// holds; the ROM is mapped as CONTROL says, over the image's own bytes
// there (the file's copy at 0x101C0 is not used). TEST is ignored.
void load_sound_unit(const unsigned char* ram, const unsigned char* dsp, SoundUnit* unit)
{
    std::memcpy(unit->ram, ram, sizeof unit->ram);
    load_dsp(dsp, &unit->dsp);
    const std::uint8_t* io = unit->ram + io_first;
    unit->dsp_address = io[io_dsp_address];
    for (unsigned i = 0; i < 4; ++i)
        unit->ports[i] = io[io_port_first + i];
    unit->aux[0] = io[io_aux_first];
    unit->aux[1] = io[io_aux_first + 1];
    for (unsigned i = 0; i < timer_count; ++i) {
        Timer& timer = unit->timers[i];
        timer.next_tick = 1;
        timer.period = i == 2 ? fast_timer_period : slow_timer_period;
        const std::uint8_t target = io[io_target_first + i];
        timer.target = target == 0 ? target_wrap : target;
        timer.stage2 = 0;
        timer.stage3 = io[io_counter_first + i] & 0x0FU;
        timer.enabled = (io[io_control] >> i & 1U) != 0;
    }
    unit->write_count = 0;
    unit->stop_register = -1;
    unit->stop = false;
    unit->rom_readable = false;
    set_rom_readable(*unit, (io[io_control] & control_rom) != 0);

    // Players fill the echo buffer before they play, because many files
    // hold leftovers there; a program that reads it back must see the same.
    if ((dsp[dsp_flags] & flags_echo_write_off) == 0) {
        const std::size_t start = std::size_t{dsp[dsp_echo_start]} * page_size;
        std::size_t end = start + std::size_t{dsp[dsp_echo_delay] & echo_delay_mask} * echo_bytes_per_delay;
        if (end > sizeof unit->ram)
            end = sizeof unit->ram;
        if (end > start)
            std::memset(unit->ram + start, echo_fill, end - start);
    }
}

void end_frame(SoundUnit* unit, std::uint64_t clock)
{
    run_dsp(&unit->dsp, unit->ram, static_cast<std::int64_t>(clock) - frame_end_offset);
}

std::uint8_t read_io(SoundUnit& unit, std::uint16_t address, std::uint64_t clock)
{
    const unsigned reg = address - io_first;
    switch (reg) {
    case io_dsp_address:
        return unit.dsp_address;
    case io_dsp_data:
        // What the DSP shows (its envelopes, outputs, ENDX) as of the samples due.
        catch_up_dsp(unit, clock, unit.dsp_address & (dsp_register_count - 1));
        return read_dsp(unit.dsp, unit.dsp_address);
    case io_port_first:
    case io_port_first + 1:
    case io_port_first + 2:
    case io_port_first + 3:
        return unit.ports[reg - io_port_first];
    case io_aux_first:
    case io_aux_first + 1:
        return unit.aux[reg - io_aux_first];
    case io_counter_first:
    case io_counter_first + 1:
    case io_counter_first + 2: {
        Timer& timer = unit.timers[reg - io_counter_first];
        run_timer(timer, clock);
        const std::uint32_t value = timer.stage3;
        timer.stage3 = 0;
        return static_cast<std::uint8_t>(value);
    }
    default:
        return 0;  // TEST, CONTROL and the targets are write-only
    }
}

void write_io(SoundUnit& unit, std::uint16_t address, std::uint8_t value, std::uint64_t clock)
{
    const unsigned reg = address - io_first;
    switch (reg) {
    case io_test:
        break;  // a program has no business there: players ignore it
    case io_control:
        write_control(unit, value, clock);
        note_write(unit, WriteKind::io, reg, value, clock);
        break;
    case io_dsp_address:
        unit.dsp_address = value;
        break;
    case io_dsp_data:
        // Above $7F the DSP takes no write; the write is noted all the same.
        catch_up_dsp(unit, clock, unit.dsp_address);
        write_dsp(&unit.dsp, unit.dsp_address, value);
        note_write(unit, WriteKind::dsp, unit.dsp_address, value, clock);
        break;
    case io_aux_first:
    case io_aux_first + 1:
        unit.aux[reg - io_aux_first] = value;
        break;
    case io_target_first:
    case io_target_first + 1:
    case io_target_first + 2: {
        Timer& timer = unit.timers[reg - io_target_first];
        run_timer(timer, clock);
        timer.target = value == 0 ? target_wrap : value;
        note_write(unit, WriteKind::io, reg, value, clock);
        break;
    }
    default:
        break;  // the ports go to the main CPU, which is not there; the counters ignore writes
    }
}
