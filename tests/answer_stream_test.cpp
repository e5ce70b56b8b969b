// Random answer streams against the rules for answers, restated plainly:
// an answer is the first run of non-white-space bytes; it is good when it is
// an optional sign and digits whose value is within the field's range, and a
// minus sign is good only in front of zero. After the fade length, the rest
// of its line may hold only white space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

const std::string white_space = " \t\n\v\f\r";

bool is_white(char c)
{
    return white_space.find(c) != std::string::npos;
}

// The next answer in `stream` from `at`, which is moved past it; "" when
// only white space is left.
std::string next_answer(const std::string& stream, std::size_t& at)
{
    while (at < stream.size() && is_white(stream[at]))
        ++at;
    std::size_t start = at;
    while (at < stream.size() && !is_white(stream[at]))
        ++at;
    return stream.substr(start, at - start);
}

// Whether the line in `stream` from `at` holds only white space up to its
// newline or the end.
bool rest_of_line_is_blank(const std::string& stream, std::size_t at)
{
    const std::size_t end = std::min(stream.find('\n', at), stream.size());
    return std::all_of(stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(end), is_white);
}

// Whether `answer` is good for a field holding 0 to `max`, and its value.
bool judge(const std::string& answer, std::uint32_t max, std::uint32_t* value)
{
    std::size_t first = answer.find_first_not_of("+-");
    if (first > 1 || first == std::string::npos || answer.find_first_not_of("0123456789", first) != std::string::npos)
        return false;
    std::string digits = answer.substr(first);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (answer[0] == '-')
        return digits == "0" ? (*value = 0, true) : false;
    const std::string limit = std::to_string(max);
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return false;
    *value = static_cast<std::uint32_t>(std::stoul(digits));
    return true;
}

// An answer as the reason quotes it: its first 20 bytes, read as UTF-8,
// each byte of a control character or of no valid sequence as \xHH, a
// backslash doubled.
std::string quoted(const std::string& answer)
{
    const std::string bytes = answer.substr(0, 20);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        // The streams hold no sequence longer than two bytes.
        const bool pair = c >= 0xC2 && c <= 0xDF && at + 1 < bytes.size() &&
                          (static_cast<unsigned char>(bytes[at + 1]) & 0xC0U) == 0x80U;
        const unsigned point = pair ? (c & 0x1FU) << 6U | (static_cast<unsigned char>(bytes[at + 1]) & 0x3FU) : c;
        const std::size_t size = pair ? 2 : 1;
        if ((c >= 0x80 && !pair) || point < 0x20 || (point >= 0x7F && point <= 0x9F) || c == '\\') {
            for (std::size_t i = 0; i < size; ++i) {
                const auto byte = static_cast<unsigned char>(bytes[at + i]);
                text += byte == '\\' ? std::string("\\\\") : std::string("\\x") + hex[byte >> 4U] + hex[byte & 15U];
            }
        } else {
            text += bytes.substr(at, size);
        }
        at += size;
    }
    return text;
}

// Why the tool rejects `answer`, judged not good for a field of 0 to `max`.
// It reads a number no further than its range: digits past it make it too
// large, whatever follows them; a minus sign takes only zeros after it.
std::string reason_for(const std::string& answer, std::uint32_t max)
{
    if (answer.empty())
        return "No answer before the end of input";
    const std::string not_a_number = "Not a whole number: \"" + quoted(answer) + "\"";
    std::size_t at = answer[0] == '+' || answer[0] == '-' ? 1 : 0;
    const bool negative = answer[0] == '-';
    if (at == answer.size() || answer[at] < '0' || answer[at] > '9')
        return not_a_number;
    std::uint64_t value = 0;
    for (; at < answer.size() && answer[at] >= '0' && answer[at] <= '9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(answer[at] - '0');
        if (negative && value > 0)
            return not_a_number;
        if (value > max)
            return "Larger than the binary tag holds, at most " + std::to_string(max);
    }
    return not_a_number;
}

class StreamMaker {
public:
    explicit StreamMaker(std::uint32_t seed) : random_(seed) {}

