// The escaping of names, byte for byte: where each UTF-8 length begins and
// ends, the forms that are no UTF-8, the controls it takes and their
// neighbours that it keeps, names that end within a character, and names
// longer than the printer's own buffer.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "escape.h"

namespace {

// Each byte as \xHH.
std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        char piece[8];
        std::snprintf(piece, sizeof piece, "\\x%02X", c);
        out += piece;
    }
    return out;
}

// What print_escaped() writes of `bytes`.
std::string printed(const std::string& bytes)
{
    std::FILE* out = std::tmpfile();
    if (out == nullptr)
        return "(no temporary file)";
    print_escaped(out, bytes.data(), bytes.size());
    std::rewind(out);
    std::string text;
    for (int c = std::getc(out); c != EOF; c = std::getc(out))
        text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

struct Shown {
    const char* what;
    std::string bytes;
    std::string shown;
};

TEST(Escaping, ShowsEachCharacterAsUtf8ReadsIt)
{
    const auto kept = [](const char* what, const std::string& bytes) { return Shown{what, bytes, bytes}; };
    const auto taken = [](const char* what, const std::string& bytes) { return Shown{what, bytes, escaped(bytes)}; };
    const Shown cases[] = {
        // One byte: the C0 controls and DEL, and the printable ones beside them.
        taken("U+0000", std::string(1, '\0')), taken("U+001F", "\x1F"), kept("U+0020", " "), kept("U+007E", "~"),
        taken("DEL", "\x7F"), {"a backslash", "\\", "\\\\"}, {"CR LF tab", "\r\n\t", "\\r\\n\\t"},
        // Two bytes: C0 and C1 begin no character (overlong); C2 80 to C2 9F
        // are the C1 controls; the first kept, the bits a point takes, the last.
        taken("an overlong NUL", "\xC0\x80"), taken("an overlong 7F", "\xC1\xBF"), taken("U+0080", "\xC2\x80"),
        taken("U+009F", "\xC2\x9F"), kept("no-break space U+00A0", "\xC2\xA0"), kept("U+00A9", "\xC2\xA9"),
        kept("U+00B0", "\xC2\xB0"), kept("U+00C4", "\xC3\x84"), kept("U+00E9", "\xC3\xA9"), kept("U+07FF", "\xDF\xBF"),
        // Three bytes, and the controls among them.
        taken("an overlong U+07FF", "\xE0\x9F\xBF"), kept("U+0800", "\xE0\xA0\x80"), kept("U+061B", "\xD8\x9B"),
        taken("U+061C", "\xD8\x9C"), kept("U+061D", "\xD8\x9D"), kept("U+200D", "\xE2\x80\x8D"),
        taken("LRM U+200E", "\xE2\x80\x8E"), taken("RLM U+200F", "\xE2\x80\x8F"), kept("U+2010", "\xE2\x80\x90"),
        kept("U+2027", "\xE2\x80\xA7"), taken("U+2028", "\xE2\x80\xA8"), taken("U+2029", "\xE2\x80\xA9"),
        taken("U+202A", "\xE2\x80\xAA"), taken("U+202E", "\xE2\x80\xAE"), kept("U+202F", "\xE2\x80\xAF"),
        kept("U+2065", "\xE2\x81\xA5"), taken("U+2066", "\xE2\x81\xA6"), taken("U+2069", "\xE2\x81\xA9"),
        kept("U+206A", "\xE2\x81\xAA"), kept("U+D7FF", "\xED\x9F\xBF"), taken("U+D800, a surrogate", "\xED\xA0\x80"),
        taken("U+DFFF, a surrogate", "\xED\xBF\xBF"), kept("U+E000", "\xEE\x80\x80"), kept("U+FFFF", "\xEF\xBF\xBF"),
        // Four bytes, to the top of the range.
        taken("an overlong U+FFFF", "\xF0\x8F\xBF\xBF"), kept("U+10000", "\xF0\x90\x80\x80"),
        kept("U+10FFFF", "\xF4\x8F\xBF\xBF"), taken("U+110000", "\xF4\x90\x80\x80"), taken("F5 on", "\xF5\x80\x80\x80"),
        taken("FE and FF", "\xFE\xFF"), taken("a continuation alone", "\x80"),
        // Sequences cut short, at the end and before another character.
        {"a lead at the end", "xy\xC3", "xy\\xC3"}, {"three bytes cut at the end", "x\xE2\x80", "x\\xE2\\x80"},
        {"a lead before ASCII", "\xC3(", "\\xC3("}, {"a name that ends in U+00E9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"a name that ends in U+1F600", "x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printed(c.bytes), c.shown);
        std::vector<char> into(c.shown.size() + 1, '#');
        EXPECT_EQ(escape_into(into.data(), c.shown.size(), c.bytes.data(), c.bytes.size()), c.shown.size());
        EXPECT_EQ(std::string(into.data()), c.shown);
    }
}

TEST(Escaping, TellsUtf8FromWhatIsNot)
{
    for (const std::string& valid : {std::string(), std::string("a\x01\x7F", 3), std::string("\xC2\x80"),
                                    std::string("\xDF\xBF"), std::string("\xED\x9F\xBF"),
                                    std::string("\xEE\x80\x80"), std::string("\xF4\x8F\xBF\xBF")})
        EXPECT_TRUE(is_utf8(valid.data(), valid.size())) << escaped(valid);
    for (const std::string& invalid : {std::string("\xC1\xBF"), std::string("\xE0\x9F\xBF"), std::string("\xED\xA0\x80"),
                                      std::string("\xF4\x90\x80\x80"), std::string("x\xC3"), std::string("\x80"),
                                      std::string("\xC3(")})
        EXPECT_FALSE(is_utf8(invalid.data(), invalid.size())) << escaped(invalid);
}

TEST(Escaping, PrintsNamesLongerThanItsBufferWhole)
{
    for (const std::size_t size : {255, 256, 257, 1000}) {
        SCOPED_TRACE(size);
        const std::string plain(size, 'a');
        EXPECT_EQ(printed(plain), plain);
        const std::string controls(size, '\x01');
        EXPECT_EQ(printed(controls), escaped(controls));
        // A character across the buffer's edge stays whole.
        const std::string accented = std::string(size - 1, 'a') + "\xC3\xA9";
        EXPECT_EQ(printed(accented), accented);
    }
}

TEST(Escaping, EscapesIntoRoomNeverHalfAnEscape)
{
    char into[8];
    // Room for "ab" and 3 bytes more: not for the 4 of \x01.
    EXPECT_EQ(escape_into(into, 5, "ab\x01" "c", 4), 2U);
    EXPECT_EQ(std::string(into), "ab");
    EXPECT_EQ(escape_into(into, 6, "ab\x01" "c", 4), 6U);
    EXPECT_EQ(std::string(into), "ab\\x01");
}

} // namespace
