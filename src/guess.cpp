#include "guess.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "emulation/sound_unit.h"
#include "emulation/spc700.h"
#include "escape.h"
#include "header.h"
#include "list_name.h"
#include "loop_finder.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "spc_file.h"
#include "spc_header.h"
#include "time_fields.h"

namespace {

constexpr std::uint64_t run_seconds = 600;
constexpr std::uint64_t run_clocks = run_seconds * clocks_per_second;
// Past this many key-ons a file's run stops, and the loop is found in them.
constexpr std::size_t max_key_ons = 200000;
constexpr std::uint32_t default_fade = 10000;  // ms
constexpr unsigned voice_count = 8;
constexpr unsigned voice_stride = 16;          // 0x10: a voice's registers, x0-xF
constexpr unsigned pitch_high_bits = 0x3F;     // PITCHH: 14 bits in all

// Why a file's program could not be run; its reason is made at the print,
// on the one thread that tells.
enum class Failure { none, open, read, too_short, no_signature, no_sound_state };

// What running one file found, kept until its lines are printed in order.
struct Guess {
    Failure failure;
    int error;             // errno, for an open or a read
    Loop loop;
    std::uint32_t fade;    // ms
    std::uint32_t song_max;  // s: the most the file's ID666 tag holds
};

// One worker's memory: the file, the sound unit, the key-ons.
struct Work {
    unsigned char file[sound_state_end];
    SoundUnit unit;
    Spc700 cpu;
    KeyOn key_ons[max_key_ons];
    KeyOn voice_key_ons[max_key_ons];
    std::uint32_t lags[max_key_ons];
};

// What the workers share: the files, the next one to take, and the results,
// each marked done when it is there to print.
struct Run {
    int count;
    char** paths;
    Guess* guesses;
    std::atomic<bool>* done;
    std::atomic<int> next;
    const ListFolder* list_folder;  // where the list lands, for its names
    bool output_terminal;           // names escaped in the list lines too
};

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

// Reads the header and the sound unit's state of the file `path` names
// into work->file, and the fade into guess->fade.
Failure read_sound_state(const char* path, Work* work, Guess* guess)
{
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    if (spc == nullptr) {
        guess->error = errno;
        return Failure::open;
    }
    std::size_t got = 0;
    const bool read = read_at(spc, 0, work->file, sizeof work->file, &got);
    guess->error = errno;
    (void)std::fclose(spc);  // opened for reading: nothing to lose
    if (!read)
        return Failure::read;
    if (got < header_size)
        return Failure::too_short;
    if (std::memcmp(work->file + signature_offset, signature, signature_size) != 0)
        return Failure::no_signature;
    if (got < sound_state_end)
        return Failure::no_sound_state;
    Header header;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled at once
    std::memcpy(header.bytes, work->file, header_size);
    guess->fade = file_fade(header);
    guess->song_max = song_length_max(tag_layout(header));
    return Failure::none;
}

const char* failure_text(const Guess& guess)
{
    switch (guess.failure) {
    case Failure::open: return open_reason(guess.error);
    case Failure::read: return failure_reason(guess.error);
    case Failure::too_short: return not_spc_reason(HeaderRead::too_short);
    case Failure::no_signature: return not_spc_reason(HeaderRead::no_signature);
    default: return text::no_sound_state_reason;
    }
}

// Each voice that a key-on write keys, named by its sample and pitch as the
// DSP's registers hold them at that moment.
std::size_t note_key_ons(const SoundUnit& unit, const UnitWrite& write, KeyOn* key_ons, std::size_t count)
{
    for (unsigned voice = 0; voice < voice_count && count < max_key_ons; ++voice) {
        if ((write.value >> voice & 1U) == 0)
            continue;
        const std::uint8_t* registers = unit.dsp + std::size_t{voice} * voice_stride;
        const unsigned pitch = (registers[dsp_pitch_high] & pitch_high_bits) << 8 | registers[dsp_pitch_low];
        key_ons[count++] = {static_cast<std::uint32_t>(write.clock), static_cast<std::uint8_t>(voice),
                            registers[dsp_source_number], static_cast<std::uint16_t>(pitch)};
    }
    return count;
}

// Runs the file's program for 600 s, or up to its 200,000th key-on, and
// finds its loop.
void guess_file(const char* path, Work* work, Guess* guess)
{
    guess->failure = read_sound_state(path, work, guess);
    if (guess->failure != Failure::none)
        return;
    load_sound_unit(work->file + ram_offset, work->file + dsp_registers_offset, &work->unit);
    load_spc700(work->file, &work->cpu);
    std::size_t count = 0;
    std::uint64_t run_end = run_clocks;
    while (work->cpu.clock < run_clocks && !work->cpu.halted) {
        run_spc700(&work->cpu, &work->unit, run_clocks);
        for (unsigned i = 0; i < work->unit.write_count; ++i) {
            const UnitWrite& write = work->unit.writes[i];
            if (write.kind == WriteKind::dsp && write.address == dsp_key_on && write.value != 0 && write.clock < run_clocks)
                count = note_key_ons(work->unit, write, work->key_ons, count);
        }
        work->unit.write_count = 0;
        if (count == max_key_ons) {
            run_end = work->key_ons[count - 1].clock;
            break;
        }
    }
    guess->loop = find_loop(work->key_ons, count, run_end, {work->voice_key_ons, work->lags});
}

// Takes the next file until none is left.
void work_through(Run* run, Work* work)
{
    for (;;) {
        const int i = run->next.fetch_add(1);
        if (i >= run->count)
            return;
        guess_file(run->paths[i], work, &run->guesses[i]);
        run->done[i].store(true, std::memory_order_release);
    }
}

// A worker thread: its own memory, then the files.
struct Thread {
    Run* run;
    Work* work;
    Worker worker;
};

void run_thread(void* thread)
{
    const Thread* t = static_cast<Thread*>(thread);
    work_through(t->run, t->work);
}


// Whole seconds, rounded up; at least 1.
std::uint64_t seconds_up(std::uint64_t clocks)
{
    const std::uint64_t seconds = (clocks + clocks_per_second - 1) / clocks_per_second;
    return seconds > 0 ? seconds : 1;
}

// Seconds to two places.
void print_seconds(std::uint64_t clocks)
{
    const std::uint64_t hundredths = (clocks * 100 + clocks_per_second / 2) / clocks_per_second;
    std::printf("%llu.%02llu s", static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100));
}

