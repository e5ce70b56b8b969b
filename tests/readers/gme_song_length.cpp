// Prints the song length, in milliseconds, that libgme reads from an SPC
// file, or -1 when it reads none.
#include <cstdio>
#include <cstdlib>

#include <gme/gme.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        (void)std::fputs("usage: gme_song_length file.spc\n", stderr);
        return EXIT_FAILURE;
    }
    Music_Emu* emu = nullptr;
    gme_err_t error = gme_open_file(argv[1], &emu, gme_info_only);
    if (error != nullptr) {
        (void)std::fprintf(stderr, "gme_song_length: %s: %s\n", argv[1], error);
        return EXIT_FAILURE;
    }
    gme_info_t* info = nullptr;
    error = gme_track_info(emu, &info, 0);
    if (error != nullptr) {
        (void)std::fprintf(stderr, "gme_song_length: %s: %s\n", argv[1], error);
        gme_delete(emu);
        return EXIT_FAILURE;
    }
    std::printf("%d\n", info->length);
    gme_free_info(info);
    gme_delete(emu);
    return EXIT_SUCCESS;
}
