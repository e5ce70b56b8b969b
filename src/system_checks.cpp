#include "system_checks.h"

#ifdef _WIN32

#include <cstdio>

#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

// The Windows C runtime keeps descriptors 0 to 2 reserved even when the
// process starts without them, so a file it opens never takes their place.
bool fill_closed_standard_streams()
{
    return true;
}

bool is_regular_file(const char* path)
{
    struct __stat64 status {};
    return _stat64(path, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

// Windows has no per-process limit on the size of a file.
bool file_size_limit_reaches(std::uint64_t /*end*/)
{
    return true;
}

void hold_own_console_window()
{
    // A shell started the tool when it shares the console: then the window
    // stays, and so does the shell's prompt.
    DWORD processes[2];
    DWORD mode = 0;
    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleProcessList(processes, 2) != 1 || GetConsoleMode(console, &mode) == 0)
        return;
    std::puts("Press Enter to close this window.");
    (void)std::fflush(stdout);  // nothing is left to report if it fails
    // Keys typed ahead, such as the rest of the fade length's line, are not
    // the Enter asked for.
    (void)FlushConsoleInputBuffer(console);
    char keys[64];
    DWORD read = 0;
    while (ReadConsoleA(console, keys, sizeof keys, &read, nullptr) != 0 && read > 0)
        for (DWORD i = 0; i < read; ++i)
            if (keys[i] == '\r' || keys[i] == '\n')
                return;
}

#else

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool descriptor_is_open(int descriptor)
{
    return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

// Opens the null device on `descriptor`, which is closed. The lowest free
// descriptor may lie below it (standard output, when that is closed too).
bool open_null_on(int descriptor)
{
    int null_device = open("/dev/null", O_RDWR);
    if (null_device < 0)
        return false;
    if (null_device == descriptor)
        return true;
    const bool placed = dup2(null_device, descriptor) == descriptor;
    (void)close(null_device);  // a fresh descriptor of the null device: nothing to lose
    return placed;
}

} // namespace

bool fill_closed_standard_streams()
{
    return (descriptor_is_open(STDIN_FILENO) || open_null_on(STDIN_FILENO)) &&
           (descriptor_is_open(STDERR_FILENO) || open_null_on(STDERR_FILENO));
}

bool is_regular_file(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool file_size_limit_reaches(std::uint64_t end)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(end);
}

// A shell or the desktop keeps a terminal open after the tool exits.
void hold_own_console_window()
{
}

#endif
