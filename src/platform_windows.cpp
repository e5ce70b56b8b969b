#include "platform.h"

#include "messages.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace {

// Set from hold_stops() to release_stops(); a stop that comes meanwhile is
// kept in `stop_pending` and ends the run at the release.
volatile LONG stops_held = 0;
volatile LONG stop_pending = 0;
// The status a stop ends the run with: a failure, but for one that only
// closes the window of a run that is over.
volatile LONG status_on_stop = EXIT_FAILURE;

// Ends a stopped run, with `status_on_stop`.
void end_stopped_run()
{
    (void)TerminateProcess(GetCurrentProcess(), static_cast<UINT>(InterlockedCompareExchange(&status_on_stop, 0, 0)));
}

// Ends the run, before anything more is written: Ctrl-C, Ctrl-Break and a
// closed console window stop the tool as a signal does elsewhere. While the
// stops are held, the handler's own thread waits for the release (which then
// ends the run itself); Windows gives a closed window some seconds.
BOOL WINAPI stop_run(DWORD /*event*/)
{
    (void)InterlockedExchange(&stop_pending, 1);
    while (InterlockedCompareExchange(&stops_held, 0, 0) != 0)
        Sleep(10);
    end_stopped_run();
    return TRUE;
}

// The C library tells most failures of a read or a write as an invalid
// argument; the system's own error, taken here where one is known, says what
// happened, in the words the tool uses everywhere.
void take_system_error()
{
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
        errno = EIO;
        break;
    case ERROR_FILE_TOO_LARGE:
        errno = EFBIG;
        break;
    default:
        break;
    }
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
// take one wherever the system allows long paths. Into the caller's `wide`
// (wide_path_max units), so that threads opening files at once do not share
// it. Null when it cannot be decoded, with errno set.
const wchar_t* wide_path(const char* path, wchar_t* wide)
{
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
    wchar_t wide_buffer[wide_path_max];
    const wchar_t* wide = wide_path(path, wide_buffer);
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
    // The C runtime keeps the handle as an integer.
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));  // NOLINT(performance-no-int-to-ptr)
}

} // namespace

// The Windows C runtime keeps descriptors 0 to 2 reserved even when the
// process starts without them, so a file it opens never takes their place.
// Standard input is read in binary mode, so that a byte 26 (Ctrl-Z) is no
// end of input and the same bytes give the same answers as elsewhere.
bool make_standard_streams_safe()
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

std::FILE* open_list(const char* path)
{
    wchar_t wide_buffer[wide_path_max];
    const wchar_t* wide = wide_path(path, wide_buffer);
    if (wide == nullptr)
        return nullptr;
    // Windows refuses to open a folder with "access denied"; say what it is.
    struct __stat64 status {};
    if (_wstat64(wide, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR) {
        errno = EISDIR;
        return nullptr;
    }
    std::FILE* list = _wfopen(wide, L"rb");
    if (list == nullptr)
        return nullptr;
    // A file or a pipe: a device such as NUL or COM1 is no list.
    const DWORD type = GetFileType(handle_of(list));
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        (void)std::fclose(list);
        errno = 0;
        return nullptr;
    }
    return list;
}

namespace {

// The name the system resolves a handle's file to, for comparing two
// handles where no file index can.
bool final_path(HANDLE handle, wchar_t* path)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD length = GetFinalPathNameByHandleW(handle, path, wide_path_max, FILE_NAME_NORMALIZED);
    return length > 0 && length < static_cast<DWORD>(wide_path_max);
}

// The 128-bit file id, which wine gives even for a handle that a Unix shell
// handed down (with a volume of 0, unknown there), where it gives no index.
bool file_id(HANDLE handle, FILE_ID_INFO* id)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandleEx(handle, FileIdInfo, id, sizeof *id) != 0;
}

// True when the standard stream's handle is the SPC file's: by volume and
// index where both have one, then by file id (and its volume where both
// know it), and otherwise by final path. A pipe, console or device is never
// the file, whatever number wine gives it.
bool is_the_file(HANDLE file, HANDLE stream)
{
    if (GetFileType(stream) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION file_index {};
    BY_HANDLE_FILE_INFORMATION stream_index {};
    if (file_identity(file, &file_index) && file_identity(stream, &stream_index))
        return same_file(file_index, stream_index);
    FILE_ID_INFO file_ids {};
    FILE_ID_INFO stream_ids {};
    if (file_id(file, &file_ids) && file_id(stream, &stream_ids)) {
        const bool volumes_known = file_ids.VolumeSerialNumber != 0 && stream_ids.VolumeSerialNumber != 0;
        return (!volumes_known || file_ids.VolumeSerialNumber == stream_ids.VolumeSerialNumber) &&
               std::memcmp(&file_ids.FileId, &stream_ids.FileId, sizeof file_ids.FileId) == 0;
    }
    static wchar_t file_path[wide_path_max];
    static wchar_t stream_path[wide_path_max];
    return final_path(file, file_path) && final_path(stream, stream_path) && _wcsicmp(file_path, stream_path) == 0;
}

} // namespace

