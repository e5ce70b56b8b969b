#include "list.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answer.h"
#include "bytes.h"
#include "escape.h"
#include "file_change.h"
#include "messages.h"
#include "misreading.h"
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

// How the list is saved: UTF-8 (or ASCII), or UTF-16 as its byte-order
// mark says, in either byte order.
enum class Encoding { utf8, utf16_le, utf16_be };

// The list as it is read: its encoding, and what was read ahead of the
// line at hand (the first bytes, when they are no byte-order mark; a UTF-16
// unit after an unpaired surrogate).
struct ListReader {
    std::FILE* file;
    Encoding encoding;
    int ahead[2];
    std::size_t ahead_count;
    std::size_t ahead_at;
    long held_unit;  // -1 when none
};

int next_byte(ListReader* reader)
{
    if (reader->ahead_at < reader->ahead_count)
        return reader->ahead[reader->ahead_at++];
    return std::getc(reader->file);
}

// Looks at the list's first two bytes for a UTF-16 byte-order mark.
void start_list(ListReader* reader, std::FILE* file)
{
    *reader = {file, Encoding::utf8, {EOF, EOF}, 0, 0, -1};
    const int first = std::getc(file);
    const int second = first == 0xFF || first == 0xFE ? std::getc(file) : EOF;
    if (first == 0xFF && second == 0xFE) {
        reader->encoding = Encoding::utf16_le;
    } else if (first == 0xFE && second == 0xFF) {
        reader->encoding = Encoding::utf16_be;
    } else {
        reader->ahead[0] = first;
        reader->ahead[1] = second;
        reader->ahead_count = first == EOF ? 0 : second == EOF ? 1 : 2;
    }
}

// What a line held besides its bytes.
struct LineRead {
    std::size_t size;
    bool too_long;   // past `line_max`: read no further
    bool holds_nul;
    bool not_utf16;  // in a UTF-16 list, an unpaired surrogate or a lone byte
    bool ended;      // its newline or the list's end was read
};

void put_byte(LineRead* got, unsigned char byte)
{
    if (got->size < line_max)
        line[got->size++] = static_cast<char>(byte);
    else
        got->too_long = true;
}

// A code point in UTF-8.
void put_point(LineRead* got, std::uint32_t point)
{
    if (point < 0x80) {
        put_byte(got, static_cast<unsigned char>(point));
    } else if (point < 0x800) {
        put_byte(got, static_cast<unsigned char>(0xC0U | (point >> 6U)));
        put_byte(got, static_cast<unsigned char>(0x80U | (point & 0x3FU)));
    } else if (point < 0x10000) {
        put_byte(got, static_cast<unsigned char>(0xE0U | (point >> 12U)));
        put_byte(got, static_cast<unsigned char>(0x80U | ((point >> 6U) & 0x3FU)));
        put_byte(got, static_cast<unsigned char>(0x80U | (point & 0x3FU)));
    } else {
        put_byte(got, static_cast<unsigned char>(0xF0U | (point >> 18U)));
        put_byte(got, static_cast<unsigned char>(0x80U | ((point >> 12U) & 0x3FU)));
        put_byte(got, static_cast<unsigned char>(0x80U | ((point >> 6U) & 0x3FU)));
        put_byte(got, static_cast<unsigned char>(0x80U | (point & 0x3FU)));
    }
}

// The next UTF-16 unit, -1 at the end of the list, -2 for a lone last byte.
long next_unit(ListReader* reader)
{
    if (reader->held_unit >= 0) {
        const long unit = reader->held_unit;
        reader->held_unit = -1;
        return unit;
    }
    const int first = next_byte(reader);
    if (first == EOF)
        return -1;
    const int second = next_byte(reader);
    if (second == EOF)
        return -2;
    const auto low = static_cast<unsigned>(reader->encoding == Encoding::utf16_le ? first : second);
    const auto high = static_cast<unsigned>(reader->encoding == Encoding::utf16_le ? second : first);
    return static_cast<long>(high << 8U | low);
}

