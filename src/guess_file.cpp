#include "guess_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "misreading.h"
#include "platform.h"
#include "reason.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

constexpr std::uint64_t run_clocks = guess_run_seconds * clocks_per_second;
constexpr std::uint32_t default_fade = 10000;  // ms
constexpr unsigned pitch_high_bits = 0x3F;     // PITCHH: 14 bits in all

// The sound is heard in windows of 10 ms; one sounds where a sample of it
// stands above -60 dBFS (32 of 32,768).
constexpr unsigned window_samples = dsp_sample_rate / 100;
constexpr int sounding_level = 32;
// A CPU that is halted, or spins at a jump to itself, makes no more notes:
// the run ends once the sound has been silent this long after it.
constexpr std::uint64_t silence_after_halt = std::uint64_t{2} * dsp_sample_rate;

// Whether the file's ID666 tag holds a fade, as --show reads it, above 0
// and one that every tag of the file can hold, so that --list takes the
// line: no more than its layout holds, nor than an extended fade item.
bool holds_own_fade(const Header& header)
{
    if (!tag_is_included(header))
        return false;
    const Layout layout = tag_layout(header);
    const TimeField fade = fade_length_field(header, layout);
    return fade.read == FieldRead::number && fade.value > 0 && fade.value <= fade_length_max(layout) &&
           fade.value <= fade_length_extended_max;
}

} // namespace

bool read_sound_state(const char* path, Work* work, Guess* guess)
{
    *guess = {false, HeaderRead::failed, false, 0, {}, 0, 0, false, 0, default_fade, false, false, 0, 0, 0, 0, false};
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    guess->opened = spc != nullptr;
    if (spc == nullptr) {
        guess->error = errno;
        return false;
    }
    // The tags too, for the fade that every player reads.
    guess->read = read_file_state(spc, &work->state);
    const Header& header = work->state.header;
    // The rest of the sound unit's state after the header already read.
    std::size_t got = 0;
    if (guess->read == HeaderRead::spc_file) {
        std::memcpy(work->file, header.bytes, header_size);
        if (!read_at(spc, header_size, work->file + header_size, sizeof work->file - header_size, &got))
            guess->read = HeaderRead::failed;
    }
    guess->error = errno;
    (void)std::fclose(spc);  // opened for reading: nothing to lose
    guess->sound_state = header_size + got == sizeof work->file;
    if (guess->read != HeaderRead::spc_file || !guess->sound_state)
        return false;
    guess->own_fade = holds_own_fade(header);
    if (guess->own_fade)
        guess->fade = fade_length_field(header, tag_layout(header)).value;
    guess->song_max = song_length_max(written_layout(header));
    guess->fade_max = fade_length_max(written_layout(header));
    if (tag_is_included(header)) {
        const Layout layout = tag_layout(header);
        const TimeField song = song_length_field(header, layout);
        const TimeField fade = fade_length_field(header, layout);
        guess->held_song = song.read == FieldRead::number ? song.value : 0;
        guess->held_fade = fade.read == FieldRead::number ? fade.value : 0;
    }
    return true;
}

