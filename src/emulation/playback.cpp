#include "playback.h"

#include "spc_header.h"

void load_playback(const unsigned char* file, Playback* playback)
{
    load_sound_unit(file + ram_offset, file + dsp_registers_offset, &playback->unit);
    load_spc700(file, &playback->cpu);
    playback->frame_end = frame_clocks;
}

void play_frame(Playback* playback, WritesSeen seen, void* context)
{
    Spc700& cpu = playback->cpu;
    SoundUnit& unit = playback->unit;
    unit.dsp.output_count = 0;
    while (cpu.clock < playback->frame_end && !cpu.halted) {
        run_spc700(&cpu, &unit, playback->frame_end);
        if (seen != nullptr)
            seen(context, unit);
        empty_writes(&unit);
    }
    // A halted CPU lets the DSP play on to the frame's end.
    end_frame(&unit, cpu.clock < playback->frame_end && !cpu.halted ? cpu.clock : playback->frame_end);
    playback->frame_end += frame_clocks;
}
