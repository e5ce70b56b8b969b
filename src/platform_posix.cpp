#include "platform.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int status_of(int descriptor, struct stat* status)
{
    return fstatat(descriptor, "", status, AT_EMPTY_PATH);
}

int status_of_path(const char* path, struct stat* status)
{
    return fstatat(AT_FDCWD, path, status, 0);
}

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

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool descriptor_is_file(int descriptor, const struct stat& file)
{
    struct stat status {};
    return status_of(descriptor, &status) == 0 && same_file(status, file);
}

// Closes `descriptor`, keeping errno as it was: the descriptor is given up
// after a failure, which is what is told.
void close_keeping_errno(int descriptor)
{
    const int error = errno;
    (void)close(descriptor);
    errno = error;
}

// The kernel's /proc/self/fd, opened and checked once, and kept for the
// files of a list; set only when it opens, so that the threads of --guess,
// which open it before they start, only read it.
int proc_fds = -1;

bool open_proc_fds()
{
    if (proc_fds >= 0)
        return true;
    const int fds = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) {
        errno = errno == ENOENT ? EOPNOTSUPP : errno;
        return false;
    }
    struct statfs system {};
    if (fstatfs(fds, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) {
        (void)close(fds);
        errno = EOPNOTSUPP;
        return false;
    }
    proc_fds = fds;
    return true;
}

// Opens the file `named` (an O_PATH descriptor) again through the kernel's
// own /proc, never waiting: a tmpfs mounted over /proc could lead the open
// anywhere, and O_NONBLOCK keeps a FIFO put there from being waited for. With
// no kernel /proc there is no opening the same file again, and errno says
// that this, not the file, is missing.
int reopen(int named, FileAccess access)
{
    if (!open_proc_fds())
        return -1;
    char name[16];
    (void)std::snprintf(name, sizeof name, "%d", named);
    const int flags = access == FileAccess::update ? O_RDWR : O_RDONLY;
    return openat(proc_fds, name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

sigset_t held_signals;
sigset_t signals_before;

} // namespace

bool make_standard_streams_safe()
{
    return (descriptor_is_open(STDIN_FILENO) || open_null_on(STDIN_FILENO)) &&
           (descriptor_is_open(STDERR_FILENO) || open_null_on(STDERR_FILENO));
}

std::FILE* create_new_file(const char* path)
{
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr)
        close_keeping_errno(descriptor);
    return file;
}

std::FILE* open_regular_file(const char* path, FileAccess access)
{
    // A descriptor that only names the file: opening it this way reads,
    // writes and disturbs nothing, whatever the file is.
    const int named = open(path, O_PATH | O_CLOEXEC);
    if (named < 0)
        return nullptr;
    struct stat file {};
    if (status_of(named, &file) != 0) {
        close_keeping_errno(named);
        return nullptr;
    }
    if (!S_ISREG(file.st_mode)) {
        (void)close(named);
        errno = S_ISDIR(file.st_mode) ? EISDIR : 0;
        return nullptr;
    }
    // Opened again through the descriptor, not the path: the same file,
    // whatever the path names by now.
    const bool for_update = access == FileAccess::update;
    const int opened = reopen(named, access);
    close_keeping_errno(named);
    if (opened < 0)
        return nullptr;
    // Nothing has been read or written through it if it is given up here.
    if (!descriptor_is_file(opened, file)) {
        (void)close(opened);
        errno = ESTALE;
        return nullptr;
    }
    const int flags = fcntl(opened, F_GETFL);
    if (flags == -1 || fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close_keeping_errno(opened);
        return nullptr;
    }
    std::FILE* spc = fdopen(opened, for_update ? "r+b" : "rb");
    if (spc == nullptr)
        close_keeping_errno(opened);
    return spc;
}

// A list is a file or a pipe: a device may never end (/dev/zero), and its
// open may do something of its own.
bool is_list_kind(const struct stat& file)
{
    if (S_ISDIR(file.st_mode))
        errno = EISDIR;
    else
        errno = 0;
    return S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode);
}

std::FILE* open_list(const char* path)
{
    struct stat named {};
    if (status_of_path(path, &named) == 0 && !is_list_kind(named))
        return nullptr;
    const int list = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (list < 0)
        return nullptr;
    struct stat opened {};
    if (status_of(list, &opened) != 0 || !is_list_kind(opened)) {
        close_keeping_errno(list);
        return nullptr;
    }
    std::FILE* stream = fdopen(list, "rb");
    if (stream == nullptr)
        close_keeping_errno(list);
    return stream;
}

