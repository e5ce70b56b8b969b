#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "answer.h"
#include "time_fields.h"

// Asks for the song length and the fade length of one SPC file and writes
// them into its header. Nothing is written unless both answers are good.
int main(int argc, char* argv[])
{
    std::puts("Ruvel v0.001");
    // With standard output closed, the file opened below would take its
    // descriptor and receive the prompts: stop before touching anything.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return EXIT_FAILURE;
    if (argc != 2) {
        std::puts("usage : ruvel file.spc");
        return EXIT_FAILURE;
    }

    // Opened before the questions, so that a wrong path is told at once.
    std::FILE* spc = std::fopen(argv[1], "r+b");
    if (spc == nullptr) {
        std::puts("unable to open spc file");
        return EXIT_FAILURE;
    }
    // Unbuffered, so that positioning reads nothing and both fields reach
    // the file in one write.
    if (std::setvbuf(spc, nullptr, _IONBF, 0) != 0) {
        std::puts("unable to open spc file");
        (void)std::fclose(spc);  // nothing has been written
        return EXIT_FAILURE;
    }

    std::uint32_t song_length = 0;
    std::puts("Song time in seconds (0=no end):");
    (void)std::fflush(stdout);  // a prompt that cannot be shown changes no file
    if (!read_answer(stdin, song_length_max, &song_length)) {
        std::puts("song time must be a whole number from 0 to 16777215");
        (void)std::fclose(spc);  // the failure is already being told
        return EXIT_FAILURE;
    }

    std::uint32_t fade_length = 0;
    std::puts("Song fade out time in ms (0=no fade):");
    (void)std::fflush(stdout);
    if (!read_answer(stdin, fade_length_max, &fade_length)) {
        std::puts("fade out time must be a whole number from 0 to 2147483647");
        (void)std::fclose(spc);
        return EXIT_FAILURE;
    }

    const bool written = write_time_fields(spc, song_length, fade_length);
    if (std::fclose(spc) != 0 || !written) {
        std::puts("unable to write spc file");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
