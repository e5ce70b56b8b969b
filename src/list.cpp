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

// The words of a list line: two numbers, then the name to the line's end.
struct ListLine {
    Word song;
    Word fade;
    const char* name;
};

// Splits the line of `size` bytes from `at` (its first non-blank byte).
// False when it does not hold two words and a name.
bool split_line(std::size_t at, std::size_t size, ListLine* words)
{
    const std::size_t song_at = at;
    const std::size_t song_size = next_word(&at, size);
    const std::size_t fade_at = at;
    const std::size_t fade_size = next_word(&at, size);
    if (fade_size == 0 || at == size)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    *words = {{&bytes[song_at], song_size}, {&bytes[fade_at], fade_size}, &line[at]};
    return true;
}

// The answer of a word, read as a whole number first: a word is no answer
// whatever the file. A number past 32 bits lies past every tag's range, and
// is told as such once the file's tags are known. False, with the answer
// quoted, for a word that is no number.
bool number_of(const Word& word, std::uint32_t* value, Answer* quoted)
{
    const AnswerRead read = whole_number(word, beyond_every_range, value);
    if (read == AnswerRead::too_large)
        *value = beyond_every_range;
    if (read != AnswerRead::not_a_number)
        return true;
    quoted->word_size = word.size < answer_quote_max ? word.size : answer_quote_max;
    std::memcpy(quoted->word, word.bytes, quoted->word_size);
    return false;
}

// A line's answers.
struct LineAnswers {
    std::uint32_t song;
    std::uint32_t fade;
};

// Why the open file cannot take the answers; null when it can.
const char* refusal(std::FILE* spc, HeaderRead read, const LineAnswers& answers)
{
    const AnswerLimits limits = answer_limits(state);
    const Answer none {};
    if (is_standard_output_or_error(spc))
        return text::own_output_reason;
    if (read == HeaderRead::failed)
        return failure_reason(errno);
    if (read != HeaderRead::spc_file)
        return not_spc_reason(read);
    if (answers.song > limits.song_max)
        return answer_reason(AnswerRead::too_large, none, 0, limits.song_tag, limits.song_max);
    if (answers.fade > limits.fade_max)
        return answer_reason(AnswerRead::too_large, none, 0, limits.fade_tag, limits.fade_max);
    return nullptr;
}

// Writes the answers of one line into the file at `place`. Returns true
// when they were written; otherwise the reason is told.
bool change_file(const Place& place, const ListLine& words)
{
    LineAnswers answers{0, 0};
    Answer quoted {};
    if (!number_of(words.song, &answers.song, &quoted) || !number_of(words.fade, &answers.fade, &quoted)) {
        print_reason(place, answer_reason(AnswerRead::not_a_number, quoted, 0, "", 0));
        return false;
    }
    SpcFile spc(open_spc_file(place.path, FileAccess::update));
    if (spc.stream == nullptr) {
        print_reason(place, open_reason(errno));
        return false;
    }
    const char* reason = refusal(spc.stream, read_file_state(spc.stream, &state), answers);
    if (reason == nullptr) {
        const Written written = write_change(state, answers.song, answers.fade);
        if (written != Written::written)
            reason = write_reason(written, errno);
    }
    // The line --show prints, from what the file holds now.
    if (reason == nullptr && read_file_state(spc.stream, &state) == HeaderRead::failed)
        reason = failure_reason(errno);
    if (reason == nullptr && !spc.close())
        reason = failure_reason(errno);
    if (reason != nullptr) {
        print_reason(place, reason);
        return false;
    }
    return print_file_line(place.path, HeaderRead::spc_file, state);
}

// The name of the line's file, taken from the list's folder (the first
// `folder` bytes of `list`) when it is relative.
const char* resolve(const char* list, std::size_t folder, const char* name)
{
    if (is_absolute(name))
        folder = 0;
    std::memcpy(path, list, folder);
    std::memcpy(&path[folder], name, std::strlen(name) + 1);
    return path;
}

constexpr unsigned char utf8_mark[] = {0xEF, 0xBB, 0xBF};

// Drops a CR before the line's end and trailing blanks, and on the first
// line a UTF-8 byte-order mark; returns where its first non-blank byte is,
// `*size` for a line that holds nothing.
std::size_t trim_line(unsigned long number, std::size_t* size)
{
    while (*size > 0 && (is_blank(line[*size - 1]) || line[*size - 1] == '\r'))
        line[--*size] = '\0';
    std::size_t at = 0;
    if (number == 1 && *size >= sizeof utf8_mark && std::memcmp(line, utf8_mark, sizeof utf8_mark) == 0)
        at = sizeof utf8_mark;
    while (at < *size && is_blank(line[at]))
        ++at;
    return at;
}

// True when the list begins with a UTF-16 byte-order mark.
bool is_utf16(std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    return size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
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
        print_reason({nullptr, 0, list_path}, std::strerror(errno));
        return EXIT_FAILURE;
    }
    const std::size_t folder = folder_size(list_path);
    bool all_written = true;
    std::size_t size = 0;
    bool too_long = false;
    for (unsigned long number = 1; read_line(list, &size, &too_long); ++number) {
        if (number == 1 && is_utf16(size)) {
            print_reason({nullptr, 0, list_path}, text::utf16_list_reason);
            all_written = false;
            break;
        }
        const std::size_t at = trim_line(number, &size);
        if (at == size || line[at] == '#')
            continue;
        // Output so far first, where both streams share a screen or a file.
        (void)std::fflush(stdout);
        ListLine words {};
        if (too_long)
            print_reason({list_path, number, ""}, text::line_too_long_reason);
        else if (!split_line(at, size, &words))
            print_reason({list_path, number, &line[at]}, text::not_a_list_line_reason);
        all_written = !too_long && words.name != nullptr &&
                      change_file({list_path, number, resolve(list_path, folder, words.name)}, words) && all_written;
    }
    const bool list_read = std::ferror(list) == 0;
    if (!list_read)
        print_reason({nullptr, 0, list_path}, failure_reason(errno));
    if (!from_input)
        (void)std::fclose(list);  // read alone: nothing to lose
    return all_written && list_read && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
