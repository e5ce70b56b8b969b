// Runs the tool on a pseudo-terminal, as a person at the keyboard meets it.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "terminal.h"
#include "tool_run.h"

namespace {

using std::chrono::milliseconds;

// The tool on a terminal of its own, started on a fresh SPC image.
class Console : public Terminal {
protected:
    // The skip comes before the terminal is set up, so no process is started for it. Otherwise the
    // file is written before start, because the tool opens it as soon as it runs.
    void SetUp() override
    {
        if (ruvel_is_windows())
            GTEST_SKIP() << "wine's console redraws the terminal with cursor codes, so the exact screen is "
                            "checked for other builds; Window.* covers ruvel.exe on a terminal";
        Terminal::SetUp();
        spc_path_ = path("song.spc");
        write_file(spc_path_, before_);
        start(ruvel_command({spc_path_}));
    }

    const Bytes before_ = spc_image();
    std::string spc_path_;
};

// The terminal shows each newline as CR LF.
std::string on_terminal(const std::string& text)
{
    // Text is converted one character at a time, so "a\n" becomes "a\r\n" and all else passes
    // unchanged.
    std::string shown;
    for (char c : text)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

const std::string banner_shown = on_terminal(banner);
const std::string song_prompt_shown = on_terminal(song_prompt);
const std::string fade_prompt_shown = on_terminal(fade_prompt);

// At the console, the file's line, as --show prints it, comes on standard
// error before the first question.
std::string held_shown(const std::string& spc_path)
{
    return on_terminal(spc_path + ": no tag\n");
}

TEST_F(Console, AsksEachQuestionAndWaitsForItsAnswer)
{
    ASSERT_TRUE(wait_for(banner_shown + held_shown(spc_path_) + song_prompt_shown)) << "shown: " << screen_;
    EXPECT_TRUE(stays_quiet(milliseconds(300))) << "shown: " << screen_;
    EXPECT_TRUE(still_running());
    EXPECT_EQ(read_file(spc_path_), before_);

    type("180\n");
    ASSERT_TRUE(wait_for("180\r\n" + fade_prompt_shown)) << "shown: " << screen_;
    EXPECT_TRUE(stays_quiet(milliseconds(300))) << "shown: " << screen_;
    EXPECT_TRUE(still_running());

    type("10000\n");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(screen_, banner_shown + held_shown(spc_path_) + song_prompt_shown + "180\r\n" + fade_prompt_shown +
                           "10000\r\n");
    EXPECT_EQ(read_file(spc_path_), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000);
}

TEST_F(Console, EndOfInputAtTheFirstQuestionLeavesTheFileAlone)
{
    ASSERT_TRUE(wait_for(banner_shown + held_shown(spc_path_) + song_prompt_shown)) << "shown: " << screen_;
    type("\x04");  // Ctrl-D
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(screen_, banner_shown + held_shown(spc_path_) + song_prompt_shown + on_terminal(song_rejected) +
                           on_terminal(reason_line(spc_path_, "No answer before the end of input")));
    EXPECT_EQ(read_file(spc_path_), before_);
}

} // namespace
