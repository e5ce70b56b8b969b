/*
 * Runs a program on a pseudo-terminal and lets a test type at it and watch what it prints. start()
 * opens the master side and forks a child that takes the slave as its three standard streams. From
 * then on read_some() is the one place that reads the master, appending raw bytes to screen_; the
 * waiting methods loop over it and test screen_, or shown(), which strips control sequences from
 * it. A child_ or master_ of -1 means there is nothing to kill or close.
 */
#include "terminal.h"

#include <cctype>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tool_run.h"

using std::chrono::steady_clock;

void Terminal::TearDown()
{
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
    Scratch::TearDown();
}

void Terminal::start(const std::vector<std::string>& argv, bool raw)
{
    // A test may start one program after another.
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }
    if (master_ >= 0)
        close(master_);
    screen_.clear();
    // O_NOCTTY keeps this from becoming the test's own controlling terminal. O_CLOEXEC keeps the
    // master out of the started program.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* slave_name = ptsname(master_);
    ASSERT_NE(slave_name, nullptr);
    // ptsname() returns static storage that a later call may overwrite, hence the copy.
    const std::string slave_path = slave_name;
    std::vector<char*> args = exec_arguments(argv);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
        // The order matters: a new session has no controlling terminal, so on Linux the open()
        // that follows makes the slave its controlling terminal.
        setsid();
        int slave = open(slave_path.c_str(), O_RDWR);
        if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0)
            _exit(126);
        struct termios mode {};
        // cfmakeraw() returns nothing, so the comma runs it first and only the result of
        // tcsetattr() is compared.
        if (raw && (tcgetattr(slave, &mode) != 0 || (cfmakeraw(&mode), tcsetattr(slave, TCSANOW, &mode)) != 0))
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
}

bool Terminal::wait_for(const std::string& text, milliseconds limit)
{
    // Only the very end of screen_ counts: output that follows `text` in the same read makes this
    // miss it, where wait_to_show() would still find it. The size check keeps the subtraction from
    // wrapping.
    return wait_until(limit, [&] {
        return screen_.size() >= text.size() && screen_.compare(screen_.size() - text.size(), text.size(), text) == 0;
    });
}

bool Terminal::wait_to_show(const std::string& text, milliseconds limit)
{
    return wait_until(limit, [&] { return shown().find(text) != std::string::npos; });
}

bool Terminal::wait_until(milliseconds limit, const std::function<bool()>& done)
{
    // One deadline covers all the reads, so steady output cannot stretch the limit. `done` is
    // tested before the first read, so text already in screen_ succeeds at once.
    const auto deadline = steady_clock::now() + limit;
    while (!done()) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0 || !read_some(left))
            return done();
    }
    return true;
}

bool Terminal::stays_quiet(milliseconds quiet)
{
    // Output that was waiting unread before the call counts as noise too.
    const std::size_t before = screen_.size();
    const auto deadline = steady_clock::now() + quiet;
    for (auto left = quiet; left.count() > 0;
         left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()))
        if (!read_some(left))
            break;
    return screen_.size() == before;
}

void Terminal::type(const std::string& keys)
{
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int Terminal::exit_status(milliseconds limit)
{
    const auto deadline = steady_clock::now() + limit;
    int status = 0;
    while (steady_clock::now() < deadline) {
        // Reading goes on while waiting, so that a program with much to print does not block on a
        // full terminal.
        read_some(milliseconds(20));
        if (waitpid(child_, &status, WNOHANG) == child_) {
            child_ = -1;
            // Death by a signal gives -1, the same as running out of time.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    return -1;
}

bool Terminal::still_running()
{
    return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0;
}

std::string Terminal::shown() const
{
    std::string text;
    for (std::size_t i = 0; i < screen_.size(); ++i) {
        if (screen_[i] == '\r')
            continue;
        if (screen_[i] != '\x1b' || i + 1 >= screen_.size() || screen_[i + 1] != '[') {
            text += screen_[i];
            continue;
        }
        // A control sequence: ESC [, parameters, one final letter.
        std::size_t end = i + 2;
        while (end < screen_.size() && !std::isalpha(static_cast<unsigned char>(screen_[end])))
            ++end;
        // Cursor-right becomes spaces: "a", ESC, "[2Cb" gives "a  b", and without a number it is
        // one space. A sequence cut off at the end of screen_ is dropped here, but the next call
        // sees it whole once the rest has been read.
        if (end < screen_.size() && screen_[end] == 'C') {
            const std::string count = screen_.substr(i + 2, end - i - 2);
            text.append(count.empty() ? 1 : static_cast<std::size_t>(std::atoi(count.c_str())), ' ');
        }
        i = end;
    }
    return text;
}

bool Terminal::read_some(milliseconds limit)
{
    struct pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0)
        return false;  // the program has closed the terminal
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

int Terminal::exit_status_past_its_window(bool windows, const std::string& last_line)
{
    if (!windows || !wait_to_show(last_line))
        return exit_status();
    int status = -1;
    // Twenty tries of 500 ms each allow about ten seconds in all.
    for (int i = 0; i < 20 && status == -1; ++i) {
        type("\r");
        status = exit_status(milliseconds(500));
    }
    return status;
}

bool Terminal::shows_unwrapped(const std::string& text) const
{
    std::string screen;
    for (const char c : shown())
        if (c != '\n')
            screen += c;
    std::string wanted;
    for (const char c : text)
        if (c != '\n')
            wanted += c;
    return screen.find(wanted) != std::string::npos;
}
