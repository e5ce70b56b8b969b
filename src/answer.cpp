#include "answer.h"

namespace {

// The C locale's white space, spelled out so that no locale and no byte
// above 127 can change what separates answers.
bool is_white_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};

void keep(Answer* answer, int c)
{
    if (answer->word_size < answer_quote_max)
        answer->word[answer->word_size++] = static_cast<unsigned char>(c);
}

// Reads the rest of a word that is no answer, keeping its first bytes.
AnswerRead not_a_number(std::FILE* in, int c, Answer* answer)
{
    while (c != EOF && !is_white_space(c)) {
        keep(answer, c);
        c = std::getc(in);
    }
    if (c != EOF)
        (void)std::ungetc(c, in);  // one character of push-back always succeeds
    return c == EOF && std::ferror(in) != 0 ? AnswerRead::failed : AnswerRead::not_a_number;
}

// Passes over a UTF-8 byte-order mark that begins with `*c`, leaving in `*c`
// the character after it. False when the bytes begin one and then differ:
// they are no answer, and are kept to quote it.
bool skip_byte_order_mark(std::FILE* in, int* c, Answer* answer)
{
    if (*c != byte_order_mark[0])
        return true;
    std::size_t matched = 1;
    *c = std::getc(in);
    while (matched < sizeof byte_order_mark && *c == byte_order_mark[matched]) {
        ++matched;
        *c = std::getc(in);
    }
    if (matched == sizeof byte_order_mark)
        return true;
    for (std::size_t i = 0; i < matched; ++i)
        keep(answer, byte_order_mark[i]);
    return false;
}

} // namespace

AnswerRead read_answer(std::FILE* in, std::uint32_t max, bool at_start, Answer* answer)
{
    answer->word_size = 0;
    int c = std::getc(in);
    if (at_start && !skip_byte_order_mark(in, &c, answer))
        return not_a_number(in, c, answer);
    while (is_white_space(c))
        c = std::getc(in);
    if (c == EOF)
        return std::ferror(in) != 0 ? AnswerRead::failed : AnswerRead::missing;

    // A minus sign is allowed only in front of zero.
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        keep(answer, c);
        c = std::getc(in);
    }
    if (!is_digit(c))
        return not_a_number(in, c, answer);

    // Stop as soon as the value passes the limit, so that a long answer is
    // never read to its end and the sum stays far below 2^64.
    std::uint64_t value = 0;
    while (is_digit(c)) {
        keep(answer, c);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (negative && value > 0)
            return not_a_number(in, std::getc(in), answer);
        if (value > max)
            return AnswerRead::too_large;
        c = std::getc(in);
    }
    // A read error may have cut the number short: only a true end counts.
    if (c == EOF && std::ferror(in) != 0)
        return AnswerRead::failed;
    if (c != EOF) {
        if (!is_white_space(c))
            return not_a_number(in, c, answer);
        (void)std::ungetc(c, in);
    }
    answer->value = static_cast<std::uint32_t>(value);
    return AnswerRead::taken;
}

AnswerRead whole_number(const Word& word, std::uint32_t max, std::uint32_t* value)
{
    const unsigned char* bytes = word.bytes;
    const std::size_t size = word.size;
    std::size_t i = 0;
    bool negative = false;
    if (i < size && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    if (i == size)
        return AnswerRead::not_a_number;
    std::uint64_t number = 0;
    bool too_large = false;
    for (; i < size; ++i) {
        if (!is_digit(bytes[i]))
            return AnswerRead::not_a_number;
        if (!too_large) {
            number = number * 10 + static_cast<std::uint64_t>(bytes[i] - '0');
            too_large = number > max;
        }
    }
    if (negative && number > 0)
        return AnswerRead::not_a_number;
    if (too_large)
        return AnswerRead::too_large;
    *value = static_cast<std::uint32_t>(number);
    return AnswerRead::taken;
}

bool rest_of_line_is_blank(std::FILE* in)
{
    int c = std::getc(in);
    while (c != '\n' && c != EOF) {
        if (!is_white_space(c))
            return false;
        c = std::getc(in);
    }
    return std::ferror(in) == 0;
}

void drop_rest_of_line(std::FILE* in)
{
    int c = std::getc(in);
    while (c != '\n' && c != EOF)
        c = std::getc(in);
}
