#include "help.h"

#include <cstdio>

#include "messages.h"
#include "spc_header.h"

bool print_help()
{
    std::printf("%s\n%s\n%s\n%s\n%s\n%s\n%s\n", text::usage_line, text::show_usage_line, text::list_usage_line,
                text::players_usage_line, text::times_usage_line, text::guess_usage_line, text::wav_usage_line);
    std::printf("Sets the song length and the fade length in the ID666 tag of an SPC file's\n"
                "header, in place, and leaves every other byte alone. It asks two questions:\n");
    std::printf("  %-38s a whole number from 0 to %lu, or m:ss or h:mm:ss\n", text::song_prompt,
                static_cast<unsigned long>(song_length_binary_max));
    std::printf("  %-38s a whole number from 0 to %lu\n", text::fade_prompt,
                static_cast<unsigned long>(fade_length_binary_max));
    std::printf("In a tag that keeps its times as text, from 0 to %lu and from 0 to %lu;\n"
                "with an extended (xid6) tag's intro or fade, up to %lu s or %lu ms;\n"
                "with foobar2000's APE tag, up to %lu s. Those tags get the answers too.\n",
                static_cast<unsigned long>(song_length_text_max), static_cast<unsigned long>(fade_length_text_max),
                static_cast<unsigned long>(song_length_extended_max),
                static_cast<unsigned long>(fade_length_extended_max), static_cast<unsigned long>(song_length_ape_max));
    std::printf(
                "A file without an extended tag, where nothing but foobar2000's tag follows its\n"
                "sound memory, gets one of both times. A file that is not an SPC file is left alone.\n"
                "The answers are typed at the console, or come from standard input (a pipe,\n"
                "a file), one per line or both on one line:\n"
#ifdef _WIN32
                "  ruvel.exe song.spc < answers.txt\n"
#else
                "  printf '180 10000\\n' | ruvel song.spc\n"
                "  ruvel song.spc < answers.txt\n"
#endif
                "Nothing is written unless both answers are good, and nothing may follow the\n"
                "fade length on its line. The exit status is 0 when both answers were written,\n"
                "1 otherwise; every failure is told on standard error with its reason.\n"
                "--show prints one line per file, its tag's layout and the times it holds\n"
                "(and its extended and APE tags'), and writes nothing; status 0 when all were\n"
                "shown.\n"
                "--list reads lines of a song length, a fade length and a file name, and sets\n"
                "each file's times; status 0 when every line was written.\n"
                "--players prints the --show line, then what each popular player plays: its\n"
                "song length, its fade and the tag it takes them from; it writes nothing.\n"
                "--times prints the list line that sets the times each file holds now.\n"
                "--guess plays each file's sound program for up to 600 s, finds where its music\n"
                "starts over (or where its sound ends), and prints a list for --list to read: a\n"
                "comment line per file, how sure it is and what the tag holds now, and a line\n"
                "of its length (the intro and the loop twice, or N times with --loops N), its\n"
                "fade and its name. It writes nothing; status 0 when every file was read.\n"
                "--wav writes the music as players play it by the tag's times to a new WAV\n"
                "file; status 0 when it was written whole.\n"
#ifdef _WIN32
                "README.md, beside ruvel.exe, says more.\n");
#else
                "man ruvel says more.\n");
#endif
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// The project's version comes from the build.
bool print_version()
{
    std::printf("ruvel %s\n", RUVEL_VERSION);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}