// A list line cannot hold a name with a line break in it, nor one that
// begins or ends with a blank, which the list's reader passes over.
bool list_line_holds(const char* name)
{
    const std::size_t size = std::strlen(name);
    if (size == 0 || name[0] == ' ' || name[0] == '\t')
        return false;
    const char last = name[size - 1];
    if (last == ' ' || last == '\t' || last == '\r')
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (name[i] == '\n')
            return false;
    return true;
}

// The comment line and the list line of one file, which name it as the
// list's folder sees it; on a terminal escaped, as every name printed there.
void print_guess(const Run& run, const char* given, const Guess& guess)
{
    if (guess.failure != Failure::none) {
        (void)std::fflush(stdout);  // the lines so far first, where both streams share a screen
        print_reason({nullptr, 0, given}, failure_text(guess));
        return;
    }
    char* in_list = name_in_list(*run.list_folder, given);
    const char* path = in_list != nullptr ? in_list : given;
    const bool holds = list_line_holds(path);
    std::uint64_t song = 0;
    (void)std::fputs("# ", stdout);
    print_escaped(stdout, path, std::strlen(path));
    (void)std::fputs(": ", stdout);
    if (guess.loop.kind == LoopKind::loop) {
        (void)std::fputs("intro ", stdout);
        print_seconds(guess.loop.start);
        (void)std::fputs(", loop ", stdout);
        print_seconds(guess.loop.period);
        song = seconds_up(guess.loop.start + 2 * guess.loop.period);
        std::printf("%s%llu%s", text::guess_loop_twice, static_cast<unsigned long long>(song), text::guess_loop_twice_end);
    } else if (guess.loop.kind == LoopKind::ends) {
        (void)std::fputs(text::guess_ends, stdout);
        print_seconds(guess.loop.end);
        song = seconds_up(guess.loop.end);
    } else {
        (void)std::fputs(guess.loop.kind == LoopKind::no_notes ? text::guess_no_note : text::guess_no_loop, stdout);
    }
    const bool fits = song <= guess.song_max;
    if (song != 0 && !holds)
        (void)std::fputs(text::guess_no_list_line, stdout);
    else if (song != 0 && !fits)
        std::printf("%s%lu%s", text::guess_song_too_long, static_cast<unsigned long>(guess.song_max),
                    text::guess_song_too_long_end);
    (void)std::fputs("\n", stdout);
    if (song != 0 && holds && fits) {
        std::printf("%llu %lu ", static_cast<unsigned long long>(song), static_cast<unsigned long>(guess.fade));
        if (run.output_terminal)
            print_escaped(stdout, path, std::strlen(path));
        else
            (void)std::fputs(path, stdout);
        (void)std::fputs("\n", stdout);
    }
    std::free(in_list);
}

