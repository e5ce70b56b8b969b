#ifndef RUVEL_TESTS_MESSAGES_H
#define RUVEL_TESTS_MESSAGES_H

#include <string>

#include <gtest/gtest.h>

#include "tool_run.h"

// The tool's texts, each with the newline that follows it.
inline const std::string banner = "Ruvel v0.001\n";
inline const std::string usage = "usage : ruvel file.spc\n";
inline const std::string open_failed = "unable to open spc file\n";
inline const std::string not_spc_file = "not an spc file\n";
inline const std::string song_prompt = "Song time in seconds (0=no end):\n";
inline const std::string fade_prompt = "Song fade out time in ms (0=no fade):\n";
inline const std::string song_rejected = "song time must be a whole number from 0 to 16777215\n";
inline const std::string fade_rejected = "fade out time must be a whole number from 0 to 2147483647\n";
inline const std::string write_failed = "unable to write spc file\n";

// The reason line on standard error for a file that failed.
inline std::string reason_line(const std::string& spc, const std::string& reason)
{
    return "ruvel: " + spc + ": " + reason + "\n";
}

// The run ended on its own with `status`, having written `out` to standard
// output and `err` to standard error.
inline void expect_output(const RunResult& run, int status, const std::string& out, const std::string& err = "")
{
    EXPECT_FALSE(run.timed_out) << "the tool was still running, waiting for input";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, status);
    EXPECT_EQ(run.out, console_text(out));
    EXPECT_EQ(run.err, console_text(err));
}

#endif
