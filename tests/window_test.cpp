// ruvel.exe under wine on a console of its own, as Explorer starts it when a
// file is dropped on it, and on a console it shares with cmd, as from a
// script. Only the first keeps its window open until Enter is pressed.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "terminal.h"
#include "tool_run.h"

namespace {

using std::chrono::milliseconds;


class Window : public Terminal {
protected:
    void SetUp() override
    {
        if (!ruvel_is_windows() || ruvel_launcher().empty())
            GTEST_SKIP() << "the console window is a Windows matter: these run ruvel.exe under wine";
        Terminal::SetUp();
        spc_path_ = path("song.spc");
        write_file(spc_path_, before_);
    }

    // What wine's console showed, up to and including `last`.
    std::string shown_up_to(const std::string& last) const
    {
        const std::string text = shown();
        const std::size_t at = text.find(last);
        return at == std::string::npos ? text : text.substr(0, at + last.size());
    }

    // wine's console takes Ctrl-C only while a read waits for keys, and a
    // key typed before that stays in its queue: pressed again until the run
    // ends, as a person would. Returns its exit status, or -1.
    int stop_with_ctrl_c()
    {
        int status = -1;
        for (int press = 0; press < 50 && status == -1; ++press) {
            type("\x03");
            status = exit_status(milliseconds(200));
        }
        return status;
    }

    // The file's line that the console shows before the first question.
    std::string held() const { return spc_path_ + ": no tag\n"; }

    const Bytes before_ = spc_image();
    // The file after 180 and 10000 were answered.
    const Bytes written_ = with_bytes(before_, 169, fields_180_10000) + chunk_180_10000;
    std::string spc_path_;
};

TEST_F(Window, UsageStaysOnTheScreenUntilEnter)
{
    start(ruvel_command({}), true);
    ASSERT_TRUE(wait_to_show(press_enter)) << "shown: " << shown();
    EXPECT_EQ(shown_up_to(press_enter), banner + usage + press_enter);
    EXPECT_TRUE(stays_quiet(milliseconds(1000))) << "shown: " << shown();
    EXPECT_TRUE(still_running()) << "the window would have closed";
    type("\r");
    EXPECT_EQ(exit_status(), 1);
}

TEST_F(Window, TypedAnswersAreWrittenAndTheWindowWaits)
{
    start(ruvel_command({spc_path_}), true);
    ASSERT_TRUE(wait_to_show(banner + held() + song_prompt)) << "shown: " << shown();
    type("180\r");
    ASSERT_TRUE(wait_to_show(fade_prompt)) << "shown: " << shown();
    // The second Enter is typed ahead, before the tool asks for one.
    type("10000\r\r");
    ASSERT_TRUE(wait_to_show(press_enter)) << "shown: " << shown();
    EXPECT_EQ(shown_up_to(press_enter), banner + held() + song_prompt + "180\n" + fade_prompt + "10000\n" + press_enter);
    EXPECT_EQ(difference(read_file(spc_path_), written_), "");
    EXPECT_TRUE(stays_quiet(milliseconds(1000))) << "shown: " << shown();
    EXPECT_TRUE(still_running()) << "an Enter typed ahead closed the window";
    // A key other than Enter is no Enter; the Enter after it is.
    type("x");
    ASSERT_TRUE(wait_to_show(press_enter + "x")) << "the console echoes the key; shown: " << shown();
    EXPECT_TRUE(stays_quiet(milliseconds(500))) << "shown: " << shown();
    EXPECT_TRUE(still_running()) << "a key other than Enter closed the window";
    type("\r");
    EXPECT_EQ(exit_status(), 0);
}

// Ctrl-C at each point of the run: nothing is written, not even the part of
// an answer typed before it, and the status says the run failed.
struct Stop {
    std::string what;
    std::string typed;    // before Ctrl-C
    std::string awaited;  // shown before Ctrl-C is pressed
};

TEST_F(Window, CtrlCEndsTheRunAndWritesNothing)
{
    const Stop stops[] = {
        {"at the first question", "", song_prompt},
        {"in the middle of the fade length", "180\r100", fade_prompt},
        {"after a whole song length", "180\r", fade_prompt},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.what);
        start(ruvel_command({spc_path_}), true);
        ASSERT_TRUE(wait_to_show(song_prompt)) << "shown: " << shown();
        type(stop.typed);
        ASSERT_TRUE(wait_to_show(stop.awaited)) << "shown: " << shown();
        EXPECT_EQ(stop_with_ctrl_c(), 1) << "shown: " << shown();
        EXPECT_EQ(shown().find("must be a whole number"), std::string::npos) << "shown: " << shown();
        EXPECT_EQ(difference(read_file(spc_path_), before_), "");
        screen_.clear();
    }
}

// After the writes, at the window's last line, Ctrl-C closes the window as
// Enter does: the file holds the answers, and the status says so.
TEST_F(Window, CtrlCAfterTheWritesOnlyClosesTheWindow)
{
    start(ruvel_command({spc_path_}), true);
    ASSERT_TRUE(wait_to_show(banner + held() + song_prompt)) << "shown: " << shown();
    type("180 10000\r");
    ASSERT_TRUE(wait_to_show(press_enter)) << "shown: " << shown();
    EXPECT_EQ(stop_with_ctrl_c(), 0) << "shown: " << shown();
    EXPECT_EQ(difference(read_file(spc_path_), written_), "");
    // Without a window of its own, the run's failure stays one.
    screen_.clear();
    start(ruvel_command({}), true);
    ASSERT_TRUE(wait_to_show(press_enter)) << "shown: " << shown();
    EXPECT_EQ(stop_with_ctrl_c(), 1) << "shown: " << shown();
}

