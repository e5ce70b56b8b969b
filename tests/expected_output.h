#ifndef RUVEL_TESTS_EXPECTED_OUTPUT_H
#define RUVEL_TESTS_EXPECTED_OUTPUT_H

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "messages.h"
#include "spc_header.h"
#include "tool_run.h"

// The tool's texts, each with the newline that follows it, from where the
// tool has them.
inline std::string line(const char* text)
{
    return std::string(text) + "\n";
}

// A rejected answer's message, naming the largest answer taken.
inline std::string rejected_line(const char* message, std::uint32_t max)
{
    return message + std::to_string(max) + "\n";
}

inline const std::string banner = line(text::banner);
inline const std::string usage = line(text::usage_line);
inline const std::string show_usage = line(text::show_usage_line);
inline const std::string open_failed = line(text::open_failed);
inline const std::string not_spc_file = line(text::not_an_spc_file);
inline const std::string song_prompt = line(text::song_prompt);
inline const std::string fade_prompt = line(text::fade_prompt);
inline const std::string song_rejected = rejected_line(text::song_rejected, song_length_binary_max);
inline const std::string fade_rejected = rejected_line(text::fade_rejected, fade_length_binary_max);
inline const std::string write_failed = line(text::write_failed);
inline const std::string press_enter = line(text::press_enter);

// The reason line on standard error for a file that failed.
inline std::string reason_line(const std::string& spc, const std::string& reason)
{
    return text::reason_prefix + spc + ": " + reason + "\n";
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
