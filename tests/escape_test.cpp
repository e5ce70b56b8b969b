// Names and quoted answers as the tool shows them, on every line that holds
// them: as UTF-8, whatever the locale, with each byte that is no part of a
// character, each control and each mark that turns the text's direction
// escaped, so that no name can drive a terminal.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

// A binary tag holding 60 s and 5000 ms.
Bytes binary_tag()
{
    return with_bytes(with_bytes(spc_image(), 35, "\x1A"), 169, Bytes("\x3C\x00\x00" "\x88\x13\x00\x00", 7));
}

class Names : public Scratch {};

TEST_F(Names, AreEscapedWhereverTheToolPrintsThem)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "Windows takes no control characters in a file name";
    // An ESC sequence that would clear the screen, a newline that would
    // forge a line of its own, a tab, a DEL; UTF-8 stays as it is.
    const std::string name = path("\x1B[2J\nevil.spc: binary tag, song 999 s\t\x7F\xC3\xA9.spc");
    const std::string escaped = path("\\x1B[2J\\nevil.spc: binary tag, song 999 s\\t\\x7F\xC3\xA9.spc");
    write_file(name, binary_tag());
    expect_output(run_ruvel({"--show", name}, {}), 0, escaped + ": binary tag, song 60 s, fade 5000 ms\n");
    write_file(name, "notes");
    expect_output(run_ruvel({name}, {"180 10000\n"}), 1, banner + not_spc_file,
                  reason_line(escaped, "Shorter than an SPC file's header"));
    // A quoted answer is escaped too, and cut at 20 bytes.
    write_file(name, binary_tag());
    expect_output(run_ruvel({name}, {"\x1B]0;title\x07xxxxxxxxxxxxxxxxxxxxxxxx\n"}), 1,
                  banner + song_prompt + rejected_line(text::song_rejected, 16777215),
                  reason_line(escaped, "Not a whole number: \"\\x1B]0;title\\x07xxxxxxxxxx\""));
}

TEST_F(Names, AreShownAsPeopleReadThemAndNoTerminalActsOn)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "Windows takes neither control characters nor bytes outside UTF-8 in a file name";
    const std::pair<std::string, std::string> cases[] = {
        {"next line \xC2\x85", "next line \\xC2\\x85"},
        {"CSI in UTF-8 \xC2\x9B" "31m", "CSI in UTF-8 \\xC2\\x9B" "31m"},
        {"raw CSI \x9B" "31m", "raw CSI \\x9B" "31m"},
        {"right-to-left \xE2\x80\xAE" "cps.exe", "right-to-left \\xE2\\x80\\xAE" "cps.exe"},
        {"isolate \xE2\x81\xA6x", "isolate \\xE2\\x81\\xA6x"},
        {"line separator \xE2\x80\xA8", "line separator \\xE2\\x80\\xA8"},
        {"paragraph separator \xE2\x80\xA9", "paragraph separator \\xE2\\x80\\xA9"},
        {"hyphenation point \xE2\x80\xA7", "hyphenation point \xE2\x80\xA7"},
        {"Arabic letter mark \xD8\x9C", "Arabic letter mark \\xD8\\x9C"},
        {"a backslash e\\x1B[31m", "a backslash e\\\\x1B[31m"},
        {"a lone \xC3", "a lone \\xC3"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"a surrogate \xED\xA0\x80", "a surrogate \\xED\\xA0\\x80"},
        {"\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xB4\xE3\x83\xB3 Japanese", "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xB4\xE3\x83\xB3 Japanese"},
        {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
        {"accents \xC3\xA9\xC3\xBC", "accents \xC3\xA9\xC3\xBC"},
        {"carriage\rreturn", "carriage\\rreturn"},
    };
    const std::string shown = ": binary tag, song 180 s, fade 10000 ms, extended intro 180 s, extended fade 10000 ms\n";
    RunOptions options;
    options.working_dir = dir_;
    for (const auto& [name, escaped] : cases) {
        SCOPED_TRACE(escaped);
        write_file(path(name + ".spc"), binary_tag());
        write_file(path("tracks.txt"), "180 10000 " + name + ".spc\n");
        expect_output(run_ruvel({"--list", "tracks.txt"}, options), 0, escaped + ".spc" + shown);
        expect_output(run_ruvel({"--show", name + ".spc"}, options), 0, escaped + ".spc" + shown);
        write_file(path(name + ".spc"), "notes");
        expect_output(run_ruvel({name + ".spc"}, options), 1, banner + not_spc_file,
                      reason_line(escaped + ".spc", "Shorter than an SPC file's header"));
    }
}

TEST_F(Names, AReasonLineEndsWholeWhateverTheNamesLength)
{
    if (ruvel_is_windows())
        GTEST_SKIP() << "Windows takes no control characters in a file name";
    // Each byte takes four when shown.
    const std::string name(9000, '\x01');
    std::string escaped;
    for (int i = 0; i < 9000; ++i)
        escaped += "\\x01";
    expect_output(run_ruvel({name}, {}), 1, banner + open_failed, reason_line(escaped, "File name too long"));
    // In a list, within its line's 8192 bytes.
    const std::string list_name(8000, '\x01');
    write_file(path("tracks.txt"), "180 10000 " + list_name + "\n180 x a\n");
    expect_output(run_ruvel({"--list", path("tracks.txt")}, {}), 1, "",
                  "ruvel: " + path("tracks.txt") + ":1: " + path(escaped.substr(0, 4 * 8000)) +
                      ": File name too long\n"
                      "ruvel: " + path("tracks.txt") + ":2: " + path("a") + ": Not a whole number: \"x\"\n");
}

} // namespace