namespace {

// Each voice that a key-on write keys, named by its sample and pitch as the
// DSP's registers hold them at that moment.
std::size_t note_key_ons(const SoundUnit& unit, const UnitWrite& write, KeyOn* key_ons, std::size_t count)
{
    for (unsigned voice = 0; voice < dsp_voice_count && count < guess_key_ons_max; ++voice) {
        if ((write.value >> voice & 1U) == 0)
            continue;
        const std::uint8_t* registers = unit.dsp.regs + std::size_t{voice} * dsp_voice_stride;
        const unsigned pitch = (registers[dsp_pitch_high] & pitch_high_bits) << 8 | registers[dsp_pitch_low];
        key_ons[count++] = {static_cast<std::uint32_t>(write.clock), static_cast<std::uint8_t>(voice),
                            registers[dsp_source_number], static_cast<std::uint16_t>(pitch)};
    }
    return count;
}

// What the run has seen so far.
struct Heard {
    Work* work;
    std::size_t count;          // key-ons
    std::uint64_t samples;      // heard
    std::uint64_t sound_end;    // samples: the end of the last window that sounded
    int window_peak;
    unsigned window_fill;
};

void see_key_ons(void* context, const SoundUnit& unit)
{
    auto* heard = static_cast<Heard*>(context);
    for (unsigned i = 0; i < unit.write_count; ++i) {
        const UnitWrite& write = unit.writes[i];
        if (write.kind == WriteKind::dsp && write.address == dsp_key_on && write.value != 0 && write.clock < run_clocks)
            heard->count = note_key_ons(unit, write, heard->work->key_ons, heard->count);
    }
}

int magnitude(std::int16_t sample)
{
    return sample < 0 ? -static_cast<int>(sample) : sample;
}

void listen(Heard* heard, const Dsp& dsp)
{
    for (std::size_t i = 0; i < dsp.output_count; ++i) {
        const int peak = std::max(magnitude(dsp.output[i].left), magnitude(dsp.output[i].right));
        heard->window_peak = std::max(heard->window_peak, peak);
        ++heard->samples;
        if (++heard->window_fill == window_samples) {
            if (heard->window_peak > sounding_level)
                heard->sound_end = heard->samples;
            heard->window_peak = 0;
            heard->window_fill = 0;
        }
    }
}

// Whole seconds, rounded up; at least 1.
std::uint64_t seconds_up(std::uint64_t clocks)
{
    const std::uint64_t seconds = (clocks + clocks_per_second - 1) / clocks_per_second;
    return seconds > 0 ? seconds : 1;
}

// The song: the intro and the passes; where the music stops, the end of
// its sound (or of its notes, where none sounded); the run's length where
// a note sounds on; none otherwise.
std::uint64_t proposed_song(const Guess& guess, unsigned loops)
{
    if (guess.loop.kind == LoopKind::loop)
        return seconds_up(guess.loop.start + loops * guess.loop.period);
    if (guess.loop.kind != LoopKind::ends)
        return 0;
    if (guess.sound_to_end)
        return guess_run_seconds;
    return seconds_up(guess.sound_end != 0 ? guess.sound_end : guess.loop.end);
}

// The fade asked for; else the file's own; else 10000 ms where every
// player reads it from the file as the line leaves it, or the largest whole
// number of seconds below that they all read.
void choose_fade(const GuessOptions& options, const FileState& state, Guess* guess)
{
    if (options.fade_given) {
        guess->fade = options.fade;
        guess->fade_too_large = options.fade > guess->fade_max || options.fade > fade_length_extended_max;
        return;
    }
    if (guess->own_fade || guess->song == 0 || guess->song > guess->song_max)
        return;
    const Tail tail {state.end_bytes, state.end_size};
    const auto song = static_cast<std::uint32_t>(guess->song);
    for (std::uint32_t fade = default_fade; fade >= milliseconds_per_second; fade -= milliseconds_per_second) {
        if (fade_read_by_all(state, tail, song, fade)) {
            guess->fade = fade;
            guess->fade_lowered = fade != default_fade;
            return;
        }
    }
}

} // namespace

void guess_file(const char* path, const GuessOptions& options, Work* work, Guess* guess)
{
    if (!read_sound_state(path, work, guess))
        return;
    Playback& playback = work->playback;
    load_playback(work->file, &playback);
    // Each key-on is seen as the DSP's registers stand at it.
    playback.unit.stop_register = dsp_key_on;
    Heard heard {work, 0, 0, 0, 0, 0};
    std::uint64_t run_end = run_clocks;
    bool whole_run = true;
    while (playback.frame_end <= run_clocks) {
        play_frame(&playback, see_key_ons, &heard);
        listen(&heard, playback.unit.dsp);
        if (heard.count == guess_key_ons_max) {
            run_end = work->key_ons[heard.count - 1].clock;
            whole_run = false;
            break;
        }
        if (spc700_stuck(playback.cpu, playback.unit) && heard.samples - heard.sound_end > silence_after_halt) {
            whole_run = false;
            break;
        }
    }
    guess->run_end = run_end;
    guess->sound_end = heard.sound_end * dsp_clocks_per_sample;
    // The last whole window of the run sounded.
    guess->sound_to_end = whole_run && heard.sound_end != 0 && heard.sound_end + window_samples >= heard.samples;
    guess->loop = find_loop(work->key_ons, heard.count, run_end, {work->voice_key_ons, work->lags, work->name_matches});
    guess->song = proposed_song(*guess, options.loops);
    choose_fade(options, work->state, guess);
}

const char* guess_failure(const Guess& guess)
{
    if (!guess.opened)
        return open_reason(guess.error);
    if (guess.read == HeaderRead::failed)
        return failure_reason(guess.error);
    if (guess.read != HeaderRead::spc_file)
        return not_spc_reason(guess.read);
    return guess.sound_state ? nullptr : text::no_sound_state_reason;
}