// The progress line on a terminal: "12/300 files", rewritten in place, and
// blanked before other lines and at the end.
struct Progress {
    bool shown;
    int width;
};

void show_progress(Progress* progress, int done, int count)
{
    char line[64];
    const int width = std::snprintf(line, sizeof line, "\r%d/%d%s", done, count, text::guess_progress_files);
    progress->width = width > 0 ? width - 1 : 0;
    (void)std::fputs(line, stderr);
    (void)std::fflush(stderr);
    progress->shown = true;
}

void clear_progress(Progress* progress)
{
    if (!progress->shown)
        return;
    char line[64];
    int at = 0;
    line[at++] = '\r';
    for (int i = 0; i < progress->width && at < static_cast<int>(sizeof line) - 2; ++i)
        line[at++] = ' ';
    line[at++] = '\r';
    line[at] = '\0';
    (void)std::fputs(line, stderr);
    (void)std::fflush(stderr);
    progress->shown = false;
}

// Prints every result from `*printed` on that is done, in order.
void print_done(Run* run, int* printed, Progress* progress, bool terminal)
{
    if (*printed < run->count && !run->done[*printed].load(std::memory_order_acquire))
        return;
    clear_progress(progress);
    while (*printed < run->count && run->done[*printed].load(std::memory_order_acquire)) {
        print_guess(*run, run->paths[*printed], run->guesses[*printed]);
        ++*printed;
    }
    (void)std::fflush(stdout);
    if (terminal && *printed < run->count)
        show_progress(progress, *printed, run->count);
}

} // namespace

int guess_lengths(int count, char* paths[])
{
    if (count == 0) {
        std::puts(text::guess_usage_line);
        return EXIT_FAILURE;
    }
    // One worker a processor, the first being this thread; each with its
    // own memory, and as many as get it.
    const unsigned processors = processor_count();
    const unsigned wanted = processors < static_cast<unsigned>(count) ? processors : static_cast<unsigned>(count);
    const std::size_t files = static_cast<std::size_t>(count);
    auto* guesses = static_cast<Guess*>(std::malloc(files * sizeof(Guess)));
    auto* done = static_cast<std::atomic<bool>*>(std::malloc(files * sizeof(std::atomic<bool>)));
    auto* threads = static_cast<Thread*>(std::malloc(wanted * sizeof(Thread)));
    auto* own = static_cast<Work*>(std::malloc(sizeof(Work)));
    if (guesses == nullptr || done == nullptr || threads == nullptr || own == nullptr) {
        print_reason({nullptr, 0, paths[0]}, text::no_memory_reason);
        return EXIT_FAILURE;  // the process's end frees it all
    }
    for (std::size_t i = 0; i < files; ++i)
        new (&done[i]) std::atomic<bool>(false);
    ListFolder list_folder;  // NOLINT(cppcoreguidelines-pro-type-member-init): found at once
    find_list_folder(&list_folder);
    Run run {count, paths, guesses, done, {0}, &list_folder, output_is_terminal()};
    unsigned started = 0;
    if (wanted > 1)
        prepare_opens_from_threads();
    for (unsigned i = 1; i < wanted; ++i) {
        Thread& thread = threads[i];
        thread = {&run, static_cast<Work*>(std::malloc(sizeof(Work))), {run_thread, &thread, 0}};
        if (thread.work == nullptr)
            break;
        if (!start_worker(&thread.worker)) {
            std::free(thread.work);
            break;
        }
        started = i;
    }

    const bool terminal = error_is_terminal();
    Progress progress {false, 0};
    if (terminal)
        show_progress(&progress, 0, count);
    int printed = 0;
    for (;;) {
        const int i = run.next.fetch_add(1);
        if (i >= count)
            break;
        guess_file(paths[i], own, &guesses[i]);
        done[i].store(true, std::memory_order_release);
        print_done(&run, &printed, &progress, terminal);
    }
    for (unsigned i = 1; i <= started; ++i) {
        wait_for_worker(&threads[i].worker);
        print_done(&run, &printed, &progress, terminal);
    }
    print_done(&run, &printed, &progress, terminal);
    clear_progress(&progress);

    bool all_read = true;
    for (int i = 0; i < count; ++i)
        all_read = all_read && guesses[i].failure == Failure::none;
    for (unsigned i = 1; i <= started; ++i)
        std::free(threads[i].work);
    std::free(own);
    std::free(threads);
    std::free(done);
    std::free(guesses);
    return all_read && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
