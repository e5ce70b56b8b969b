#include "guess_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

constexpr std::uint64_t run_clocks = guess_run_seconds * clocks_per_second;
constexpr std::uint32_t default_fade = 10000;  // ms
constexpr unsigned voice_count = 8;
constexpr unsigned voice_stride = 16;          // 0x10: a voice's registers, x0-xF
constexpr unsigned pitch_high_bits = 0x3F;     // PITCHH: 14 bits in all

// The fade the file's ID666 tag holds, as --show reads it, where above 0
// and one that every tag of the file can hold, so that --list takes the
// line: no more than its layout holds, nor than an extended fade item.
std::uint32_t file_fade(const Header& header)
{
    if (!tag_is_included(header))
        return default_fade;
    const Layout layout = tag_layout(header);
    const TimeField fade = fade_length_field(header, layout);
    return fade.read == FieldRead::number && fade.value > 0 && fade.value <= fade_length_max(layout) &&
                   fade.value <= fade_length_extended_max
               ? fade.value
               : default_fade;
}

// Reads and checks the header as every mode does, then the sound unit's
// state of the file into work->file; the fade into guess->fade. False when
// the file cannot be run.
bool read_sound_state(const char* path, Work* work, Guess* guess)
{
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    guess->opened = spc != nullptr;
    if (spc == nullptr) {
        guess->error = errno;
        return false;
    }
    Header header;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled by the read
    guess->read = read_header(spc, &header);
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
    guess->fade = file_fade(header);
    guess->song_max = song_length_max(tag_layout(header));
    return true;
}

// Each voice that a key-on write keys, named by its sample and pitch as the
// DSP's registers hold them at that moment.
std::size_t note_key_ons(const SoundUnit& unit, const UnitWrite& write, KeyOn* key_ons, std::size_t count)
{
    for (unsigned voice = 0; voice < voice_count && count < guess_key_ons_max; ++voice) {
        if ((write.value >> voice & 1U) == 0)
            continue;
        const std::uint8_t* registers = unit.dsp.regs + std::size_t{voice} * voice_stride;
        const unsigned pitch = (registers[dsp_pitch_high] & pitch_high_bits) << 8 | registers[dsp_pitch_low];
        key_ons[count++] = {static_cast<std::uint32_t>(write.clock), static_cast<std::uint8_t>(voice),
                            registers[dsp_source_number], static_cast<std::uint16_t>(pitch)};
    }
    return count;
}

} // namespace

void guess_file(const char* path, Work* work, Guess* guess)
{
    *guess = {false, HeaderRead::failed, false, 0, {}, default_fade, 0};
    if (!read_sound_state(path, work, guess))
        return;
    load_sound_unit(work->file + ram_offset, work->file + dsp_registers_offset, &work->unit);
    load_spc700(work->file, &work->cpu);
    // Each key-on is seen as the DSP's registers stand at it.
    work->unit.stop_register = dsp_key_on;
    std::size_t count = 0;
    std::uint64_t run_end = run_clocks;
    while (work->cpu.clock < run_clocks && !work->cpu.halted) {
        run_spc700(&work->cpu, &work->unit, run_clocks);
        for (unsigned i = 0; i < work->unit.write_count; ++i) {
            const UnitWrite& write = work->unit.writes[i];
            if (write.kind == WriteKind::dsp && write.address == dsp_key_on && write.value != 0 && write.clock < run_clocks)
                count = note_key_ons(work->unit, write, work->key_ons, count);
        }
        empty_writes(&work->unit);
        if (count == guess_key_ons_max) {
            run_end = work->key_ons[count - 1].clock;
            break;
        }
    }
    guess->loop = find_loop(work->key_ons, count, run_end, {work->voice_key_ons, work->lags});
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