// Ctrl-C while the file is being written, its first write held back: the
// change is made whole. wine's console takes the key only at the window's
// last line, where it closes the window as Enter does; Windows takes it at
// once, and the run ends with 1 once the change is made.
TEST_F(Window, CtrlCDuringTheWritesLeavesTheWholeChange)
{
    if (!calls_can_fail())
        GTEST_SKIP() << "strace is not installed";
    std::vector<std::string> argv = with_delayed_call(spc_path_, "pwrite64", 2000000, 1);
    const std::vector<std::string> command = ruvel_command({spc_path_});
    argv.insert(argv.end(), command.begin(), command.end());
    start(argv, true);
    ASSERT_TRUE(wait_to_show(banner + held() + song_prompt)) << "shown: " << shown();
    type("180 10000\r");
    ASSERT_TRUE(wait_to_show(fade_prompt)) << "shown: " << shown();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(difference(read_file(spc_path_), before_), "") << "the first write was not held back";
    EXPECT_EQ(stop_with_ctrl_c(), 0) << "shown: " << shown();
    EXPECT_EQ(difference(read_file(spc_path_), written_), "");
}

// While the tool waits for its answers it holds the file open, and another
// program may read it meanwhile: here --show, as a second ruvel.exe.
TEST_F(Window, AnotherProgramReadsTheFileWhileTheToolWaits)
{
    const RunResult before = run_ruvel({"--show", spc_path_});
    ASSERT_EQ(before.exit_status, 0) << before.err;
    start(ruvel_command({spc_path_}), true);
    ASSERT_TRUE(wait_to_show(banner + held() + song_prompt)) << "shown: " << shown();
    const RunResult meanwhile = run_ruvel({"--show", spc_path_});
    EXPECT_EQ(meanwhile.exit_status, 0) << meanwhile.err;
    EXPECT_EQ(meanwhile.out, before.out);
    EXPECT_EQ(meanwhile.err, "");
    type("180 10000\r");
    EXPECT_EQ(exit_status_past_its_window(true, press_enter), 0) << "shown: " << shown();
    EXPECT_EQ(difference(read_file(spc_path_), written_), "");
}

TEST_F(Window, WithOutputRedirectedTheToolDoesNotWait)
{
    // The window is the tool's own, but its lines go to a file: nobody reads
    // them there, so it does not hold the window, and the file gets no
    // "Press Enter".
    const std::string out = path("out.txt");
    std::vector<std::string> argv = {"sh", "-c", "out=$1; shift; exec \"$@\" > \"$out\"", "sh", out};
    const std::vector<std::string> command = ruvel_command({spc_path_});
    argv.insert(argv.end(), command.begin(), command.end());
    start(argv, true);
    // Keys typed before the console is up are lost: first the question.
    const std::string asked = console_text(banner + song_prompt);
    for (int look = 0; look < 1000 && (!file_exists(out) || read_file(out) != asked); ++look)
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(read_file(out), asked);
    type("180 10000\r");  // Enter, on a terminal that passes keys through
    EXPECT_EQ(exit_status(), 0) << "shown: " << shown();
    EXPECT_EQ(read_file(out), console_text(banner + song_prompt + fade_prompt));
    EXPECT_EQ(difference(read_file(spc_path_), written_), "");
}

TEST_F(Window, WithInputRedirectedTheToolDoesNotWait)
{
    // The window is the tool's own, but its answers come from a file:
    // nobody is at the keys to press Enter, so it ends at once.
    const std::string answers = path("answers.txt");
    write_file(answers, "180 10000\r\n");
    std::vector<std::string> argv = {"sh", "-c", "answers=$1; shift; exec \"$@\" < \"$answers\"", "sh", answers};
    const std::vector<std::string> command = ruvel_command({spc_path_});
    argv.insert(argv.end(), command.begin(), command.end());
    start(argv, true);
    EXPECT_EQ(exit_status(), 0) << "shown: " << shown();
    EXPECT_EQ(shown().find(press_enter), std::string::npos) << "shown: " << shown();
    EXPECT_EQ(difference(read_file(spc_path_), written_), "");
}

TEST_F(Window, FromAScriptTheToolDoesNotWait)
{
    // A .cmd file: cmd shares the console, as it does for anyone typing at
    // its prompt.
    std::string exe = "Z:" + ruvel_binary();
    for (char& c : exe)
        if (c == '/')
            c = '\\';
    const std::string script = path("run.cmd");
    write_file(script, "@echo off\r\n\"" + exe + "\"\r\necho status %ERRORLEVEL%\r\n");
    std::vector<std::string> cmd = ruvel_launcher_command();
    cmd.insert(cmd.end(), {"cmd", "/c", script});
    start(cmd, true);
    ASSERT_TRUE(wait_to_show("status 1\n")) << "shown: " << shown();
    EXPECT_EQ(shown_up_to("status 1\n"), banner + usage + "status 1\n");
    EXPECT_NE(exit_status(), -1) << "cmd did not end";
}

} // namespace
