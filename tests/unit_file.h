#ifndef RUVEL_TESTS_UNIT_FILE_H
#define RUVEL_TESTS_UNIT_FILE_H

// For the unit tests of the functions that read an open SPC file.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "block_read.h"
#include "scratch.h"
#include "spc_file.h"

class UnitFile : public Scratch {
protected:
    // `image` as an open file, for the functions that read one.
    std::FILE* open_image(const Bytes& image)
    {
        const std::string spc = path("song.spc");
        write_file(spc, image);
        std::FILE* opened = open_spc_file(spc.c_str(), FileAccess::update);
        EXPECT_NE(opened, nullptr);
        return opened;
    }
};

// A buffer for the readers' blocks, holding nothing read yet.
inline FileBytes nothing_at_hand()
{
    static unsigned char buffer[65536];
    return {buffer, sizeof buffer, 0, 0};
}

#endif
