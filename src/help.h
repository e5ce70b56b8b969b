#ifndef RUVEL_HELP_H
#define RUVEL_HELP_H

// What `ruvel --help` (or `-h`) and `ruvel --version` print.

constexpr const char* help_text =
    "usage : ruvel file.spc\n"
    "        ruvel --show file.spc...\n"
    "Sets the song length and the fade length in the ID666 tag of an SPC file's\n"
    "header, in place, and leaves every other byte alone. It asks two questions:\n"
    "  Song time in seconds (0=no end):       a whole number from 0 to 16777215\n"
    "  Song fade out time in ms (0=no fade):  a whole number from 0 to 2147483647\n"
    "In a tag that keeps its times as text, from 0 to 999 and from 0 to 99999.\n"
    "An extended (xid6) tag's intro and fade lengths are written too.\n"
    "A file that is not an SPC file is left alone.\n"
    "The answers are typed at the console, or come from standard input (a pipe,\n"
    "a file), one per line or both on one line:\n"
#ifdef _WIN32
    "  ruvel.exe song.spc < answers.txt\n"
#else
    "  printf '180 10000\\n' | ruvel song.spc\n"
    "  ruvel song.spc < answers.txt\n"
#endif
    "Nothing is written unless both answers are good, and nothing may follow the\n"
    "fade length on its line. The exit status is 0 when both fields were written,\n"
    "1 otherwise; a failure to open, read or write the file is told on standard\n"
    "error with its reason.\n"
    "--show prints one line per file, its tag's layout and the times it holds\n"
    "(and its extended tag's), and writes nothing; status 0 when all were shown.\n"
#ifdef _WIN32
    "README.md, beside ruvel.exe, says more.\n";
#else
    "man ruvel says more.\n";
#endif

// The project's version comes from the build.
constexpr const char* version_text = "ruvel " RUVEL_VERSION "\n";

#endif
