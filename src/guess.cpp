#include "guess.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "escape.h"
#include "guess_file.h"
#include "list_name.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "spc_header.h"

namespace {

// A loop whose notes come back within 20 ms of one period on repeats exactly.
constexpr std::uint64_t guess_exact_clocks = 20 * clocks_per_second / 1000;

// What the workers share: the files, the next one to take, and the results,
// each marked done when it is there to print.
struct Batch {
    int count;
    char** paths;
    Guess* guesses;
    std::atomic<bool>* done;
    std::atomic<int> next;
    const ListFolder* list_folder;  // where the list lands, for its names
    bool output_terminal;           // names escaped in the list lines too
    GuessOptions options;
};

// Takes the next file until none is left.
void work_through(Batch* batch, Work* work)
{
    for (;;) {
        const int i = batch->next.fetch_add(1);
        if (i >= batch->count)
            return;
        guess_file(batch->paths[i], batch->options, work, &batch->guesses[i]);
        batch->done[i].store(true, std::memory_order_release);
    }
}

// A worker thread: its own memory, then the files.
struct Thread {
    Batch* batch;
    Work* work;
    Worker worker;
};

void run_thread(void* thread)
{
    const Thread* t = static_cast<Thread*>(thread);
    work_through(t->batch, t->work);
}

// Seconds to two places.
void print_seconds(std::uint64_t clocks)
{
    const std::uint64_t hundredths = (clocks * 100 + clocks_per_second / 2) / clocks_per_second;
    std::printf("%llu.%02llu s", static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100));
}

// "intro 3.03 s, loop 38.69 s: song 81 s, the intro and the loop twice;
// seen repeating exactly, 14 times": the song, and how sure it is.
void print_loop(const Guess& guess, unsigned loops)
{
    const Loop& loop = guess.loop;
    (void)std::fputs("intro ", stdout);
    print_seconds(loop.start);
    (void)std::fputs(", loop ", stdout);
    print_seconds(loop.period);
    std::printf("%s%llu", text::guess_loop_twice, static_cast<unsigned long long>(guess.song));
    if (loops == 2)
        (void)std::fputs(text::guess_loop_twice_end, stdout);
    else if (loops == 1)
        (void)std::fputs(text::guess_loop_once_end, stdout);
    else
        std::printf("%s%u times", text::guess_loop_times_end, loops);
    // The passes after the first that the run saw whole.
    const std::uint64_t repeats = (guess.run_end - loop.start) / loop.period - 1;
    const bool exact = !loop.from_voices && loop.drift <= guess_exact_clocks;
    if (!exact)
        std::printf("%s%llu ms, %llu times%s", text::guess_seen_approximately,
                    static_cast<unsigned long long>((loop.drift + 1023) / 1024), static_cast<unsigned long long>(repeats),
                    text::guess_doubtful);
    else if (repeats == 1)
        std::printf("%s%s", text::guess_seen_once, text::guess_doubtful);
    else
        std::printf("%s%llu times", text::guess_seen_exactly, static_cast<unsigned long long>(repeats));
}

// Music that stops: where its sound ends, or, where a note sounds on, the
// run's length for the collector to edit.
void print_end(const Guess& guess)
{
    if (guess.sound_to_end) {
        (void)std::fputs(text::guess_sounds_on, stdout);
        return;
    }
    (void)std::fputs(text::guess_ends, stdout);
    print_seconds(guess.sound_end != 0 ? guess.sound_end : guess.loop.end);
    if (guess.sound_end != 0)
        (void)std::fputs(text::guess_ends_sound, stdout);
}

// Why the line has no fade of 10000 ms, or none at all.
void print_fade_note(const Guess& guess)
{
    if (guess.fade_too_large)
        std::printf("%s%lu%s", text::guess_fade_too_large, static_cast<unsigned long>(guess.fade_max),
                    text::guess_fade_too_large_end);
    else if (guess.fade_lowered)
        std::printf("%s%lu%s", text::guess_fade_lowered, static_cast<unsigned long>(guess.fade),
                    text::guess_fade_lowered_end);
}

