// The header's layout rule: decided from the bytes that no write of the
// times changes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "header.h"
#include "scratch.h"

namespace {

Header header_of(const Bytes& image)
{
    Header header {};
    std::memcpy(header.bytes, image.data(), sizeof header.bytes);
    return header;
}

struct LayoutCase {
    std::string what;
    Bytes image;
    Layout layout;
};

TEST(Header, TheLayoutRuleLooksOnlyAtTheBytesNoWriteChanges)
{
    const Bytes empty = tagged(Bytes(19, '\0'));
    const LayoutCase cases[] = {
        {"all empty", empty, Layout::text},
        {"a date", tagged("12/22/2026"), Layout::text},
        {"every allowed character", tagged(",-./0123456789:"), Layout::text},
        {"binary times, which decide nothing", with_bytes(empty, 169, Bytes("\xB4\0\0\x10\x27\0\0", 7)),
         Layout::text},
        {"'+' just below the set, in the date", with_bytes(empty, 158, "+"), Layout::binary},
        {"';' just above it, at 168", with_bytes(empty, 168, ";"), Layout::binary},
        {"';' at 176", with_bytes(empty, 176, ";"), Layout::binary},
        {"a digit at 176", with_bytes(empty, 176, "5"), Layout::text},
        {"'/' at 210", with_bytes(empty, 210, "/"), Layout::binary},
        {"'0' and '9' at 210", with_bytes(empty, 210, "9"), Layout::text},
        {"':' at 210", with_bytes(empty, 210, ":"), Layout::binary},
        {"no tag", with_bytes(empty, 35, "\x1B"), Layout::binary},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tag_layout(header_of(c.image)), c.layout);
    }
}

} // namespace
