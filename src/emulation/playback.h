#ifndef RUVEL_EMULATION_PLAYBACK_H
#define RUVEL_EMULATION_PLAYBACK_H

#include <cstdint>

#include "sound_unit.h"
#include "spc700.h"

// A file's sound program played as players play it: the CPU and the DSP run
// in frames of 1024 samples (32,768 clocks), at whose ends the DSP catches
// up with the CPU.

constexpr std::uint64_t frame_clocks = 32768;   // 0x8000

struct Playback {
    Spc700 cpu;
    SoundUnit unit;
    std::uint64_t frame_end;    // the clock the next frame ends at
};

// Loads the sound state of an SPC file (its first 66,048 bytes).
void load_playback(const unsigned char* file, Playback* playback);

// What a caller sees of the CPU's writes (unit->writes) before they are
// emptied, with `context` its own.
using WritesSeen = void (*)(void* context, const SoundUnit& unit);

// Runs one frame; its samples are then in playback->unit.dsp.output, until
// the next call empties them. `seen` (or null) is shown the writes as the
// frame goes; it may set unit.stop_register beforehand to see a register's
// writes as they are made.
void play_frame(Playback* playback, WritesSeen seen, void* context);

#endif
