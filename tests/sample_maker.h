#ifndef RUVEL_TESTS_SAMPLE_MAKER_H
#define RUVEL_TESTS_SAMPLE_MAKER_H

// The sample SPC files of make_sample_spc, for the end-to-end tests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

// Makes the sample at `path`, with `option` (--text, --extended, --ape, or
// "" for the plain binary one).
inline void make_sample(const std::string& option, const std::string& path)
{
    std::vector<std::string> make = {RUVEL_SAMPLE_MAKER};
    if (!option.empty())
        make.push_back(option);
    make.push_back(path);
    ASSERT_EQ(run_program(make, {}).exit_status, 0);
}

#endif