bool is_standard_output_or_error(std::FILE* spc)
{
    struct stat file {};
    return status_of(fileno(spc), &file) == 0 &&
           (descriptor_is_file(STDOUT_FILENO, file) || descriptor_is_file(STDERR_FILENO, file));
}

bool path_names_open_file(const char* path, std::FILE* spc)
{
    struct stat file {};
    if (status_of_path(path, &file) != 0)
        return false;
    errno = 0;
    return descriptor_is_file(fileno(spc), file);
}

int stream_read_error()
{
    return errno;
}

bool read_at(std::FILE* spc, std::uint64_t offset, unsigned char* bytes, std::size_t size, std::size_t* got)
{
    *got = 0;
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    while (*got < size) {
        const ssize_t n = pread(fileno(spc), bytes + *got, size - *got, static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_at(std::FILE* spc, std::uint64_t offset, const unsigned char* bytes, std::size_t size)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    ssize_t n = pwrite(fileno(spc), bytes, size, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR)
        n = pwrite(fileno(spc), bytes, size, static_cast<off_t>(offset));
    if (n >= 0 && static_cast<std::size_t>(n) != size)
        errno = ENOSPC;  // a short write to a regular file: the disk is full
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

bool file_size(std::FILE* spc, std::uint64_t* size)
{
    struct stat file {};
    if (status_of(fileno(spc), &file) != 0)
        return false;
    *size = file.st_size > 0 ? static_cast<std::uint64_t>(file.st_size) : 0;
    return true;
}

bool cut_file(std::FILE* spc, std::uint64_t size)
{
    return ftruncate(fileno(spc), static_cast<off_t>(size)) == 0;
}

bool lock_file(std::FILE* spc)
{
    int locked = flock(fileno(spc), LOCK_EX);
    while (locked != 0 && errno == EINTR)
        locked = flock(fileno(spc), LOCK_EX);
    return locked == 0;
}

void unlock_file(std::FILE* spc)
{
    (void)flock(fileno(spc), LOCK_UN);  // the close releases it in any case
}

void hold_stops()
{
    (void)sigemptyset(&held_signals);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        (void)sigaddset(&held_signals, stop);  // valid signal numbers: cannot fail
    (void)sigprocmask(SIG_BLOCK, &held_signals, &signals_before);
}

// A stop that came meanwhile is delivered here and ends the run.
void release_stops()
{
    (void)sigprocmask(SIG_SETMASK, &signals_before, nullptr);
}

bool run_to_its_end(int (*work)(void*), void* context, int* result)
{
    const pid_t worker = fork();
    if (worker < 0)
        return false;
    if (worker == 0) {
        // The signals the tool holds stay held here too; nothing of the
        // tool's buffered output is written twice.
        _exit(work(context) & 0xFF);
    }
    int status = 0;
    pid_t waited = waitpid(worker, &status, 0);
    while (waited < 0 && errno == EINTR)
        waited = waitpid(worker, &status, 0);
    *result = waited == worker && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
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
void hold_own_console_window(int /*status*/)
{
}

unsigned processor_count()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

namespace {

void* run_worker(void* worker)
{
    Worker* w = static_cast<Worker*>(worker);
    w->entry(w->context);
    return nullptr;
}

} // namespace

bool start_worker(Worker* worker)
{
    pthread_t thread {};
    if (pthread_create(&thread, nullptr, run_worker, worker) != 0)
        return false;
    worker->handle = static_cast<std::uintptr_t>(thread);
    return true;
}

void wait_for_worker(Worker* worker)
{
    (void)pthread_join(static_cast<pthread_t>(worker->handle), nullptr);
}

bool is_terminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

bool real_folder(const char* path, char* folder, std::size_t size)
{
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr)
        return false;
    const std::size_t length = std::strlen(real);
    if (length >= size)
        return false;
    std::memcpy(folder, real, length + 1);
    return true;
}

bool output_file_folder(char* folder, std::size_t size)
{
    struct stat output {};
    if (status_of(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode))
        return false;
    // The kernel's name of the file, whose folder is then made real.
    char named[PATH_MAX];
    const ssize_t length = readlink("/proc/self/fd/1", named, sizeof named - 1);
    if (length <= 0)
        return false;
    named[length] = '\0';
    char* last_slash = std::strrchr(named, '/');
    if (named[0] != '/' || last_slash == nullptr)
        return false;
    if (last_slash == named)
        ++last_slash;  // a file in the root folder
    *last_slash = '\0';
    return real_folder(named, folder, size);
}

void prepare_opens_from_threads()
{
    // A failure is told by the opens themselves, each as it comes.
    const int error = errno;
    (void)open_proc_fds();
    errno = error;
}
