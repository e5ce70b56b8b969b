#ifndef RUVEL_GUESS_FILE_H
#define RUVEL_GUESS_FILE_H

#include <cstddef>
#include <cstdint>

#include "emulation/sound_unit.h"
#include "emulation/spc700.h"
#include "header.h"
#include "loop_finder.h"
#include "spc_header.h"

// One file's part of --guess: its header read and checked, its sound
// program run for up to 600 s of its own time, and the loop found in its
// key-ons. Safe to run on several threads at once, each with its own Work.

constexpr std::uint64_t guess_run_seconds = 600;
// Past this many key-ons a file's run stops, and the loop is found in them.
constexpr std::size_t guess_key_ons_max = 200000;

// What running one file found, kept until its lines are printed in order.
struct Guess {
    bool opened;
    HeaderRead read;       // spc_file when the header was read and checked
    bool sound_state;      // the file holds the sound memory and the DSP's registers
    int error;             // errno, for an open or a read
    Loop loop;
    std::uint32_t fade;      // ms
    std::uint32_t song_max;  // s: the most the file's ID666 tag holds
};

// One worker's memory: the file, the sound unit, the key-ons.
struct Work {
    unsigned char file[sound_state_end];
    SoundUnit unit;
    Spc700 cpu;
    KeyOn key_ons[guess_key_ons_max];
    KeyOn voice_key_ons[guess_key_ons_max];
    std::uint32_t lags[guess_key_ons_max];
};

// Reads the file `path` names and runs its program, into `guess`.
void guess_file(const char* path, Work* work, Guess* guess);

// Why the file could not be run, told as every mode tells it; null when it
// ran. On the one thread that tells: the reasons share a buffer.
const char* guess_failure(const Guess& guess);

#endif
