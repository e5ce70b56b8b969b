#ifndef RUVEL_EMULATION_DSP_H
#define RUVEL_EMULATION_DSP_H

#include <cstddef>
#include <cstdint>

// The sound unit's DSP: eight voices that play BRR samples from the sound
// memory through their envelopes, the noise generator, the echo, and the
// mix, one stereo sample every 32 SPC700 clocks (32,000 a second). It
// computes whole samples, late: when the CPU reaches one of its registers,
// every sample due by then is computed first, as players do (see dsp.cpp).

constexpr unsigned dsp_register_count = 128;    // 0x80
constexpr unsigned dsp_voice_count = 8;
constexpr unsigned dsp_voice_stride = 16;       // 0x10: a voice's registers, x0-xF
constexpr unsigned dsp_clocks_per_sample = 32;  // 0x20
constexpr unsigned dsp_sample_rate = 32000;
constexpr unsigned brr_ring_size = 12;          // decoded samples a voice keeps

// The registers: x = voice 0-7 in the high nibble.
constexpr unsigned dsp_volume_left = 0x00;      // x0
constexpr unsigned dsp_volume_right = 0x01;     // x1
constexpr unsigned dsp_pitch_low = 0x02;        // x2
constexpr unsigned dsp_pitch_high = 0x03;       // x3: bits 0-5
constexpr unsigned dsp_source_number = 0x04;    // x4
constexpr unsigned dsp_adsr_1 = 0x05;           // x5
constexpr unsigned dsp_adsr_2 = 0x06;           // x6
constexpr unsigned dsp_gain = 0x07;             // x7
constexpr unsigned dsp_envelope_out = 0x08;     // x8: ENVX
constexpr unsigned dsp_voice_out = 0x09;        // x9: OUTX
constexpr unsigned dsp_main_volume_left = 0x0C; // MVOLL
constexpr unsigned dsp_main_volume_right = 0x1C;
constexpr unsigned dsp_echo_volume_left = 0x2C; // EVOLL
constexpr unsigned dsp_echo_volume_right = 0x3C;
constexpr unsigned dsp_key_on = 0x4C;           // KON
constexpr unsigned dsp_key_off = 0x5C;          // KOFF
constexpr unsigned dsp_flags = 0x6C;            // FLG
constexpr unsigned dsp_voice_end = 0x7C;        // ENDX: a write clears it
constexpr unsigned dsp_echo_feedback = 0x0D;    // EFB
constexpr unsigned dsp_pitch_modulation = 0x2D; // PMON
constexpr unsigned dsp_noise_on = 0x3D;         // NON
constexpr unsigned dsp_echo_on = 0x4D;          // EON
constexpr unsigned dsp_directory = 0x5D;        // DIR: a page
constexpr unsigned dsp_echo_start = 0x6D;       // ESA: a page
constexpr unsigned dsp_echo_delay = 0x7D;       // EDL: bits 0-3, 2 KiB each
constexpr unsigned dsp_fir_first = 0x0F;        // FIR0 at x = 0 ... FIR7 at x = 7

constexpr unsigned flags_echo_write_off = 0x20;   // FLG bit 5
constexpr unsigned echo_delay_mask = 0x0F;        // EDL's bits that count
constexpr unsigned echo_bytes_per_delay = 2048;   // 0x800

enum class EnvelopeMode : std::uint8_t { attack, decay, sustain, release };

struct Voice {
    std::int32_t envelope;      // 0-$7FF
    std::int32_t hidden;        // the last tentative envelope, which bent GAIN reads
    EnvelopeMode mode;
    std::uint8_t key_on_delay;  // 5-0: the samples of a key-on still to come
    std::uint8_t ring_write;    // 0, 4 or 8: the oldest group of four in `ring`
    std::uint8_t block_offset;  // 1, 3, 5 or 7: the next two data bytes
    std::uint16_t block;        // the address of the BRR block played
    std::uint16_t position;     // 0-$7FFF, in 1/4096 of a sample from `ring_write`
    std::int16_t ring[2 * brr_ring_size];  // each sample twice, so that four in a row never wrap
};

// A 16-bit sample pair, left then right, as the DSP makes it.
struct StereoSample {
    std::int16_t left;
    std::int16_t right;
};

// The samples computed since the caller last took them. Room for more than
// a frame's: the caller takes them at least every 32,768 clocks.
constexpr std::size_t dsp_output_room = 1100;

struct Dsp {
    std::uint8_t regs[dsp_register_count];
    Voice voices[dsp_voice_count];
    std::uint64_t samples;      // computed since the load
    std::uint8_t key_latch;     // the last KON written, until a poll takes it
    std::uint8_t keyed;         // the voices keyed on at the last poll
    std::uint8_t key_off;       // KOFF as the last poll took it
    std::uint32_t noise;        // 15 bits
    std::uint32_t echo_index;   // bytes into the echo buffer
    std::uint32_t echo_length;  // bytes
    std::int32_t echo_history[8][2];    // the last 8 echo entries read, left and right
    std::uint8_t echo_history_next;     // the slot the next entry takes: the oldest
    // The three counters behind the rates' firings (see dsp.cpp).
    std::uint32_t rate_count;
    std::uint32_t rate_thirds;
    std::uint32_t rate_third_rest;
    std::uint32_t rate_fifths;
    std::uint32_t rate_fifth_rest;
    StereoSample output[dsp_output_room];
    std::size_t output_count;   // past the room, samples are computed and not kept
};

// The DSP as players start it on a file's registers: every voice silent, a
// key-on in the file's KON still to come.
void load_dsp(const std::uint8_t* regs, Dsp* dsp);

// Computes every sample due by `clock` (the samples are at clock 33 + 32k),
// reading and writing `ram`, the CPU's view of the sound memory.
void run_dsp(Dsp* dsp, std::uint8_t* ram, std::int64_t clock);

// The clocks by which the samples due at an access of register `address`
// at clock t are those due by t - offset: the DSP reads each register at
// its own moment of a sample.
int dsp_access_offset(unsigned address);

// A register as the CPU reads it, and written by the CPU.
std::uint8_t read_dsp(const Dsp& dsp, unsigned address);
void write_dsp(Dsp* dsp, unsigned address, std::uint8_t value);

#endif
