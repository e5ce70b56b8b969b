#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "extended_tag.h"
#include "header.h"
#include "help.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "show.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

// The file a run gave up on, and why, for the line on standard error.
struct Failure {
    const char* path;
    const char* reason;
};

// Gives up on the file: the tool's message on standard output, the reason
// on standard error, and the file closed. Returns the exit status.
int give_up(std::FILE* spc, const char* message, const Failure& failure)
{
    std::puts(message);
    (void)std::fflush(stdout);  // the message first, where both streams share a screen
    print_reason(failure.path, failure.reason);
    if (spc != nullptr)
        (void)std::fclose(spc);  // the failure is already being told
    return EXIT_FAILURE;
}

// Shows each file named, and opens none for writing. Returns the exit
// status: 0 when every file was shown.
int show_files(int count, char* paths[])
{
    if (count == 0) {
        std::puts(text::show_usage_line);
        return EXIT_FAILURE;
    }
    bool all_shown = true;
    for (int i = 0; i < count; ++i)
        all_shown = show_file(paths[i]) && all_shown;
    return all_shown && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Says which answers the file takes, after one was rejected.
void print_range(const char* message, std::uint32_t max)
{
    std::printf("%s%lu\n", message, static_cast<unsigned long>(max));
}

// Asks for the song length and the fade length of the SPC file `path`
// names and writes them into it. Nothing is written unless both answers
// are good. Returns the exit status.
int set_times(const char* path)
{
    // Opened before the questions, so that a wrong path is told at once.
    // Only a regular file: opening a FIFO would release a writer waiting on
    // it, and a device would take the fields somewhere they do not belong.
    std::FILE* spc = open_spc_file(path, FileAccess::update);
    if (spc == nullptr)
        return give_up(nullptr, text::open_failed, {path, open_reason(errno)});

    // The header decides what may be written: nothing into a file that is
    // not an SPC file, and the times in the tag's own layout.
    Header header;
    const HeaderRead header_read = read_header(spc, &header);
    if (header_read == HeaderRead::failed)
        return give_up(spc, text::open_failed, {path, failure_reason(errno)});
    if (header_read == HeaderRead::not_spc_file) {
        std::puts(text::not_an_spc_file);
        (void)std::fclose(spc);  // nothing has been written
        return EXIT_FAILURE;
    }
    const Layout layout = tag_layout(header);
    // Players that read the extended tag's times prefer them, so they are
    // written too, where the file holds them.
    TimeItems time_items;
    if (!read_extended_tag(spc, &time_items))
        return give_up(spc, text::open_failed, {path, failure_reason(errno)});
    const std::uint32_t song_max = has_time_item(time_items, item_intro_length)
                                       ? std::min(song_length_max(layout), song_length_extended_max)
                                       : song_length_max(layout);
    const std::uint32_t fade_max = has_time_item(time_items, item_fade_length)
                                       ? std::min(fade_length_max(layout), fade_length_extended_max)
                                       : fade_length_max(layout);

    std::uint32_t song_length = 0;
    std::puts(text::song_prompt);
    (void)std::fflush(stdout);  // a prompt that cannot be shown changes no file
    const bool song_read = read_answer(stdin, song_max, &song_length);
    if (run_was_stopped()) {
        (void)std::fclose(spc);  // nothing has been written
        return EXIT_FAILURE;
    }
    if (!song_read) {
        print_range(text::song_rejected, song_max);
        (void)std::fclose(spc);  // the failure is already being told
        return EXIT_FAILURE;
    }

    std::uint32_t fade_length = 0;
    std::puts(text::fade_prompt);
    (void)std::fflush(stdout);
    // A word left after the fade length ("10 s") would make it mean
    // something else than was typed.
    const bool fade_read = read_answer(stdin, fade_max, &fade_length) && rest_of_line_is_blank(stdin);
    if (run_was_stopped()) {
        (void)std::fclose(spc);
        return EXIT_FAILURE;
    }
    if (!fade_read) {
        print_range(text::fade_rejected, fade_max);
        (void)std::fclose(spc);
        return EXIT_FAILURE;
    }

    // A size limit short of the last field's end would cut a write in two.
    const std::uint64_t end = std::max<std::uint64_t>(time_fields_offset + time_fields_size(layout),
                                                      time_items_end(time_items));
    // A file replaced while the tool waited is not the one named: the
    // answers would go into a copy that nobody reads.
    if (!path_names_open_file(path, spc))
        return give_up(spc, text::write_failed,
                       {path, errno != 0 ? failure_reason(errno) : text::replaced_reason});
    if (!file_size_limit_reaches(end) || !write_time_fields(spc, layout, song_length, fade_length) ||
        !write_time_items(spc, time_items, song_length, fade_length))
        return give_up(spc, text::write_failed, {path, failure_reason(errno)});
    if (std::fclose(spc) != 0)
        return give_up(nullptr, text::write_failed, {path, failure_reason(errno)});
    return EXIT_SUCCESS;
}

// Decides from the arguments what the run does. Returns the exit status.
int run(int argc, char* argv[])
{
    // Before anything is opened, so that the SPC file cannot become the
    // tool's input or its error stream.
    if (!fill_closed_standard_streams())
        return EXIT_FAILURE;
    // Asked for help or the version: that alone is printed, and no file is
    // touched. Any other argument, "./--help" included, names the file.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print_help() ? EXIT_SUCCESS : EXIT_FAILURE;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_version() ? EXIT_SUCCESS : EXIT_FAILURE;
    if (argc >= 2 && std::strcmp(argv[1], "--show") == 0)
        return show_files(argc - 2, argv + 2);
    // Then the tool's own lines would land in the file.
    if (argc == 2 && names_standard_output_or_error(argv[1]))
        return EXIT_FAILURE;
    std::puts(text::banner);
    // With standard output closed, the file opened below would take its
    // descriptor and receive the prompts: stop before touching anything.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return EXIT_FAILURE;
    if (argc != 2) {
        std::puts(text::usage_line);
        return EXIT_FAILURE;
    }
    return set_times(argv[1]);
}

} // namespace

int main(int argc, char* argv[])
{
    const int status = run(argc, argv);
    // After the last line, whatever the outcome, unless the person at the
    // window asked to stop.
    if (!run_was_stopped())
        hold_own_console_window();
    return status;
}