bool read_utf16_line(ListReader* reader, LineRead* got)
{
    long unit = next_unit(reader);
    if (unit == -1)
        return false;
    for (; unit >= 0 && unit != '\n' && !got->too_long; unit = next_unit(reader)) {
        auto point = static_cast<std::uint32_t>(unit);
        if (point >= 0xD800 && point <= 0xDBFF) {
            const long low = next_unit(reader);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point = 0x10000 + ((point - 0xD800) << 10U) + (static_cast<std::uint32_t>(low) - 0xDC00);
            } else {
                got->not_utf16 = true;
                reader->held_unit = low >= 0 ? low : -1;
                continue;
            }
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            got->not_utf16 = true;
            continue;
        }
        got->holds_nul = got->holds_nul || point == 0;
        put_point(got, point);
    }
    got->not_utf16 = got->not_utf16 || unit == -2;
    got->ended = unit < 0 || unit == '\n';
    return true;
}

bool read_utf8_line(ListReader* reader, LineRead* got)
{
    int c = next_byte(reader);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n' && !got->too_long; c = next_byte(reader)) {
        got->holds_nul = got->holds_nul || c == '\0';
        put_byte(got, static_cast<unsigned char>(c));
    }
    got->ended = c == EOF || c == '\n';
    return true;
}

// Reads the rest of a line that was too long, up to its newline, so that
// the list goes on at the next; returns false at a read error.
bool skip_rest_of_line(ListReader* reader)
{
    if (reader->encoding == Encoding::utf8) {
        int c = next_byte(reader);
        while (c != EOF && c != '\n')
            c = next_byte(reader);
    } else {
        long unit = next_unit(reader);
        while (unit >= 0 && unit != '\n')
            unit = next_unit(reader);
    }
    return std::ferror(reader->file) == 0;
}

// Reads one line into `line`, as UTF-8 and without its newline; returns
// false at the end of the list, and at a read error: a line cut short by
// one could name another file, or another length. A line longer than
// `line_max` is read no further and marked, so that it is told at once
// even where it never ends.
bool read_line(ListReader* reader, LineRead* got)
{
    *got = {0, false, false, false, false};
    const bool read = reader->encoding == Encoding::utf8 ? read_utf8_line(reader, got) : read_utf16_line(reader, got);
    line[got->size] = '\0';
    return read && std::ferror(reader->file) == 0;
}

