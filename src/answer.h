#ifndef RUVEL_ANSWER_H
#define RUVEL_ANSWER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How reading an answer ended.
enum class AnswerRead {
    taken,         // a whole number within the range
    not_a_number,  // anything but an optional sign and digits, or below zero
    too_large,     // digits past the range
    missing,       // the input ended before an answer
    failed,        // a read error
};

// The first bytes of an answer, kept to quote a rejected one.
constexpr std::size_t answer_quote_max = 20;
struct Answer {
    std::uint32_t value = 0;
    unsigned char word[answer_quote_max];
    std::size_t word_size = 0;
};

// What an answer may be: a whole number from 0 to `max`, and with `clock`
// a length of time as m:ss or h:mm:ss too (seconds and minutes below 60
// after a colon, two digits each), the number of seconds it is.
struct AnswerForm {
    std::uint32_t max;
    bool clock;
};

// Reads one answer: white space before it is skipped, and the answer runs
// to the next white space or the end of input. It is taken only when it is
// an optional sign and decimal digits (with `form.clock`, in groups after
// colons), nothing else, with a value from 0 to `form.max`. The white space
// that ends it is left in the stream. With `at_start`, a UTF-8 byte-order
// mark before it is passed over, as editors on Windows begin a file with
// one. A number past the maximum is read no further.
AnswerRead read_answer(std::FILE* in, AnswerForm form, bool at_start, Answer* answer);

// A word of a line, up to white space.
struct Word {
    const unsigned char* bytes;
    std::size_t size;
};

// The grammar of an answer, fed a byte at a time: an optional sign, then
// decimal digits (in groups after colons where the form allows a clock
// time), with a value from 0 to the form's maximum.
struct NumberGrammar {
    AnswerForm form;
    bool signed_ = false;
    bool negative = false;
    bool has_digits = false;
    std::uint64_t value = 0;   // of the groups before the last colon, in seconds
    std::uint64_t group = 0;   // the digits since the last colon, or of the whole number
    unsigned colons = 0;
    unsigned group_digits = 0;
    AnswerRead so_far = AnswerRead::taken;  // or not_a_number, too_large: past them, no byte changes it back
};
void feed_number(NumberGrammar* number, unsigned char c);
// What the bytes fed make: `taken` with the value in `*value`, or why not.
AnswerRead number_read(const NumberGrammar& number, std::uint32_t* value);

// The value of a word that holds an answer of `form` and nothing else;
// `missing` is never returned.
AnswerRead whole_number(const Word& word, AnswerForm form, std::uint32_t* value);

// Reads the rest of the line after an answer, up to its newline or the end
// of input. Returns true when it holds only white space, so that a unit or a
// third word after the last answer ("10 s", "180 10000 x") is not passed
// over; false for anything else or a read error.
bool rest_of_line_is_blank(std::FILE* in);

// Reads and drops the rest of the line, so that a run after this one, on the
// same stream, starts at the next line.
void drop_rest_of_line(std::FILE* in);

#endif
