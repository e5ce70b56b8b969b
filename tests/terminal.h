#ifndef RUVEL_TESTS_TERMINAL_H
#define RUVEL_TESTS_TERMINAL_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "scratch.h"

// A program running on the slave side of a pseudo-terminal, as a person at
// the keyboard meets it; the test holds the master side.
class Terminal : public Scratch {
protected:
    using milliseconds = std::chrono::milliseconds;

    void TearDown() override;

    // Starts `argv` as the terminal's only process, in a session of its own,
    // on a fresh terminal.
    // A raw terminal passes every key through as typed, with no echo and no
    // line editing, for a program that does its own, as wine's console does.
    void start(const std::vector<std::string>& argv, bool raw = false);

    // Reads what the terminal shows until `screen_` ends with `text`, or the
    // time runs out. Returns whether it does.
    bool wait_for(const std::string& text, milliseconds limit = milliseconds(10000));
    // The same for `text` anywhere in shown().
    bool wait_to_show(const std::string& text, milliseconds limit = milliseconds(20000));

    // True when shown() holds `text`, with the line breaks that a console
    // of 80 columns puts into a long line taken out.
    bool shows_unwrapped(const std::string& text) const;

    // Reads for `quiet` and returns whether the terminal stayed silent.
    bool stays_quiet(milliseconds quiet);

    void type(const std::string& keys);

    // Waits for the program to end and returns its exit status, or -1.
    int exit_status(milliseconds limit = milliseconds(10000));

    bool still_running();

    // The exit status of a program that, on Windows (`windows`), holds a
    // console window of its own with `last_line` until a fresh Enter: one
    // typed while it clears what came before is lost, so Enter is typed
    // until it ends.
    int exit_status_past_its_window(bool windows, const std::string& last_line);

    // The screen as text: cursor-movement codes, which wine's console writes
    // in place of spaces and around every character, become the spaces they
    // stand for or nothing, and carriage returns are dropped.
    std::string shown() const;

    std::string screen_;

private:
    // Reads until `done` holds or `limit` runs out; returns whether it holds.
    bool wait_until(milliseconds limit, const std::function<bool()>& done);
    bool read_some(milliseconds limit);

    int master_ = -1;
    pid_t child_ = -1;
};

#endif
