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

} // namespace

bool read_answer(std::FILE* in, std::uint32_t max, std::uint32_t* answer)
{
    int c = std::getc(in);
    while (is_white_space(c))
        c = std::getc(in);

    // A minus sign is allowed only in front of zero.
    std::uint64_t limit = max;
    if (c == '-' || c == '+') {
        if (c == '-')
            limit = 0;
        c = std::getc(in);
    }
    if (!is_digit(c))
        return false;

    // Stop as soon as the value passes the limit, so that a long answer is
    // never read to its end and the sum stays far below 2^64.
    std::uint64_t value = 0;
    while (is_digit(c)) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit)
            return false;
        c = std::getc(in);
    }
    // A read error may have cut the number short: only a true end counts.
    if (c == EOF && std::ferror(in) != 0)
        return false;
    if (c != EOF) {
        if (!is_white_space(c))
            return false;
        (void)std::ungetc(c, in);  // one character of push-back always succeeds
    }

    *answer = static_cast<std::uint32_t>(value);
    return true;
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
