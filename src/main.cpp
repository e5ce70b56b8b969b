#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "file_change.h"
#include "guess.h"
#include "misreading.h"
#include "times.h"
#include "wav.h"
#include "help.h"
#include "list.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "show.h"
#include "spc_file.h"

namespace {

// What the run has read of its file, with up to 64 KiB of the file's end:
// kept out of the stack.
FileState state;

// A failure as it is told: the tool's message on standard output, then the
// reason on standard error.
struct Failure {
    const char* message;
    const char* reason;
};

// Tells the failure with the file `path`. Returns the exit status.
int fail(const char* path, const Failure& failure)
{
    std::puts(failure.message);
    (void)std::fflush(stdout);  // the message first, where both streams share a screen
    print_reason({nullptr, 0, path}, failure.reason);
    return EXIT_FAILURE;
}

// Shows each file named, with what each player makes of it when `players`,
// and opens none for writing. Returns the exit status: 0 when every file was
// shown.
int show_files(int count, char* paths[], bool players)
{
    if (count == 0) {
        std::puts(players ? text::players_usage_line : text::show_usage_line);
        return EXIT_FAILURE;
    }
    bool all_shown = true;
    for (int i = 0; i < count; ++i)
        all_shown = (players ? show_players(paths[i]) : show_file(paths[i])) && all_shown;
    return all_shown && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Asks `prompt` and reads its answer, a whole number from 0 to `max`; the
// first answer may follow a byte-order mark.
AnswerRead ask(const char* prompt, AnswerForm form, bool first, Answer* answer)
{
    std::puts(prompt);
    (void)std::fflush(stdout);  // a prompt that cannot be shown changes no file
    return read_answer(stdin, form, first, answer);
}

// A rejected answer as it is told: the message and the largest answer the
// file takes, on standard output, and the reason on standard error.
struct Rejection {
    const char* message;
    std::uint32_t max;
    const char* reason;
};

// Tells the rejection of an answer for the file `path`. The rest of its line
// is read, so that a run after this one on the same stream starts at the
// next line. Returns the exit status.
int reject(const char* path, const Rejection& rejection)
{
    std::printf("%s%lu\n", rejection.message, static_cast<unsigned long>(rejection.max));
    (void)std::fflush(stdout);
    print_reason({nullptr, 0, path}, rejection.reason);
    drop_rest_of_line(stdin);
    return EXIT_FAILURE;
}

// Asks for the song length and the fade length of the SPC file `path`
// names, open in `spc` (not open when the open failed with `open_error`),
// and writes them into it. Nothing is written unless both answers are good.
// Returns the exit status.
int set_times(const char* path, SpcFile& spc, int open_error)
{
    if (spc.stream == nullptr)
        return fail(path, {text::open_failed, open_reason(open_error)});

    // The header decides what may be written: nothing into a file that is
    // not an SPC file, and the times in the tag's own layout, and in every
    // other tag that players read them from.
    const HeaderRead read = read_file_state(spc.stream, &state);
    if (read == HeaderRead::failed)
        return fail(path, {text::open_failed, failure_reason(errno)});
    if (read != HeaderRead::spc_file)
        return fail(path, {text::not_an_spc_file, not_spc_reason(read)});
    const AnswerLimits limits = answer_limits(state);
    // A person at the console sees what the file holds before answering;
    // on standard error, so that standard output stays as scripts read it.
    if (is_terminal(stdin)) {
        (void)std::fflush(stdout);
        (void)print_file_line(stderr, path, read, state);
        (void)std::fflush(stderr);
    }

    Answer song {};
    // The song length may be m:ss or h:mm:ss too, as collectors write it.
    const AnswerRead song_read = ask(text::song_prompt, {limits.song_max, true}, true, &song);
    const int song_error = stream_read_error();
    if (run_was_stopped())
        return EXIT_FAILURE;
    if (song_read != AnswerRead::taken)
        return reject(path, {text::song_rejected, limits.song_max,
                             answer_reason(song_read, song, song_error, limits.song_tag, limits.song_max)});

    Answer fade {};
    const AnswerRead fade_read = ask(text::fade_prompt, {limits.fade_max, false}, false, &fade);
    const int fade_error = stream_read_error();
    // A word left after the fade length ("10 s") would make it mean
    // something else than was typed.
    const bool words_after = fade_read == AnswerRead::taken && !rest_of_line_is_blank(stdin);
    if (run_was_stopped())
        return EXIT_FAILURE;
    if (fade_read != AnswerRead::taken || words_after)
        return reject(path, {text::fade_rejected, limits.fade_max,
                             words_after ? text::words_after_reason
                                         : answer_reason(fade_read, fade, fade_error, limits.fade_tag, limits.fade_max)});

    // A file replaced while the tool waited is not the one named: the
    // answers would go into a copy that nobody reads.
    if (!path_names_open_file(path, spc.stream))
        return fail(path, {text::write_failed, errno != 0 ? failure_reason(errno) : text::replaced_reason});
    const Written written = write_change(state, song.value, fade.value, WhereHeld::write_all);
    if (written != Written::written)
        return fail(path, {text::write_failed, write_reason(written, errno)});
    if (!spc.close())
        return fail(path, {text::write_failed, failure_reason(errno)});
    // Where the header marks no tag and keeps it so, the players that honour
    // the mark are told; other files are not read again, as a run's budget
    // has no room for it (--list tells of every file).
    if (state.header.bytes[tag_marker_offset] == tag_not_included && !tag_may_be_marked(state.header))
        (void)tell_misreadings({nullptr, 0, path}, state, {state.end_bytes, state.end_size}, song.value, fade.value);
    return EXIT_SUCCESS;
}

// Runs the mode `option` names, of those that name their files after it,
// on the `count` names. Returns the exit status, or -1 when the option names
// none of them.
int run_mode_of_files(const char* option, int count, char* names[])
{
    if (std::strcmp(option, "--show") == 0)
        return show_files(count, names, false);
    if (std::strcmp(option, "--players") == 0)
        return show_files(count, names, true);
    if (std::strcmp(option, "--guess") == 0)
        return guess_lengths(count, names);
    if (std::strcmp(option, "--wav") == 0)
        return write_wav(count, names);
    if (std::strcmp(option, "--times") == 0)
        return print_times(count, names);
    if (std::strcmp(option, "--list") == 0 && count == 2 && std::strcmp(names[0], "--dry-run") == 0)
        return set_times_from_list(names[1], true);
    if (std::strcmp(option, "--list") == 0)
        return count == 1 ? set_times_from_list(names[0], false) : print_list_usage();
    return -1;
}

// Decides from the arguments what the run does. Returns the exit status.
int run(int argc, char* argv[])
{
    // Before anything is opened, so that the SPC file cannot become the
    // tool's input or its error stream.
    if (!make_standard_streams_safe())
        return EXIT_FAILURE;
    buffer_standard_error();
    // Asked for help or the version: that alone is printed, and no file is
    // touched. Any other argument, "./--help" included, names the file.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print_help() ? EXIT_SUCCESS : EXIT_FAILURE;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_version() ? EXIT_SUCCESS : EXIT_FAILURE;
    const int mode_status = argc >= 2 ? run_mode_of_files(argv[1], argc - 2, argv + 2) : -1;
    if (mode_status != -1)
        return mode_status;

    // Opened before the banner and the questions, so that a wrong path is
    // told at once, and so that the file itself, not its name, is compared
    // with standard output and error: the tool's own lines would land in it.
    // Only a regular file: opening a FIFO would release a writer waiting on
    // it, and a device would take the fields somewhere they do not belong.
    SpcFile spc(argc == 2 ? open_spc_file(argv[1], FileAccess::update) : nullptr);
    const int open_error = errno;
    if (spc.stream != nullptr && is_standard_output_or_error(spc.stream))
        return EXIT_FAILURE;
    std::puts(text::banner);
    // With standard output closed, nothing can be told: stop before reading
    // or writing anything.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return EXIT_FAILURE;
    if (argc != 2) {
        std::puts(text::usage_line);
        return EXIT_FAILURE;
    }
    return set_times(argv[1], spc, open_error);
}

} // namespace

int main(int argc, char* argv[])
{
    const int status = run(argc, argv);
    // After the last line, whatever the outcome, unless the person at the
    // window asked to stop.
    if (!run_was_stopped())
        hold_own_console_window(status);
    return status;
}