// Why a line is refused as a whole, before its words are looked at; null
// when it is not.
const char* line_fault(const LineRead& got)
{
    if (got.not_utf16)
        return text::not_utf16_reason;
    if (got.holds_nul)
        return text::nul_in_line_reason;
    if (got.too_long)
        return text::line_too_long_reason;
    return nullptr;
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

// The words of a list line: two numbers, then the name to the line's end;
// and whether the line's bytes are no UTF-8, in a list read as UTF-8.
struct ListLine {
    Word song;
    Word fade;
    const char* name;
    bool not_utf8;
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
    *words = {{&bytes[song_at], song_size}, {&bytes[fade_at], fade_size}, &line[at], false};
    return true;
}

// The answer of a word, read as a number first (with `clock`, m:ss or
// h:mm:ss too): a word is no answer whatever the file. A number past 32
// bits lies past every tag's range, and is told as such once the file's
// tags are known. False, with the answer quoted, for a word that is no
// number.
bool number_of(const Word& word, bool clock, std::uint32_t* value, Answer* quoted)
{
    const AnswerRead read = whole_number(word, {beyond_every_range, clock}, value);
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
bool change_file(const Place& place, const ListLine& words, bool dry_run)
{
    LineAnswers answers{0, 0};
    Answer quoted {};
    if (!number_of(words.song, true, &answers.song, &quoted) ||
        !number_of(words.fade, false, &answers.fade, &quoted)) {
        print_reason(place, answer_reason(AnswerRead::not_a_number, quoted, 0, "", 0));
        return false;
    }
    SpcFile spc(open_spc_file(place.path, dry_run ? FileAccess::read : FileAccess::update));
    if (spc.stream == nullptr) {
        // Names may hold any bytes, so such a line is tried; but a name that
        // is no UTF-8 and names no file is likely a list in another encoding.
        const char* reason = open_reason(errno);
        print_reason(place, words.not_utf8 ? not_utf8_reason(reason) : reason);
        return false;
    }
    const char* reason = refusal(spc.stream, read_file_state(spc.stream, &state), answers);
    if (reason == nullptr && dry_run) {
        Planned planned {};
        const Written written = plan_change(state, answers.song, answers.fade, WhereHeld::write_nothing, &planned);
        if (written != Written::written) {
            print_reason(place, write_reason(written, errno));
            return false;
        }
        const bool printed = print_planned_line(place.path, state, answers.song, answers.fade,
                                                planned.adds_extended_tag, planned.holds) &&
                             std::fflush(stdout) == 0;
        (void)tell_misreadings(place, state, {state.end_bytes, state.end_size}, answers.song, answers.fade);
        return printed;
    }
    if (reason == nullptr) {
        const Written written = write_change(state, answers.song, answers.fade, WhereHeld::write_nothing);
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
    // The line first, where both streams share a screen; then, from the file
    // as read after the write, the players that will play other times.
    const bool printed = print_file_line(stdout, place.path, HeaderRead::spc_file, state) && std::fflush(stdout) == 0;
    (void)tell_misreadings(place, state, {state.end_bytes, state.end_size}, answers.song, answers.fade);
    return printed;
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

// Drops a CR before the line's end and trailing blanks, and on the first
// line a UTF-8 byte-order mark; returns where its first non-blank byte is,
// `*size` for a line that holds nothing.
std::size_t trim_line(unsigned long number, std::size_t* size)
{
    while (*size > 0 && (is_blank(line[*size - 1]) || line[*size - 1] == '\r'))
        line[--*size] = '\0';
    std::size_t at = 0;
    if (number == 1 && *size >= sizeof utf8_byte_order_mark && std::memcmp(line, utf8_byte_order_mark, sizeof utf8_byte_order_mark) == 0)
        at = sizeof utf8_byte_order_mark;
    while (at < *size && is_blank(line[at]))
        ++at;
    return at;
}

// A blank line or a comment, which is passed over; a line that is no
// UTF-16 is refused whatever is left of it.
bool is_passed_over(const LineRead& got, std::size_t at)
{
    return (at == got.size || line[at] == '#') && !got.not_utf16;
}

// Reads to the end of a line that was read only in part; false at a read
// error.
bool finish_line(ListReader* reader, const LineRead& got)
{
    return got.ended || skip_rest_of_line(reader);
}

} // namespace

int print_list_usage()
{
    std::puts(text::list_usage_line);
    return EXIT_FAILURE;
}

int set_times_from_list(const char* list_path, bool dry_run)
{
    const bool from_input = std::strcmp(list_path, "-") == 0;
    std::FILE* list = from_input ? stdin : open_list(list_path);
    if (list == nullptr) {
        print_reason({nullptr, 0, list_path}, errno == 0 ? text::list_kind_reason : std::strerror(errno));
        return EXIT_FAILURE;
    }
    const std::size_t folder = folder_size(list_path);
    ListReader reader {};
    start_list(&reader, list);
    bool all_written = true;
    LineRead got {};
    for (unsigned long number = 1; read_line(&reader, &got); ++number) {
        const std::size_t at = trim_line(number, &got.size);
        if (is_passed_over(got, at)) {
            if (!finish_line(&reader, got))
                break;
            continue;
        }
        // Output so far first, where both streams share a screen or a file.
        (void)std::fflush(stdout);
        ListLine words {};
        const char* fault = line_fault(got);
        if (fault != nullptr) {
            // Told before the rest of the line is read, which may never end.
            print_reason({list_path, number, nullptr}, fault);
            (void)std::fflush(stderr);
            if (!finish_line(&reader, got))
                break;
        } else if (!split_line(at, got.size, &words))
            print_reason({list_path, number, &line[at]}, text::not_a_list_line_reason);
        words.not_utf8 = reader.encoding == Encoding::utf8 && !is_utf8(&line[at], got.size - at);
        all_written = fault == nullptr && words.name != nullptr &&
                      change_file({list_path, number, resolve(list_path, folder, words.name)}, words, dry_run) &&
                      all_written;
    }
    const bool list_read = std::ferror(list) == 0;
    if (!list_read)
        print_reason({nullptr, 0, list_path}, failure_reason(stream_read_error()));
    if (!from_input)
        (void)std::fclose(list);  // read alone: nothing to lose
    return all_written && list_read && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