    std::string stream()
    {
        std::string text;
        int parts = pick(1, 4);
        for (int i = 0; i < parts; ++i) {
            // Words after the second answer, on its line or on lines of their own.
            if (i >= 2 && pick(0, 1) == 0)
                text += "\n";
            text += white() + token();
        }
        if (pick(0, 1) == 1)
            text += white();
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string white()
    {
        std::string run;
        for (int n = pick(0, 4); n > 0; --n)
            run += white_space[static_cast<std::size_t>(pick(0, 5))];
        return run.empty() && pick(0, 2) > 0 ? "\n" : run;
    }

    std::string digits(int count)
    {
        std::string run;
        for (int i = 0; i < count; ++i)
            run += static_cast<char>('0' + pick(0, 9));
        return run;
    }

    std::string number()
    {
        static const char* const edges[] = {"0", "1", "180", "10000", "65535", "65536", "16777215", "16777216",
                                            "2147483647", "2147483648", "4294967295", "4294967296", "4294967297",
                                            "18446744073709551616", "99999999999999999999999"};
        std::string value = pick(0, 1) == 0 ? edges[pick(0, 14)] : digits(pick(0, 4) == 0 ? pick(10, 40) : pick(1, 8));
        value.insert(0, static_cast<std::size_t>(pick(0, 3) == 0 ? pick(1, 30) : 0), '0');
        switch (pick(0, 9)) {
        case 0: return "+" + value;
        case 1: return "-" + value;
        default: return value;
        }
    }

    // Bytes that are neither digits nor white space. The byte 0x1A is left
    // out: Windows reads it as the end of a console stream.
    std::string junk()
    {
        static const std::string bytes = std::string("abcxyzXms.,:;_/\\'\"!?#%&*()[]=+-\x01\x7F\x80\xA0\xC2\xFF") +
                                         std::string(1, '\0');
        std::string run;
        for (int n = pick(1, 3); n > 0; --n)
            run += bytes[static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size()) - 1))];
        return run;
    }

    std::string token()
    {
        switch (pick(0, 13)) {
        case 0: return junk();
        case 1: return junk() + number();
        case 2: return number() + junk();
        case 3: return pick(0, 1) == 0 ? "+" : "-";
        default: return number();
        }
    }

    std::mt19937 random_;
};

std::string shown(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text += hex[c >> 4U];
            text += hex[c & 15U];
        }
    }
    return text;
}

class AnswerStreams : public Scratch {};

TEST_F(AnswerStreams, ToolAgreesWithTheRulesOnRandomInput)
{
    const Bytes before = spc_image();
    const std::string spc_path = path("song.spc");
    StreamMaker maker(20261221);
    int written = 0;

    for (int run = 0; run < 300; ++run) {
        const std::string input = maker.stream();
        SCOPED_TRACE("answers \"" + shown(input) + "\"");
        write_file(spc_path, before);

        std::size_t at = 0;
        std::uint32_t song_length = 0;
        std::uint32_t fade_length = 0;
        bool song_good = judge(next_answer(input, at), 16777215, &song_length);
        bool fade_good = song_good && judge(next_answer(input, at), 2147483647, &fade_length) &&
                         rest_of_line_is_blank(input, at);

        std::string out = banner + song_prompt;
        Bytes after = before;
        if (!song_good) {
            out += song_rejected;
        } else if (!fade_good) {
            out += fade_prompt + fade_rejected;
        } else {
            out += fade_prompt;
            Bytes fields(7, '\0');
            for (unsigned i = 0; i < 3; ++i)
                fields[i] = static_cast<char>((song_length >> (8 * i)) & 0xFFU);
            for (unsigned i = 0; i < 4; ++i)
                fields[3 + i] = static_cast<char>((fade_length >> (8 * i)) & 0xFFU);
            after = with_bytes(before, 169, fields) + added_chunk(song_length, fade_length);
            ++written;
        }

        RunOptions options{input};
        options.timeout_seconds = 10;
        RunResult result = run_ruvel({spc_path}, options);
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.signal, 0);
        ASSERT_EQ(result.exit_status, fade_good ? 0 : 1);
        ASSERT_EQ(result.out, console_text(out));
        // A rejected answer gets its reason line.
        std::size_t again = 0;
        const std::string song_answer = next_answer(input, again);
        const std::string fade_answer = song_good ? next_answer(input, again) : "";
        const std::string reason = fade_good       ? ""
                                   : !song_good     ? reason_for(song_answer, 16777215)
                                   : judge(fade_answer, 2147483647, &fade_length) ? "Words after the fade length"
                                                                                  : reason_for(fade_answer, 2147483647);
        ASSERT_EQ(result.err, reason.empty() ? "" : console_text(reason_line(spc_path, reason)));
        ASSERT_EQ(read_file(spc_path), after);
    }
    // The streams must reach both outcomes often enough to mean something.
    EXPECT_GT(written, 30) << written;
    EXPECT_LT(written, 270);
}

} // namespace
