#ifndef RUVEL_ANSWER_H
#define RUVEL_ANSWER_H

#include <cstdint>
#include <cstdio>

// Reads one answer: white space before it is skipped, and the answer runs
// to the next white space or the end of input. It is taken only when it is
// an optional sign and decimal digits, nothing else, with a value from 0 to
// `max`. The white space that ends it is left in the stream.
// Returns false, with `*answer` untouched, for anything else.
bool read_answer(std::FILE* in, std::uint32_t max, std::uint32_t* answer);

// Reads the rest of the line after an answer, up to its newline or the end
// of input. Returns true when it holds only white space, so that a unit or a
// third word after the last answer ("10 s", "180 10000 x") is not passed
// over; false for anything else or a read error.
bool rest_of_line_is_blank(std::FILE* in);

#endif
