#ifndef RUVEL_GUESS_FILE_H
#define RUVEL_GUESS_FILE_H

#include <cstddef>
#include <cstdint>

#include "emulation/playback.h"
#include "file_state.h"
#include "header.h"
#include "loop_finder.h"
#include "spc_header.h"

// One file's part of --guess: its header read and checked, its sound
// program played for up to 600 s of its own time, the loop found in its
// key-ons and the end of its sound heard. Safe to run on several threads
// at once, each with its own Work.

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
    std::uint64_t run_end;    // clocks: how long the program ran
    std::uint64_t sound_end;  // clocks: the end of the last 10 ms that sounded; 0 for none
    bool sound_to_end;        // it sounded to the run's end
    std::uint64_t song;       // s: the song proposed; 0 for none
    std::uint32_t fade;       // ms
    bool fade_lowered;        // below 10000 ms, so that every player reads it
    bool fade_too_large;      // the fade asked for is more than the tag holds
    std::uint32_t song_max;   // s: the most the file's ID666 tag holds
    std::uint32_t fade_max;   // ms: likewise
    std::uint32_t held_song;  // s: what the ID666 tag holds; 0 for none
    std::uint32_t held_fade;  // ms, likewise
    bool own_fade;            // the tag holds a fade above 0 that every tag can hold
};

// What the run proposes: the intro and `loops` passes of the loop; a fade
// of `fade` ms for every file where `fade_given`.
struct GuessOptions {
    unsigned loops;
    bool fade_given;
    std::uint32_t fade;
};

// One worker's memory: the file, its tags, the sound unit, the key-ons.
struct Work {
    unsigned char file[sound_state_end];
    FileState state;
    Playback playback;
    KeyOn key_ons[guess_key_ons_max];
    KeyOn voice_key_ons[guess_key_ons_max];
    std::uint32_t lags[guess_key_ons_max];
    std::uint32_t name_matches[guess_key_ons_max];
};

// Reads and checks the header as every mode does, then the sound unit's
// state of the file into work->file, and what its tag holds into `guess`.
// False when the file cannot be played (guess_failure says why).
bool read_sound_state(const char* path, Work* work, Guess* guess);

// Reads the file `path` names and runs its program, into `guess`.
void guess_file(const char* path, const GuessOptions& options, Work* work, Guess* guess);

// Why the file could not be run, told as every mode tells it; null when it
// ran. On the one thread that tells: the reasons share a buffer.
const char* guess_failure(const Guess& guess);

#endif
