#include "answer.h"

#include "bytes.h"

namespace {


void keep(Answer* answer, int c)
{
    if (answer->word_size < answer_quote_max)
        answer->word[answer->word_size++] = static_cast<unsigned char>(c);
}

// Reads the rest of a word that is no answer, keeping its first bytes.
AnswerRead not_a_number(std::FILE* in, int c, Answer* answer)
{
    while (c != EOF && !is_c_space(c)) {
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
bool skip_utf8_byte_order_mark(std::FILE* in, int* c, Answer* answer)
{
    if (*c != utf8_byte_order_mark[0])
        return true;
    std::size_t matched = 1;
    *c = std::getc(in);
    while (matched < sizeof utf8_byte_order_mark && *c == utf8_byte_order_mark[matched]) {
        ++matched;
        *c = std::getc(in);
    }
    if (matched == sizeof utf8_byte_order_mark)
        return true;
    for (std::size_t i = 0; i < matched; ++i)
        keep(answer, utf8_byte_order_mark[i]);
    return false;
}

} // namespace

AnswerRead read_answer(std::FILE* in, std::uint32_t max, bool at_start, Answer* answer)
{
    answer->word_size = 0;
    int c = std::getc(in);
    if (at_start && !skip_utf8_byte_order_mark(in, &c, answer))
        return not_a_number(in, c, answer);
    while (is_c_space(c))
        c = std::getc(in);
    if (c == EOF)
        return std::ferror(in) != 0 ? AnswerRead::failed : AnswerRead::missing;

    // Stop as soon as the value passes the limit, so that a long answer is
    // never read to its end.
    NumberGrammar number{max};
    for (; c != EOF && !is_c_space(c); c = std::getc(in)) {
        keep(answer, c);
        feed_number(&number, static_cast<unsigned char>(c));
        if (number.so_far == AnswerRead::not_a_number)
            return not_a_number(in, std::getc(in), answer);
        if (number.so_far == AnswerRead::too_large)
            return AnswerRead::too_large;
    }
    // A read error may have cut the number short: only a true end counts.
    if (c == EOF && std::ferror(in) != 0)
        return AnswerRead::failed;
    if (c != EOF)
        (void)std::ungetc(c, in);  // one character of push-back always succeeds
    const AnswerRead read = number_read(number);
    if (read == AnswerRead::taken)
        answer->value = static_cast<std::uint32_t>(number.value);
    return read;
}

void feed_number(NumberGrammar* number, unsigned char c)
{
    if (number->so_far == AnswerRead::not_a_number)
        return;
    if ((c == '-' || c == '+') && !number->signed_ && !number->has_digits) {
        number->signed_ = true;
        number->negative = c == '-';
        return;
    }
    if (!is_digit(c)) {
        number->so_far = AnswerRead::not_a_number;
        return;
    }
    number->has_digits = true;
    if (number->so_far != AnswerRead::taken)
        return;  // past the range: the digits' value no longer counts
    // Below 2^64 by far: the value never passes `max` by more than a digit.
    number->value = number->value * 10 + static_cast<std::uint64_t>(c - '0');
    // A minus sign is allowed only in front of zero.
    if (number->negative && number->value > 0)
        number->so_far = AnswerRead::not_a_number;
    else if (number->value > number->max)
        number->so_far = AnswerRead::too_large;
}

AnswerRead number_read(const NumberGrammar& number)
{
    return number.has_digits ? number.so_far : AnswerRead::not_a_number;
}

AnswerRead whole_number(const Word& word, std::uint32_t max, std::uint32_t* value)
{
    NumberGrammar number{max};
    for (std::size_t i = 0; i < word.size; ++i)
        feed_number(&number, word.bytes[i]);
    const AnswerRead read = number_read(number);
    if (read == AnswerRead::taken)
        *value = static_cast<std::uint32_t>(number.value);
    return read;
}

bool rest_of_line_is_blank(std::FILE* in)
{
    int c = std::getc(in);
    while (c != '\n' && c != EOF) {
        if (!is_c_space(c))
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
