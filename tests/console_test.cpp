// Runs the tool on a pseudo-terminal, as a person at the keyboard meets it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch.h"
#include "tool_run.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The tool running on the slave side of a terminal; the test holds the master.
class Console : public Scratch {
protected:
    // Starts the tool on a fresh SPC image.
    void SetUp() override
    {
        if (!ruvel_launcher().empty())
            GTEST_SKIP() << "the terminal test runs the native build only";
        Scratch::SetUp();
        spc_path_ = path("song.spc");
        write_file(spc_path_, before_);
        start(spc_path_);
    }

    void TearDown() override
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
        Scratch::TearDown();
    }

    void start(const std::string& spc_path)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        const char* slave_name = ptsname(master_);
        ASSERT_NE(slave_name, nullptr);
        const std::string slave_path = slave_name;
        const std::string binary = ruvel_binary();
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            setsid();
            int slave = open(slave_path.c_str(), O_RDWR);
            if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0)
                _exit(126);
            execl(binary.c_str(), binary.c_str(), spc_path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Reads what the terminal shows until `screen_` ends with `text`, or the
    // time runs out. Returns whether it does.
    bool wait_for(const std::string& text, milliseconds limit = milliseconds(10000))
    {
        const auto deadline = steady_clock::now() + limit;
        while (!ends_with(text)) {
            auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
            if (left.count() <= 0 || !read_some(left))
                return ends_with(text);
        }
        return true;
    }

    // Reads for `quiet` and returns whether the terminal stayed silent.
    bool stays_quiet(milliseconds quiet)
    {
        const std::size_t shown = screen_.size();
        const auto deadline = steady_clock::now() + quiet;
        for (auto left = quiet; left.count() > 0;
             left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()))
            if (!read_some(left))
                break;
        return screen_.size() == shown;
    }

    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the tool to end and returns its exit status, or -1.
    int exit_status(milliseconds limit = milliseconds(10000))
    {
        const auto deadline = steady_clock::now() + limit;
        int status = 0;
        while (steady_clock::now() < deadline) {
            read_some(milliseconds(20));
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

    bool still_running() { return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0; }

    std::string screen_;
    const Bytes before_ = spc_image();
    std::string spc_path_;

private:
    bool ends_with(const std::string& text) const
    {
        return screen_.size() >= text.size() && screen_.compare(screen_.size() - text.size(), text.size(), text) == 0;
    }

    bool read_some(milliseconds limit)
    {
        struct pollfd fd = {master_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(limit.count())) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;  // the tool has closed the terminal
        screen_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t child_ = -1;
};

const std::string banner = "Ruvel v0.001\r\n";
const std::string song_prompt = "Song time in seconds (0=no end):\r\n";
const std::string fade_prompt = "Song fade out time in ms (0=no fade):\r\n";

TEST_F(Console, AsksEachQuestionAndWaitsForItsAnswer)
{
    ASSERT_TRUE(wait_for(banner + song_prompt)) << "shown: " << screen_;
    EXPECT_TRUE(stays_quiet(milliseconds(300))) << "shown: " << screen_;
    EXPECT_TRUE(still_running());
    EXPECT_EQ(read_file(spc_path_), before_);

    type("180\n");
    ASSERT_TRUE(wait_for("180\r\n" + fade_prompt)) << "shown: " << screen_;
    EXPECT_TRUE(stays_quiet(milliseconds(300))) << "shown: " << screen_;
    EXPECT_TRUE(still_running());

    type("10000\n");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(screen_, banner + song_prompt + "180\r\n" + fade_prompt + "10000\r\n");
    EXPECT_EQ(read_file(spc_path_), with_bytes(before_, 169, fields_180_10000));
}

TEST_F(Console, EndOfInputAtTheFirstQuestionLeavesTheFileAlone)
{
    ASSERT_TRUE(wait_for(banner + song_prompt)) << "shown: " << screen_;
    type("\x04");  // Ctrl-D
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(screen_, banner + song_prompt + "song time must be a whole number from 0 to 16777215\r\n");
    EXPECT_EQ(read_file(spc_path_), before_);
}

} // namespace
