#include "wav.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bytes.h"
#include "guess_file.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"

namespace {

constexpr std::uint32_t default_song = 180;   // s, where the tag holds none
constexpr std::uint32_t default_fade = 10000; // ms

// A WAV file's header: RIFF, its "fmt " chunk of 16 bytes, its data chunk.
constexpr std::size_t wav_header_size = 44;   // 0x2C
constexpr unsigned channels = 2;
constexpr unsigned bytes_per_frame = 4;       // two 16-bit samples
constexpr std::uint64_t wav_data_max = 0xFFFFFFFFU - (wav_header_size - 8);

void put_text(unsigned char* at, const char* text)
{
    for (unsigned i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(text[i]);
}

void make_wav_header(std::uint32_t data_size, unsigned char* header)
{
    put_text(header, "RIFF");
    store_little_endian(data_size + static_cast<std::uint32_t>(wav_header_size - 8), header + 4, 4);
    put_text(header + 8, "WAVE");
    put_text(header + 12, "fmt ");
    store_little_endian(16, header + 16, 4);
    store_little_endian(1, header + 20, 2);                // PCM
    store_little_endian(channels, header + 22, 2);
    store_little_endian(dsp_sample_rate, header + 24, 4);
    store_little_endian(dsp_sample_rate * bytes_per_frame, header + 28, 4);
    store_little_endian(bytes_per_frame, header + 32, 2);
    store_little_endian(16, header + 34, 2);
    put_text(header + 36, "data");
    store_little_endian(data_size, header + 40, 4);
}

// A sample `left` frames before the end of a fade of `fade` frames.
std::int16_t faded(std::int16_t sample, std::uint64_t left, std::uint64_t fade)
{
    return static_cast<std::int16_t>(static_cast<std::int64_t>(sample) * static_cast<std::int64_t>(left) /
                                     static_cast<std::int64_t>(fade));
}

// Plays the file to its end into `out`; false where a write failed.
bool write_music(Playback* playback, std::uint64_t song_frames, std::uint64_t fade_frames, std::FILE* out, bool terminal)
{
    const std::uint64_t total = song_frames + fade_frames;
    std::uint64_t written = 0;
    unsigned char buffer[dsp_output_room * bytes_per_frame];
    while (written < total) {
        play_frame(playback, nullptr, nullptr);
        const Dsp& dsp = playback->unit.dsp;
        std::size_t size = 0;
        for (std::size_t i = 0; i < dsp.output_count && written < total; ++i, ++written) {
            StereoSample sample = dsp.output[i];
            if (written >= song_frames) {
                // To 0 in the last frame.
                sample.left = faded(sample.left, total - written - 1, fade_frames);
                sample.right = faded(sample.right, total - written - 1, fade_frames);
            }
            store_little_endian(static_cast<std::uint16_t>(sample.left), buffer + size, 2);
            store_little_endian(static_cast<std::uint16_t>(sample.right), buffer + size + 2, 2);
            size += bytes_per_frame;
        }
        if (std::fwrite(buffer, 1, size, out) != size)
            return false;
        if (terminal && written % dsp_sample_rate < dsp.output_count) {
            (void)std::fprintf(stderr, "\r%llu/%llu%s", static_cast<unsigned long long>(written / dsp_sample_rate),
                               static_cast<unsigned long long>(total / dsp_sample_rate), text::wav_progress_seconds);
            (void)std::fflush(stderr);
        }
    }
    if (terminal)
        (void)std::fputs("\r\n", stderr);
    return true;
}

} // namespace

int write_wav(int count, char* names[])
{
    if (count != 2) {
        std::puts(text::wav_usage_line);
        return EXIT_FAILURE;
    }
    const char* path = names[0];
    const char* out_path = names[1];
    auto* work = static_cast<Work*>(std::malloc(sizeof(Work)));
    if (work == nullptr) {
        print_reason({nullptr, 0, path}, text::no_memory_reason);
        return EXIT_FAILURE;
    }
    Guess held;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled by the read
    if (!read_sound_state(path, work, &held)) {
        print_reason({nullptr, 0, path}, guess_failure(held));
        std::free(work);
        return EXIT_FAILURE;
    }
    const std::uint64_t song = held.held_song != 0 ? held.held_song : default_song;
    const std::uint64_t fade = held.held_song != 0 ? held.held_fade : default_fade;
    const std::uint64_t song_frames = song * dsp_sample_rate;
    const std::uint64_t fade_frames = fade * dsp_sample_rate / 1000;
    if ((song_frames + fade_frames) * bytes_per_frame > wav_data_max) {
        print_reason({nullptr, 0, path}, text::wav_too_long_reason);
        std::free(work);
        return EXIT_FAILURE;
    }
    // Never over the file itself, nor over any other.
    std::FILE* out = create_new_file(out_path);
    if (out == nullptr) {
        print_reason({nullptr, 0, out_path}, open_reason(errno));
        std::free(work);
        return EXIT_FAILURE;
    }
    unsigned char header[wav_header_size];
    make_wav_header(static_cast<std::uint32_t>((song_frames + fade_frames) * bytes_per_frame), header);
    load_playback(work->file, &work->playback);
    bool written = std::fwrite(header, 1, sizeof header, out) == sizeof header &&
                   write_music(&work->playback, song_frames, fade_frames, out, is_terminal(stderr));
    const int write_error = errno;
    written = std::fclose(out) == 0 && written;
    std::free(work);
    if (!written) {
        print_reason({nullptr, 0, out_path}, failure_reason(write_error));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
