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

AnswerRead read_answer(std::FILE* in, AnswerForm form, bool at_start, Answer* answer)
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
    NumberGrammar number{form};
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
    return number_read(number, &answer->value);
}

namespace {

// The value the bytes so far make, in seconds where they hold colons.
std::uint64_t value_so_far(const NumberGrammar& number)
{
    return number.colons == 0 ? number.group : number.value * 60 + number.group;
}

} // namespace

void feed_number(NumberGrammar* number, unsigned char c)
{
    if (number->so_far == AnswerRead::not_a_number)
        return;
    if ((c == '-' || c == '+') && !number->signed_ && !number->has_digits) {
        number->signed_ = true;
        number->negative = c == '-';
        return;
    }
    // A colon after a group of digits: at most two, each group after one
    // of two digits.
    if (c == ':' && number->form.clock && number->has_digits && number->colons < 2 &&
        (number->colons == 0 || number->group_digits == 2)) {
        number->value = value_so_far(*number);
        number->group = 0;
        number->group_digits = 0;
        ++number->colons;
        return;
    }
    if (!is_digit(c) || (number->colons > 0 && number->group_digits == 2)) {
        number->so_far = AnswerRead::not_a_number;
        return;
    }
    number->has_digits = true;
    ++number->group_digits;
    if (number->so_far != AnswerRead::taken)
        return;  // past the range: the digits' value no longer counts
    // Below 2^64 by far: the value never passes the maximum by more than a
    // digit, and grows with every byte.
    number->group = number->group * 10 + static_cast<std::uint64_t>(c - '0');
    // Minutes and seconds after a colon stay below 60; a minus sign is
    // allowed only in front of zero.
    const bool past_a_minute = number->colons > 0 && number->group >= 60;
    if (past_a_minute || (number->negative && value_so_far(*number) > 0))
        number->so_far = AnswerRead::not_a_number;
    else if (value_so_far(*number) > number->form.max)
        number->so_far = AnswerRead::too_large;
}

AnswerRead number_read(const NumberGrammar& number, std::uint32_t* value)
{
    if (!number.has_digits || (number.colons > 0 && number.group_digits != 2))
        return AnswerRead::not_a_number;
    if (number.so_far == AnswerRead::taken)
        *value = static_cast<std::uint32_t>(value_so_far(number));
    return number.so_far;
}

AnswerRead whole_number(const Word& word, AnswerForm form, std::uint32_t* value)
{
    NumberGrammar number{form};
    for (std::size_t i = 0; i < word.size; ++i)
        feed_number(&number, word.bytes[i]);
    return number_read(number, value);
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
