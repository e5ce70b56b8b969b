#include "times.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "escape.h"
#include "header.h"
#include "list_name.h"
#include "messages.h"
#include "platform.h"
#include "reason.h"
#include "spc_file.h"
#include "time_fields.h"

namespace {

// The header of the file `path` names, read and checked as every mode
// does; its failure told.
bool read_times(const char* path, Header* header)
{
    std::FILE* spc = open_spc_file(path, FileAccess::read);
    if (spc == nullptr) {
        print_reason({nullptr, 0, path}, open_reason(errno));
        return false;
    }
    const HeaderRead read = read_header(spc, header);
    const int error = errno;
    (void)std::fclose(spc);  // opened for reading: nothing to lose
    if (read == HeaderRead::failed)
        print_reason({nullptr, 0, path}, failure_reason(error));
    else if (read != HeaderRead::spc_file)
        print_reason({nullptr, 0, path}, not_spc_reason(read));
    return read == HeaderRead::spc_file;
}

// The comment or the line of one file, on a terminal escaped.
void print_file_times(const char* path, const Header& header, bool terminal)
{
    const bool included = tag_is_included(header);
    const Layout layout = tag_layout(header);
    const TimeField song = song_length_field(header, layout);
    const TimeField fade = fade_length_field(header, layout);
    const char* missing = nullptr;
    if (!included || song.read != FieldRead::number || song.value == 0)
        missing = text::times_song_not_set;
    else if (fade.read != FieldRead::number)
        missing = text::times_fade_not_set;
    else if (!list_line_holds(path))
        missing = text::guess_no_list_line;
    if (missing != nullptr) {
        (void)std::fputs("# ", stdout);
        print_escaped(stdout, path, std::strlen(path));
        std::printf(": %s\n", missing[0] == ';' ? missing + 2 : missing);
        return;
    }
    std::printf("%lu %lu ", static_cast<unsigned long>(song.value), static_cast<unsigned long>(fade.value));
    if (terminal)
        print_escaped(stdout, path, std::strlen(path));
    else
        (void)std::fputs(path, stdout);
    (void)std::fputs("\n", stdout);
}

} // namespace

int print_times(int count, char* names[])
{
    if (count == 0) {
        std::puts(text::times_usage_line);
        return EXIT_FAILURE;
    }
    ListFolder list_folder;  // NOLINT(cppcoreguidelines-pro-type-member-init): found at once
    find_list_folder(&list_folder);
    const bool terminal = is_terminal(stdout);
    bool all_read = true;
    for (int i = 0; i < count; ++i) {
        Header header;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled by the read
        if (!read_times(names[i], &header)) {
            all_read = false;
            continue;
        }
        char* in_list = name_in_list(list_folder, names[i]);
        print_file_times(in_list != nullptr ? in_list : names[i], header, terminal);
        std::free(in_list);
    }
    return all_read && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
