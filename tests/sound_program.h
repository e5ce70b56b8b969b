#ifndef RUVEL_TESTS_SOUND_PROGRAM_H
#define RUVEL_TESTS_SOUND_PROGRAM_H

// Small SPC files whose programs play notes, for the modes that run them.
#include <string>

#include "tool_run.h"

namespace {

// An SPC file whose program keys voice 0 on every 0.512 s (32 outputs of
// timer 0 at 8 kHz / 128), its pitch from a table of `notes` at $0300; after
// the last note it goes back to note `again`, or, where `again` is -1,
// stops. The header's text tag holds the fade length `fade`.
inline Bytes program(unsigned notes, int again, const std::string& fade)
{
    Bytes image(66048, '\0');
    image.replace(0, 33, "SNES-SPC700 Sound File Data v0.30");
    image.replace(33, 4, std::string("\x1A\x1A\x1A\x1E", 4));
    image.replace(37, 7, std::string("\x00\x02\x00\x00\x00\x02\xEF", 7));  // PC $0200, A X Y, PSW, SP
    image.replace(172, fade.size(), fade);
    const std::string code = std::string(
        "\x8F\x80\xFA"      // MOV $FA,#$80       timer 0: every 128 ticks
        "\x8F\x01\xF1"      // MOV $F1,#$01       on
        "\xCD\x00"          // MOV X,#0
        "\xF5\x00\x03"      // loop: MOV A,!$0300+X
        "\x8F\x02\xF2"      // MOV $F2,#$02       voice 0's pitch
        "\xC4\xF3"          // MOV $F3,A
        "\x8F\x4C\xF2"      // MOV $F2,#$4C       KON
        "\x8F\x01\xF3"      // MOV $F3,#$01
        "\x8D\x20"          // MOV Y,#32
        "\xE4\xFD"          // wait: MOV A,$FD
        "\xF0\xFC"          // BEQ wait
        "\xFE\xFA"          // DBNZ Y,wait
        "\x3D"              // INC X
        "\xC8", 32) + std::string(1, static_cast<char>(notes)) +  // CMP X,#notes
        std::string("\xD0\xE5", 2) +                               // BNE loop
        (again < 0 ? std::string("\x2F\xFE", 2)                    // BRA to itself
                   : std::string("\xCD", 1) + std::string(1, static_cast<char>(again)) + std::string("\x2F\xE1", 2));
    image.replace(256 + 0x0200, code.size(), notes == 0 ? std::string("\x2F\xFE", 2) : code);  // silence: BRA to itself
    for (unsigned i = 0; i < notes; ++i)
        image[256 + 0x0300 + i] = static_cast<char>(0x10 + 0x10 * i);
    image[0x10100 + 0x6C] = '\x20';  // FLG: no echo buffer to fill
    return image;
}

// The same, its notes heard: voice 0 plays a steady sample at full
// volume, looped for ever where `held`, else a one-shot of 9 blocks.
inline Bytes sounding(Bytes image, bool held)
{
    image[0x10100 + 0x5D] = '\x04';  // DIR: $0400
    image.replace(256 + 0x0400, 4, std::string("\x00\x05\x00\x05", 4));
    const std::string steady(8, '\x77');
    if (held) {
        image.replace(256 + 0x0500, 9, "\xC3" + steady);
    } else {
        for (unsigned block = 0; block < 9; ++block)
            image.replace(256 + 0x0500 + 9 * block, 9, (block == 8 ? "\xC1" : "\xC0") + steady);
    }
    for (const unsigned reg : {0x00U, 0x01U, 0x07U, 0x0CU, 0x1CU})
        image[0x10100 + reg] = '\x7F';  // its volumes, GAIN at full, the main volumes
    return image;
}

} // namespace

#endif
