// Plays SPC files with this project's CPU and DSP and with libgme, and
// compares the two outputs sample for sample:
//   dsp_oracle SECONDS FILE.spc...
//   dsp_oracle --wav SECONDS OUT.wav FILE.spc    ruvel --wav's file against libgme
// libgme hands out its samples with its player's gain and 4 frames of
// silence before them; this side's raw samples get the same gain. Prints
// each file's first difference, its sample and the clock it is due at, and
// exits 1 where any file differs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gme/gme.h>

#include "emulation/playback.h"
#include "spc_header.h"

namespace {

constexpr int gme_frames_per_call = 1024;
constexpr unsigned gme_leading_frames = 4;

std::int16_t with_player_gain(std::int16_t sample)
{
    const int scaled = sample * 358 >> 8;
    return static_cast<std::int16_t>(scaled > 32767 ? 32767 : scaled < -32768 ? -32768 : scaled);
}

bool read_file(const char* path, std::vector<unsigned char>* file)
{
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return false;
    file->assign(sound_state_end, 0);
    const std::size_t got = std::fread(file->data(), 1, file->size(), in);
    (void)std::fclose(in);
    return got == file->size();
}

// Both sides' samples of `frames` frames, interleaved left and right.
bool render_here(const char* path, std::size_t frames, std::vector<std::int16_t>* out)
{
    std::vector<unsigned char> file;
    if (!read_file(path, &file))
        return false;
    static Playback playback;
    load_playback(file.data(), &playback);
    out->assign(gme_leading_frames * 2, 0);
    while (out->size() < frames * 2) {
        play_frame(&playback, nullptr, nullptr);
        for (std::size_t i = 0; i < playback.unit.dsp.output_count; ++i) {
            out->push_back(with_player_gain(playback.unit.dsp.output[i].left));
            out->push_back(with_player_gain(playback.unit.dsp.output[i].right));
        }
    }
    out->resize(frames * 2);
    return true;
}

bool render_libgme(const char* path, std::size_t frames, std::vector<std::int16_t>* out)
{
    Music_Emu* emu = nullptr;
    if (gme_open_file(path, &emu, 32000) != nullptr)
        return false;
    gme_ignore_silence(emu, 1);
    gme_set_autoload_playback_limit(emu, 0);
    bool played = gme_start_track(emu, 0) == nullptr;
    out->assign(0, 0);
    std::vector<short> buffer(gme_frames_per_call * 2);
    while (played && out->size() < frames * 2) {
        played = gme_play(emu, gme_frames_per_call * 2, buffer.data()) == nullptr;
        out->insert(out->end(), buffer.begin(), buffer.end());
    }
    gme_delete(emu);
    out->resize(frames * 2);
    return played;
}

// The samples of a WAV file that ruvel --wav wrote, after its 44-byte
// header, with the player's gain and libgme's leading frames.
bool read_wav(const char* path, std::size_t frames, std::vector<std::int16_t>* out)
{
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return false;
    std::vector<unsigned char> bytes(44 + frames * 4);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    (void)std::fclose(in);
    if (got != bytes.size())
        return false;
    out->assign(gme_leading_frames * 2, 0);
    for (std::size_t i = 44; i + 1 < bytes.size() && out->size() < frames * 2; i += 2)
        out->push_back(with_player_gain(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8)));
    out->resize(frames * 2);
    return true;
}

// The first frame where the two differ, told; false there.
bool same_frames(const char* name, const std::vector<std::int16_t>& mine, const std::vector<std::int16_t>& theirs,
                 std::size_t frames)
{
    for (std::size_t j = 0; j < frames; ++j) {
        if (mine[2 * j] != theirs[2 * j] || mine[2 * j + 1] != theirs[2 * j + 1]) {
            const long long sample = static_cast<long long>(j) - gme_leading_frames;
            (void)std::fprintf(stderr, "%s: frame %zu (sample %lld, clock %lld) is %d %d here, %d %d in libgme\n", name, j,
                               sample, 33 + 32 * sample, mine[2 * j], mine[2 * j + 1], theirs[2 * j], theirs[2 * j + 1]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && std::string(argv[1]) == "--wav") {
        const std::size_t frames = static_cast<std::size_t>(std::atof(argv[2]) * 32000);
        std::vector<std::int16_t> mine;
        std::vector<std::int16_t> theirs;
        if (!read_wav(argv[3], frames, &mine) || !render_libgme(argv[4], frames, &theirs)) {
            (void)std::fprintf(stderr, "%s: cannot be read or played\n", argv[3]);
            return 1;
        }
        return same_frames(argv[3], mine, theirs, frames) ? 0 : 1;
    }
    if (argc < 3) {
        (void)std::fputs("usage: dsp_oracle SECONDS FILE.spc...\n", stderr);
        return 2;
    }
    const std::size_t frames = static_cast<std::size_t>(std::atof(argv[1]) * 32000);
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<std::int16_t> mine;
        std::vector<std::int16_t> theirs;
        if (!render_here(argv[i], frames, &mine) || !render_libgme(argv[i], frames, &theirs)) {
            (void)std::fprintf(stderr, "%s: cannot be played\n", argv[i]);
            status = 1;
            continue;
        }
        if (!same_frames(argv[i], mine, theirs, frames))
            status = 1;
    }
    return status;
}