bool is_standard_output_or_error(std::FILE* spc)
{
    const HANDLE file = handle_of(spc);
    return is_the_file(file, GetStdHandle(STD_OUTPUT_HANDLE)) || is_the_file(file, GetStdHandle(STD_ERROR_HANDLE));
}

std::FILE* create_new_file(const char* path)
{
    wchar_t wide_buffer[wide_path_max];
    const wchar_t* wide = wide_path(path, wide_buffer);
    if (wide == nullptr)
        return nullptr;
    HANDLE made = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_ACCESS_DENIED                              ? EACCES
                                                                            : ENOENT;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(made), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        (void)CloseHandle(made);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr)
        (void)_close(descriptor);
    return file;
}

std::FILE* open_regular_file(const char* path, FileAccess access)
{
    // Refused before any open where the name already says it is no regular
    // file (CON, NUL, a directory).
    wchar_t wide_buffer[wide_path_max];
    const wchar_t* wide = wide_path(path, wide_buffer);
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

bool read_at(std::FILE* spc, std::uint64_t offset, unsigned char* bytes, std::size_t size, std::size_t* got)
{
    *got = 0;
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    if (_fseeki64(spc, static_cast<__int64>(offset), SEEK_SET) != 0)
        return false;
    SetLastError(ERROR_SUCCESS);
    *got = std::fread(bytes, 1, size, spc);
    if (*got == size || std::ferror(spc) == 0)
        return true;
    take_system_error();
    return false;
}

int stream_read_error()
{
    take_system_error();
    return errno;
}

bool write_at(std::FILE* spc, std::uint64_t offset, const unsigned char* bytes, std::size_t size)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    if (_fseeki64(spc, static_cast<__int64>(offset), SEEK_SET) != 0)
        return false;
    SetLastError(ERROR_SUCCESS);
    errno = 0;
    if (std::fwrite(bytes, 1, size, spc) == size && std::fflush(spc) == 0)
        return true;
    // A write that came back short has no system error, and the C library
    // tells it as an invalid argument or not at all: the offset was checked
    // and the file is open, so it is a full disk.
    if (errno == 0 || (errno == EINVAL && GetLastError() == ERROR_SUCCESS))
        errno = ENOSPC;
    take_system_error();
    return false;
}

bool file_size(std::FILE* spc, std::uint64_t* size)
{
    const __int64 length = _filelengthi64(_fileno(spc));
    if (length < 0)
        return false;
    *size = static_cast<std::uint64_t>(length);
    return true;
}

bool cut_file(std::FILE* spc, std::uint64_t size)
{
    if (std::fflush(spc) != 0)
        return false;
    SetLastError(ERROR_SUCCESS);
    const errno_t error = _chsize_s(_fileno(spc), static_cast<__int64>(size));
    if (error == 0)
        return true;
    errno = error;
    take_system_error();
    return false;
}

bool lock_file(std::FILE* spc)
{
    OVERLAPPED whole {};
    if (LockFileEx(handle_of(spc), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0)
        return true;
    errno = EACCES;
    return false;
}

void unlock_file(std::FILE* spc)
{
    OVERLAPPED whole {};
    (void)UnlockFileEx(handle_of(spc), 0, MAXDWORD, MAXDWORD, &whole);  // the close releases it in any case
}

void hold_stops()
{
    (void)InterlockedExchange(&stops_held, 1);
}

void release_stops()
{
    (void)InterlockedExchange(&stops_held, 0);
    if (InterlockedCompareExchange(&stop_pending, 0, 0) != 0)
        end_stopped_run();
}

// A process ended by TerminateProcess ends only after the write it is in
// has returned, so the work runs here.
bool run_to_its_end(int (*work)(void*), void* context, int* result)
{
    *result = work(context);
    return true;
}

// Windows has no per-process limit on the size of a file.
bool file_size_limit_reaches(std::uint64_t /*end*/)
{
    return true;
}

void hold_own_console_window(int status)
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
    (void)InterlockedExchange(&status_on_stop, status);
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

unsigned processor_count()
{
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? count : 1;
}

namespace {

DWORD WINAPI run_worker(LPVOID worker)
{
    Worker* w = static_cast<Worker*>(worker);
    w->entry(w->context);
    return 0;
}

} // namespace

bool start_worker(Worker* worker)
{
    HANDLE thread = CreateThread(nullptr, 0, run_worker, worker, 0, nullptr);
    if (thread == nullptr)
        return false;
    worker->handle = reinterpret_cast<std::uintptr_t>(thread);
    return true;
}

void wait_for_worker(Worker* worker)
{
    HANDLE thread = reinterpret_cast<HANDLE>(worker->handle);  // NOLINT(performance-no-int-to-ptr)
    (void)WaitForSingleObject(thread, INFINITE);
    (void)CloseHandle(thread);
}

bool is_terminal(std::FILE* stream)
{
    const DWORD which = stream == stdin ? STD_INPUT_HANDLE : stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The names of a list saved elsewhere are written as given on Windows.
bool output_file_folder(char* /*folder*/, std::size_t /*size*/)
{
    return false;
}

bool real_folder(const char* /*path*/, char* /*folder*/, std::size_t /*size*/)
{
    return false;
}

void prepare_opens_from_threads()
{
}
