#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "answer.h"
#include "time_fields.h"

namespace {

struct AnswerCase {
    std::string input;
    std::uint32_t max;
    bool accepted;
    std::uint32_t value;  // when accepted
    std::string rest;     // what the stream still holds after an accepted answer
};

// A value that no accepted case expects, so finding it again shows that a rejected answer wrote
// nothing.
constexpr std::uint32_t untouched = 4242;

// Reads one answer from a stream holding `input`; returns what stays unread.
std::string read_from(const std::string& input, std::uint32_t max, bool* accepted, std::uint32_t* value)
{
    std::FILE* in = std::tmpfile();
    EXPECT_NE(in, nullptr);
    if (in == nullptr)
        return {};
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    Answer answer {};
    answer.value = *value;
    *accepted = read_answer(in, {max, false}, false, &answer) == AnswerRead::taken;
    *value = answer.value;
    std::string rest;
    for (int c = std::getc(in); c != EOF; c = std::getc(in))
        rest += static_cast<char>(c);
    std::fclose(in);
    return rest;
}

TEST(Answer, TakesASignedRunOfDigitsWithinTheRange)
{
    const std::uint32_t song = song_length_binary_max;
    const std::uint32_t fade = fade_length_binary_max;
    // The largest values are tried on both sides: 16777215 passes and 16777216 fails. The row with
    // a NUL inside gives its length, 5, or the string would end at "12"; its literal is split so
    // that the 3 does not join the escape.
    const AnswerCase cases[] = {
        {"180\n", song, true, 180, "\n"},
        {"180", song, true, 180, ""},
        {"+180\n", song, true, 180, "\n"},
        {"000180\n", song, true, 180, "\n"},
        {"0\n", song, true, 0, "\n"},
        {"-0\n", song, true, 0, "\n"},
        {"180\r\n", song, true, 180, "\r\n"},
        {" \t\v\f\r\n\n\n180\n", song, true, 180, "\n"},
        {"120 5000\n", song, true, 120, " 5000\n"},
        {"16777215\n", song, true, 16777215, "\n"},
        {"2147483647\n", fade, true, 2147483647, "\n"},
        {"00000000000000000000000000000016777215\n", song, true, 16777215, "\n"},

        {"16777216\n", song, false, 0, ""},
        {"2147483648\n", fade, false, 0, ""},
        {"4294967296\n", fade, false, 0, ""},
        {"4294967297\n", fade, false, 0, ""},
        {"99999999999999999999999999999999\n", fade, false, 0, ""},
        {"-1\n", song, false, 0, ""},
        {"-5\n", fade, false, 0, ""},
        {"-2147483648\n", fade, false, 0, ""},
        {"", song, false, 0, ""},
        {" \n\r\n\t\n", song, false, 0, ""},
        {"abc\n", song, false, 0, ""},
        {"-\n", song, false, 0, ""},
        {"+\n", song, false, 0, ""},
        {"- 5\n", song, false, 0, ""},
        {"--5\n", song, false, 0, ""},
        {"+-5\n", song, false, 0, ""},
        {"12abc\n", song, false, 0, ""},
        {"10000ms\n", fade, false, 0, ""},
        {"1.5\n", song, false, 0, ""},
        {"1/\n", song, false, 0, ""},  // the characters on either side of the digits
        {"10:\n", fade, false, 0, ""},
        {"3:00\n", song, false, 0, ""},
        {"1,000\n", song, false, 0, ""},
        {"0x10\n", song, false, 0, ""},
        {std::string("12\0" "3\n", 5), song, false, 0, ""},
        {"\xC2\xA0" "5\n", song, false, 0, ""},
        {"5\xC2\xA0\n", song, false, 0, ""},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer \"" << c.input << "\", largest " << c.max);
        bool accepted = false;
        std::uint32_t value = untouched;
        std::string rest = read_from(c.input, c.max, &accepted, &value);
        EXPECT_EQ(accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(rest, c.rest);
        } else {
            EXPECT_EQ(value, untouched);
        }
    }
}

// A song length as collectors write it: m:ss or h:mm:ss, two digits after
// each colon and each below 60; the number of seconds it is.
TEST(Answer, TakesASongLengthAsMinutesAndSeconds)
{
    const std::uint32_t song = song_length_binary_max;
    const struct {
        const char* answer;
        std::uint32_t max;
        bool taken;
        std::uint32_t seconds;
    } cases[] = {
        {"3:05", song, true, 185}, {"0:00", song, true, 0}, {"0:59", song, true, 59}, {"75:00", song, true, 4500},
        {"1:02:03", song, true, 3723}, {"+3:05", song, true, 185}, {"-0:00", song, true, 0}, {"003:05", song, true, 185},
        {"16:39", 999, true, 999}, {"180", song, true, 180},
        {"16:40", 999, false, 0},  // past the text tag's 999 s
        {"3:60", song, false, 0}, {"1:60:00", song, false, 0}, {"3:5", song, false, 0}, {"3:005", song, false, 0},
        {"3:", song, false, 0}, {":05", song, false, 0}, {"3::05", song, false, 0}, {"1:02:03:04", song, false, 0},
        {"-0:01", song, false, 0}, {"3:05s", song, false, 0}, {"3.05", song, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fputs(c.answer, in);
        std::rewind(in);
        Answer answer {};
        EXPECT_EQ(read_answer(in, {c.max, true}, false, &answer) == AnswerRead::taken, c.taken);
        if (c.taken) {
            EXPECT_EQ(answer.value, c.seconds);
        }
        std::fclose(in);
        // A list's word reads the same.
        std::uint32_t value = 0;
        const Word word{reinterpret_cast<const unsigned char*>(c.answer), std::strlen(c.answer)};
        EXPECT_EQ(whole_number(word, {c.max, true}, &value) == AnswerRead::taken, c.taken);
        if (c.taken) {
            EXPECT_EQ(value, c.seconds);
        }
        // A fade takes no colon.
        if (std::strchr(c.answer, ':') != nullptr) {
            EXPECT_NE(whole_number(word, {0xFFFFFFFFU, false}, &value), AnswerRead::taken);
        }
    }
}

TEST(Answer, StopsReadingALongAnswerOnceItIsTooLarge)
{
    bool accepted = true;
    std::uint32_t value = untouched;
    // Of these 1002 bytes, the ninth makes the number 100000000, past 16777215. Leaving more than
    // 980 unread allows at most 21 bytes to be consumed.
    const std::string rest = read_from("1" + std::string(1000, '0') + "\n", song_length_binary_max, &accepted, &value);
    EXPECT_FALSE(accepted);
    EXPECT_GT(rest.size(), 980U);
}

// A stream that yields "180" and then fails, as a broken device would.
ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size)
{
    // The cookie is the text still to be delivered. Once it is empty, -1 reports an error, where 0
    // would mean an ordinary end of input.
    auto* left = static_cast<std::string*>(cookie);
    if (left->empty()) {
        errno = EIO;
        return -1;
    }
    std::size_t n = std::min(size, left->size());
    left->copy(buffer, n);
    left->erase(0, n);
    return static_cast<ssize_t>(n);
}

TEST(Answer, RejectsANumberCutShortByAReadError)
{
    std::string left = "180";
    cookie_io_functions_t functions{read_then_fail, nullptr, nullptr, nullptr};
    std::FILE* in = fopencookie(&left, "r", functions);
    ASSERT_NE(in, nullptr);
    Answer answer {};
    EXPECT_EQ(read_answer(in, {song_length_binary_max, false}, false, &answer), AnswerRead::failed);
    std::fclose(in);
}

} // namespace
