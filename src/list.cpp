#include "list.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "file_change.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "show.h"
#include "spc_file.h"

namespace {

constexpr std::uint32_t beyond_every_range = 0xFFFFFFFFU;

// A line of the list: two numbers and a name, which may be long.
constexpr std::size_t line_max = 8192;
char line[line_max + 2];
// The name, taken from the list's folder when it is relative.
char path[2 * line_max];
FileState state;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool is_absolute(const char* name)
{
#ifdef _WIN32
    const bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
    return is_separator(name[0]) || drive;
#else
    return is_separator(name[0]);
#endif
}

// The list's folder with its separator, "" for the current one: the length
// of `list` up to its last separator.
std::size_t folder_size(const char* list)
{
    if (std::strcmp(list, "-") == 0)
        return 0;
    std::size_t size = 0;
    for (std::size_t i = 0; list[i] != '\0'; ++i)
        if (is_separator(list[i]))
            size = i + 1;
    return size;
}

// Reads one line into `line`, without its newline; returns false at the end
// of the list. A line longer than `line_max` is read to its end and marked
// by `*too_long`.
bool read_line(std::FILE* list, std::size_t* size, bool* too_long)
{
    *size = 0;
    *too_long = false;
    int c = std::getc(list);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = std::getc(list)) {
        if (*size < line_max)
            line[(*size)++] = static_cast<char>(c);
        else
            *too_long = true;
    }
    line[*size] = '\0';
    return true;
}

// The next word of the line from `*at`, up to a blank; moves `*at` past it
// and the blanks after it.
std::size_t next_word(std::size_t* at, std::size_t size)
{
    const std::size_t start = *at;
    while (*at < size && !is_blank(line[*at]))
        ++*at;
    const std::size_t word_size = *at - start;
    while (*at < size && is_blank(line[*at]))
        ++*at;
    return word_size;
}

// Writes the answers of one line into the file `name` names. Returns true
// when they were written; otherwise the reason is told.
bool change_file(const Place& place, std::size_t folder, const char* list, const char* name,
                 const unsigned char* song_word, std::size_t song_size, const unsigned char* fade_word,
                 std::size_t fade_size)
{
    const std::size_t name_size = std::strlen(name);
    if (is_absolute(name))
        folder = 0;
    std::memcpy(path, list, folder);
    std::memcpy(&path[folder], name, name_size + 1);

    // Read as whole numbers first: a word is no answer whatever the file.
    std::uint32_t song = 0;
    std::uint32_t fade = 0;
    Answer quoted {};
    // A number past 32 bits lies past every tag's range: it is told as such
    // once the file's tags are known.
    const AnswerRead song_read = whole_number(song_word, song_size, beyond_every_range, &song);
    const AnswerRead fade_read = whole_number(fade_word, fade_size, beyond_every_range, &fade);
    if (song_read == AnswerRead::too_large)
        song = beyond_every_range;
    if (fade_read == AnswerRead::too_large)
        fade = beyond_every_range;
    if (song_read == AnswerRead::not_a_number || fade_read == AnswerRead::not_a_number) {
        const bool song_bad = song_read == AnswerRead::not_a_number;
        quoted.word_size = (song_bad ? song_size : fade_size) < answer_quote_max ? (song_bad ? song_size : fade_size)
                                                                               : answer_quote_max;
        std::memcpy(quoted.word, song_bad ? song_word : fade_word, quoted.word_size);
        print_reason(place, path, answer_reason(AnswerRead::not_a_number, quoted, "", 0, 0));
        return false;
    }

    SpcFile spc(open_spc_file(path, FileAccess::update));
    if (spc.stream == nullptr) {
        print_reason(place, path, open_reason(errno));
        return false;
    }
    const char* reason = nullptr;
    const HeaderRead read = read_file_state(spc.stream, &state);
    const AnswerLimits limits = answer_limits(state);
    if (is_standard_output_or_error(spc.stream))
        reason = text::own_output_reason;
    else if (read == HeaderRead::failed)
        reason = failure_reason(errno);
    else if (read != HeaderRead::spc_file)
        reason = not_spc_reason(read);
    else if (song > limits.song_max)
        reason = answer_reason(AnswerRead::too_large, quoted, limits.song_tag, limits.song_max, 0);
    else if (fade > limits.fade_max)
        reason = answer_reason(AnswerRead::too_large, quoted, limits.fade_tag, limits.fade_max, 0);
    if (reason == nullptr) {
        const Written written = write_change(state, song, fade);
        if (written != Written::written)
            reason = write_reason(written, errno);
    }
    // The line --show prints, from what the file holds now.
    if (reason == nullptr && read_file_state(spc.stream, &state) == HeaderRead::failed)
        reason = failure_reason(errno);
    if (reason != nullptr) {
        print_reason(place, path, reason);
        return false;
    }
    if (!spc.close()) {
        print_reason(place, path, failure_reason(errno));
        return false;
    }
    return print_file_line(path, HeaderRead::spc_file, state);
}

