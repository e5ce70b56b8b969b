#include "platform.h"

#include "messages.h"

#ifdef _WIN32

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace {

// Ends the run at once, before anything more is written: Ctrl-C, Ctrl-Break
// and a closed console window stop the tool as a signal does elsewhere.
BOOL WINAPI stop_run(DWORD /*event*/)
{
    (void)TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
    return TRUE;
}

// The volume and index that tell one file from another, for a handle on a
// file on disk.
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* identity)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, identity) != 0;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The longest path Windows takes, in UTF-16 units with its NUL.
constexpr int wide_path_max = 32768;

// `path` in UTF-16, decoded as main's arguments were (UTF-8, by the
// manifest), for the wide functions: the ANSI ones refuse a path longer
// than 260 characters in some places (under wine always), the wide ones
// take one wherever the system allows long paths. Null when it cannot be
// decoded, with errno set.
const wchar_t* wide_path(const char* path)
{
    static wchar_t wide[wide_path_max];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, wide_path_max) == 0) {
        errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ENOENT;
        return nullptr;
    }
    return wide;
}

// Which file `path` names, asked of a handle that may neither read nor
// write, and only for a regular file.
bool path_identity(const char* path, BY_HANDLE_FILE_INFORMATION* identity)
{
    const wchar_t* wide = wide_path(path);
    struct __stat64 status {};
    if (wide == nullptr || _wstat64(wide, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = file_identity(handle, identity);
    (void)CloseHandle(handle);
    return known;
}

HANDLE handle_of(std::FILE* stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

// The Windows C runtime keeps descriptors 0 to 2 reserved even when the
// process starts without them, so a file it opens never takes their place.
// Standard input is read in binary mode, so that a byte 26 (Ctrl-Z) is no
// end of input and the same bytes give the same answers as elsewhere.
bool fill_closed_standard_streams()
{
    (void)_setmode(_fileno(stdin), _O_BINARY);  // fails only on a stream that is not open
    return SetConsoleCtrlHandler(stop_run, TRUE) != 0;
}

bool run_was_stopped()
{
    // In binary mode a console ends its input only when Ctrl-C, Ctrl-Break
    // or closing the window ends the read: what was typed so far is no
    // answer, even before the handler above has run.
    DWORD mode = 0;
    return std::feof(stdin) != 0 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool names_standard_output_or_error(const char* path)
{
    BY_HANDLE_FILE_INFORMATION file {};
    BY_HANDLE_FILE_INFORMATION stream {};
    if (!path_identity(path, &file))
        return false;
    return (file_identity(GetStdHandle(STD_OUTPUT_HANDLE), &stream) && same_file(file, stream)) ||
           (file_identity(GetStdHandle(STD_ERROR_HANDLE), &stream) && same_file(file, stream));
}

std::FILE* open_regular_file(const char* path, FileAccess access)
{
    // Refused before any open where the name already says it is no regular
    // file (CON, NUL, a directory).
    const wchar_t* wide = wide_path(path);
    struct __stat64 status {};
    if (wide == nullptr || _wstat64(wide, &status) != 0)
        return nullptr;
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        errno = (status.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : 0;
        return nullptr;
    }
    // A handle that may only read the file's attributes, checked, and then
    // opened again for update through that handle: the same file, whatever
    // the path names by now.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE named = CreateFileW(wide, FILE_READ_ATTRIBUTES, sharing | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION file {};
    if (!file_identity(named, &file)) {
        (void)CloseHandle(named);
        errno = 0;
        return nullptr;
    }
    const bool for_update = access == FileAccess::update;
    HANDLE update = ReOpenFile(named, for_update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, sharing, 0);
    const DWORD error = GetLastError();
    (void)CloseHandle(named);
    if (update == INVALID_HANDLE_VALUE) {
        errno = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    // Windows opens the same file again; wine looks the path up anew, so
    // the file is checked once more, before anything is read or written.
    BY_HANDLE_FILE_INFORMATION opened {};
    if (!file_identity(update, &opened) || !same_file(file, opened)) {
        (void)CloseHandle(update);
        errno = 0;
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(update), (for_update ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (descriptor < 0) {
        (void)CloseHandle(update);
        return nullptr;
    }
    std::FILE* spc = _fdopen(descriptor, for_update ? "r+b" : "rb");
    if (spc == nullptr)
        (void)_close(descriptor);
    return spc;
}

bool path_names_open_file(const char* path, std::FILE* spc)
{
    BY_HANDLE_FILE_INFORMATION named {};
    BY_HANDLE_FILE_INFORMATION opened {};
    if (!path_identity(path, &named))
        return false;
    errno = 0;
    return file_identity(handle_of(spc), &opened) && same_file(named, opened);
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
    // Only when the window shows the tool's lines and takes its keys: with
    // either stream redirected there is nobody at the window to wait for,
    // and the line would land in the file.
    DWORD processes[2];
    DWORD mode = 0;
    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleProcessList(processes, 2) != 1 || GetConsoleMode(console, &mode) == 0 ||
        GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0)
        return;
    std::puts(text::press_enter);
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
#include <cstdio>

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

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool descriptor_is_file(int descriptor, const struct stat& file)
{
    struct stat status {};
    return fstat(descriptor, &status) == 0 && same_file(status, file);
}

} // namespace

bool names_standard_output_or_error(const char* path)
{
    struct stat file {};
    return stat(path, &file) == 0 &&
           (descriptor_is_file(STDOUT_FILENO, file) || descriptor_is_file(STDERR_FILENO, file));
}

std::FILE* open_regular_file(const char* path, FileAccess access)
{
    // A descriptor that only names the file: opening it this way reads,
    // writes and disturbs nothing, whatever the file is.
    const int named = open(path, O_PATH | O_CLOEXEC);
    if (named < 0)
        return nullptr;
    struct stat file {};
    if (fstat(named, &file) != 0) {
        const int error = errno;
        (void)close(named);
        errno = error;
        return nullptr;
    }
    if (!S_ISREG(file.st_mode)) {
        (void)close(named);
        errno = S_ISDIR(file.st_mode) ? EISDIR : 0;
        return nullptr;
    }
    // Opened again through the descriptor, not the path: the same file,
    // whatever the path names by now.
    char through[32];
    (void)std::snprintf(through, sizeof through, "/proc/self/fd/%d", named);
    const bool for_update = access == FileAccess::update;
    const int update = open(through, (for_update ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    // Without /proc there is no opening the same file again: the name alone
    // could lead elsewhere by now, so nothing is opened, and the reason says
    // that this, not the file, is missing.
    const int error = errno == ENOENT ? EOPNOTSUPP : errno;
    (void)close(named);
    if (update < 0) {
        errno = error;
        return nullptr;
    }
    // Nothing has been read or written through it if it is given up here.
    if (!descriptor_is_file(update, file)) {
        (void)close(update);
        errno = ESTALE;
        return nullptr;
    }
    std::FILE* spc = fdopen(update, for_update ? "r+b" : "rb");
    if (spc == nullptr) {
        const int fdopen_error = errno;
        (void)close(update);
        errno = fdopen_error;
    }
    return spc;
}

bool path_names_open_file(const char* path, std::FILE* spc)
{
    struct stat file {};
    if (stat(path, &file) != 0)
        return false;
    errno = 0;
    return descriptor_is_file(fileno(spc), file);
}

bool file_size_limit_reaches(std::uint64_t end)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(end))
        return true;
    errno = EFBIG;
    return false;
}

// A signal ends the tool before anything more is written.
bool run_was_stopped()
{
    return false;
}

// A shell or the desktop keeps a terminal open after the tool exits.
void hold_own_console_window()
{
}

#endif