// The comment line and the list line of one file, which name it as the
// list's folder sees it; on a terminal escaped, as every name printed there.
void print_guess(const Batch& batch, const char* given, const Guess& guess)
{
    const char* failure = guess_failure(guess);
    if (failure != nullptr) {
        (void)std::fflush(stdout);  // the lines so far first, where both streams share a screen
        print_reason({nullptr, 0, given}, failure);
        return;
    }
    char* in_list = name_in_list(*batch.list_folder, given);
    const char* path = in_list != nullptr ? in_list : given;
    const bool holds = list_line_holds(path);
    const std::uint64_t song = guess.song;
    (void)std::fputs("# ", stdout);
    print_escaped(stdout, path, std::strlen(path));
    (void)std::fputs(": ", stdout);
    if (guess.loop.kind == LoopKind::loop)
        print_loop(guess, batch.options.loops);
    else if (guess.loop.kind == LoopKind::ends)
        print_end(guess);
    else
        (void)std::fputs(guess.loop.kind == LoopKind::no_notes ? text::guess_no_note : text::guess_no_loop, stdout);
    const bool fits = song <= guess.song_max && !guess.fade_too_large;
    if (song != 0 && !holds)
        (void)std::fputs(text::guess_no_list_line, stdout);
    else if (song != 0 && song > guess.song_max)
        std::printf("%s%lu%s", text::guess_song_too_long, static_cast<unsigned long>(guess.song_max),
                    text::guess_song_too_long_end);
    else if (song != 0)
        print_fade_note(guess);
    if (guess.held_song != 0)
        std::printf("%s%lu s, fade %lu ms", text::guess_tag_holds, static_cast<unsigned long>(guess.held_song),
                    static_cast<unsigned long>(guess.held_fade));
    else
        (void)std::fputs(text::guess_tag_no_song, stdout);
    (void)std::fputs("\n", stdout);
    if (song != 0 && holds && fits) {
        std::printf("%llu %lu ", static_cast<unsigned long long>(song), static_cast<unsigned long>(guess.fade));
        if (batch.output_terminal)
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
void print_done(Batch* batch, int* printed, Progress* progress, bool terminal)
{
    if (*printed < batch->count && !batch->done[*printed].load(std::memory_order_acquire))
        return;
    clear_progress(progress);
    while (*printed < batch->count && batch->done[*printed].load(std::memory_order_acquire)) {
        print_guess(*batch, batch->paths[*printed], batch->guesses[*printed]);
        ++*printed;
    }
    (void)std::fflush(stdout);
    if (terminal && *printed < batch->count)
        show_progress(progress, *printed, batch->count);
}

// A whole number from `min` to `max`, of at most 10 digits.
bool take_number(const char* word, std::uint32_t min, std::uint32_t max, std::uint32_t* value)
{
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; word[i] >= '0' && word[i] <= '9' && i < 10; ++i)
        n = n * 10 + static_cast<unsigned>(word[i] - '0');
    if (i == 0 || word[i] != '\0' || n < min || n > max)
        return false;
    *value = static_cast<std::uint32_t>(n);
    return true;
}

// --loops N (the intro and N passes, N from 1 to 9; 2 without it) and
// --fade MS (every file's fade), before the files. False where one is out of
// range or has no value.
bool take_options(int* count, char*** paths, GuessOptions* options)
{
    *options = {2, false, 0};
    while (*count >= 1 && ((*paths)[0][0] == '-' && (*paths)[0][1] == '-')) {
        const char* option = (*paths)[0];
        const char* value = *count >= 2 ? (*paths)[1] : "";
        std::uint32_t n = 0;
        if (std::strcmp(option, "--loops") == 0 && take_number(value, 1, 9, &n))
            options->loops = n;
        else if (std::strcmp(option, "--fade") == 0 && take_number(value, 0, fade_length_extended_max, &n))
            *options = {options->loops, true, n};
        else
            return std::strcmp(option, "--loops") != 0 && std::strcmp(option, "--fade") != 0;
        *count -= 2;
        *paths += 2;
    }
    return true;
}

} // namespace

int guess_lengths(int count, char* paths[])
{
    GuessOptions options {};
    if (!take_options(&count, &paths, &options) || count == 0) {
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
    Batch batch {count, paths, guesses, done, {0}, &list_folder, is_terminal(stdout), options};
    unsigned started = 0;
    if (wanted > 1)
        prepare_opens_from_threads();
    for (unsigned i = 1; i < wanted; ++i) {
        Thread& thread = threads[i];
        thread = {&batch, static_cast<Work*>(std::malloc(sizeof(Work))), {run_thread, &thread, 0}};
        if (thread.work == nullptr)
            break;
        if (!start_worker(&thread.worker)) {
            std::free(thread.work);
            break;
        }
        started = i;
    }

    const bool terminal = is_terminal(stderr);
    Progress progress {false, 0};
    if (terminal)
        show_progress(&progress, 0, count);
    int printed = 0;
    for (;;) {
        const int i = batch.next.fetch_add(1);
        if (i >= count)
            break;
        guess_file(paths[i], batch.options, own, &guesses[i]);
        done[i].store(true, std::memory_order_release);
        print_done(&batch, &printed, &progress, terminal);
    }
    for (unsigned i = 1; i <= started; ++i) {
        wait_for_worker(&threads[i].worker);
        print_done(&batch, &printed, &progress, terminal);
    }
    print_done(&batch, &printed, &progress, terminal);
    clear_progress(&progress);

    bool all_read = true;
    for (int i = 0; i < count; ++i)
        all_read = all_read && guess_failure(guesses[i]) == nullptr;
    for (unsigned i = 1; i <= started; ++i)
        std::free(threads[i].work);
    std::free(own);
    std::free(threads);
    std::free(done);
    std::free(guesses);
    return all_read && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