// Refuses a list saved as UTF-16, and passes over a UTF-8 byte-order mark.
// Returns false for UTF-16.
bool skip_byte_order_mark(std::FILE* list)
{
    const int first = std::getc(list);
    if (first == 0xEF) {
        const int second = std::getc(list);
        const int third = second == 0xBB ? std::getc(list) : EOF;
        if (second == 0xBB && third == 0xBF)
            return true;
        // Not a mark: the first line is no list line, and is told as such.
        (void)std::ungetc(third != EOF ? third : second, list);
        return true;
    }
    if (first == 0xFF || first == 0xFE) {
        const int second = std::getc(list);
        if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF))
            return false;
        (void)std::ungetc(second, list);
        return true;
    }
    if (first != EOF)
        (void)std::ungetc(first, list);
    return true;
}

} // namespace

int print_list_usage()
{
    std::puts(text::list_usage_line);
    return EXIT_FAILURE;
}

int set_times_from_list(const char* list_path)
{
    const bool from_input = std::strcmp(list_path, "-") == 0;
    std::FILE* list = from_input ? stdin : open_list(list_path);
    if (list == nullptr) {
        print_reason({nullptr, 0}, list_path, std::strerror(errno));
        return EXIT_FAILURE;
    }
    const std::size_t folder = folder_size(list_path);
    if (!skip_byte_order_mark(list)) {
        print_reason({nullptr, 0}, list_path, text::utf16_list_reason);
        if (!from_input)
            (void)std::fclose(list);  // read alone: nothing to lose
        return EXIT_FAILURE;
    }
    bool all_written = true;
    std::size_t size = 0;
    bool too_long = false;
    for (unsigned long number = 1; read_line(list, &size, &too_long); ++number) {
        // The line's end: a CR before the newline, and trailing blanks.
        while (size > 0 && (is_blank(line[size - 1]) || line[size - 1] == '\r'))
            line[--size] = '\0';
        std::size_t at = 0;
        while (at < size && is_blank(line[at]))
            ++at;
        if (at == size || line[at] == '#')
            continue;
        const Place place{list_path, number};
        // Output so far first, where both streams share a screen or a file.
        (void)std::fflush(stdout);
        if (too_long) {
            print_reason(place, "", text::line_too_long_reason);
            all_written = false;
            continue;
        }
        const std::size_t song_at = at;
        const std::size_t song_size = next_word(&at, size);
        const std::size_t fade_at = at;
        const std::size_t fade_size = next_word(&at, size);
        if (fade_size == 0 || at == size) {
            print_reason(place, &line[song_at], text::not_a_list_line_reason);
            all_written = false;
            continue;
        }
        all_written = change_file(place, folder, list_path, &line[at],
                                  reinterpret_cast<const unsigned char*>(&line[song_at]), song_size,
                                  reinterpret_cast<const unsigned char*>(&line[fade_at]), fade_size) &&
                      all_written;
    }
    const bool list_read = std::ferror(list) == 0;
    if (!list_read)
        print_reason({nullptr, 0}, list_path, failure_reason(errno));
    if (!from_input)
        (void)std::fclose(list);  // read alone: nothing to lose
    return all_written && list_read && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
