#include "tool_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// In the child: put `fd` on `target`, or end the child if that fails.
void place(int fd, int target)
{
    if (fd != target && dup2(fd, target) < 0)
        _exit(126);
}

// Does a single read, so one busy stream cannot hold up the other. At the end of the stream or on
// an error it closes `fd` and sets the caller's variable to -1, which poll() ignores and
// run_program() takes as closed; an interrupted read leaves it open.
void drain(int& fd, std::string& into)
{
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
    }
}

// What a symbolic link points to, or "" when it cannot be read.
std::string link_target(const std::string& path)
{
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// True when `pid` waits in a read() call, as /proc shows; false where
// /proc cannot tell.
bool waits_in_read(pid_t pid)
{
    return waits_in_call(pid, SYS_read);
}

// The index is the descriptor number, and a closed one leaves "" in its place. The process must
// not have been reaped yet, or all three are empty.
std::vector<std::string> descriptors_of(pid_t pid)
{
    std::vector<std::string> targets;
    for (int fd = 0; fd < 3; ++fd)
        targets.push_back(link_target("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)));
    return targets;
}

} // namespace

std::string ruvel_binary()
{
    std::string binary = environment("RUVEL_BINARY");
    return binary.empty() ? RUVEL_DEFAULT_BINARY : binary;
}

std::string ruvel_launcher()
{
    return environment("RUVEL_LAUNCHER");
}

// Splits at spaces only, with no quoting, and runs of spaces give no empty words: "env  A=1 run"
// becomes three words. An empty launcher gives an empty list, so ruvel_command() then starts with
// the binary.
std::vector<std::string> ruvel_launcher_command()
{
    std::vector<std::string> words;
    const std::string launcher = ruvel_launcher();
    std::size_t at = 0;
    while ((at = launcher.find_first_not_of(' ', at)) != std::string::npos) {
        // After the last word find() returns npos, which min() turns into the end of the string.
        const std::size_t end = std::min(launcher.find(' ', at), launcher.size());
        words.push_back(launcher.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<std::string> ruvel_command(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = ruvel_launcher_command();
    argv.push_back(ruvel_binary());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Judges by the binary's name, not by the system the tests run on, so a Windows build run through
// a launcher counts as Windows.
bool ruvel_is_windows()
{
    return ends_with(ruvel_binary(), ".exe");
}

std::string console_text(const std::string& text)
{
    if (!ruvel_is_windows())
        return text;
    std::string crlf;
    for (char c : text) {
        // A line break that already has its carriage return gets a second one, so `text` should
        // use plain '\n'.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The pointers borrow from `argv`, which must stay alive and unchanged until the exec. The null at
// the end is how exec finds the end of the list.
std::vector<char*> exec_arguments(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

std::vector<std::string> with_injected_calls(const std::string& path, const std::vector<Injection>& injections)
{
    std::string traced;
    std::vector<std::string> injected;
    for (const Injection& injection : injections) {
        // ruvel.exe's C library seeks and then reads or writes at the file's
        // position: there the calls are read and write.
        const std::string& call = injection.call;
        const std::string made =
            !ruvel_is_windows() ? call : call == "pread64" ? "read" : call == "pwrite64" ? "write" : call;
        // Two injections on pread64 and pwrite64 give one "trace=pread64,pwrite64" and a separate
        // "inject=" option for each.
        traced += (traced.empty() ? "" : ",") + made;
        injected.insert(injected.end(), {"-e", "inject=" + made + ":" + injection.what});
    }
    // LeakSanitizer does not work under ptrace, so it is switched off for the traced program. -P
    // limits tracing to calls that touch `path`, -f follows child processes, and the trace itself
    // is thrown away. The command to run has to be appended to the result.
    std::vector<std::string> argv = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null",
                                     "-P", path, "-e", "trace=" + traced};
    argv.insert(argv.end(), injected.begin(), injected.end());
    return argv;
}

std::vector<std::string> with_failing_calls(const std::string& path, const std::string& call, const std::string& error,
                                            const std::string& when)
{
    // A call of "pwrite64", an error of "ENOSPC" and a `when` of "2" give
    // "inject=pwrite64:error=ENOSPC:when=2", which fails the second such call only. As `when` is
    // text, strace's range forms such as "2+" work too.
    return with_injected_calls(path, {{call, "error=" + error + ":when=" + when}});
}

std::vector<std::string> with_delayed_call(const std::string& path, const std::string& call, int microseconds,
                                           int when)
{
    // The delay comes before the kernel carries out the call, which leaves a gap in which
    // something else can touch the file.
    return with_injected_calls(path, {{call, "delay_enter=" + std::to_string(microseconds) + ":when=" + std::to_string(when)}});
}

bool calls_can_fail()
{
    // Trying strace is the last condition, so it is not started when the launcher already rules
    // injection out. If it is not installed, the failed exec shows up as status 127.
    return (ruvel_launcher().empty() || ruvel_is_windows()) && run_program({"strace", "-V"}, {}).exit_status == 0;
}

int start_quietly(const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::string>& through)
{
    std::vector<std::string> argv = through;
    const std::vector<std::string> command = ruvel_command(args);
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> exec_args = exec_arguments(argv);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(126);
        execvp(exec_args[0], exec_args.data());
        _exit(127);
    }
    return child;
}

RunResult run_ruvel(const std::vector<std::string>& args, const RunOptions& options)
{
    std::vector<std::string> argv = options.through;
    const std::vector<std::string> command = ruvel_command(args);
    argv.insert(argv.end(), command.begin(), command.end());
    return run_program(argv, options);
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options)
{
    std::signal(SIGPIPE, SIG_IGN);  // a tool that stops reading early must not end the test
    RunResult result;

    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        return result;

    std::vector<char*> args = exec_arguments(argv);

    pid_t child = fork();
    if (child == 0) {
        int in = in_pipe[0];
        if (!options.input_path.empty())
            in = open(options.input_path.c_str(), O_RDONLY);
        const int how = options.output_mode == OutputMode::truncate ? O_WRONLY | O_CREAT | O_TRUNC
                        : options.output_mode == OutputMode::update ? O_RDWR
                                                                    : O_WRONLY | O_APPEND;
        int out = out_pipe[1];
        if (!options.output_path.empty())
            out = open(options.output_path.c_str(), how, 0644);
        int err = err_pipe[1];
        if (!options.error_path.empty())
            err = open(options.error_path.c_str(), how, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0)
            _exit(126);
        place(in, 0);
        place(out, 1);
        place(err, 2);
        if (options.close_input)
            close(0);
        if (options.close_output)
            close(1);
        if (options.close_error)
            close(2);
        if (options.file_size_limit >= 0) {
            const struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                                         static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        if (options.open_files_limit >= 0) {
            const struct rlimit limit = {static_cast<rlim_t>(options.open_files_limit),
                                         static_cast<rlim_t>(options.open_files_limit)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(126);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (child < 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    std::size_t written = 0;
    const bool input_from_file = !options.input_path.empty();
    if (input_from_file || (options.input.empty() && !options.keep_input_open)) {
        close(in_fd);
        in_fd = -1;
    }

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(options.timeout_seconds);
    int status = 0;
    struct rusage usage {};
    bool exited = false;
    while (!exited) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            result.descriptors_when_stopped = descriptors_of(child);
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        bool feeding = in_fd >= 0 && written < options.input.size();
        struct pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {feeding ? in_fd : -1, POLLOUT, 0}};
        // Once both outputs are closed, look at the child every few milliseconds.
        int wait_ms = out_fd < 0 && err_fd < 0 && !feeding ? 5 : static_cast<int>(std::min<long long>(left.count(), 100));
        int ready = poll(fds, 3, wait_ms);
        if (ready > 0) {
            if (out_fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                drain(out_fd, result.out);
            if (err_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                drain(err_fd, result.err);
            if (feeding && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                ssize_t n = write(in_fd, options.input.data() + written, options.input.size() - written);
                if (n > 0)
                    written += static_cast<std::size_t>(n);
                bool broken = n < 0 && errno != EINTR && errno != EAGAIN;  // the tool stopped reading
                if (broken || (written == options.input.size() && !options.keep_input_open)) {
                    close(in_fd);
                    in_fd = -1;
                }
            }
        }
        const bool output_holds = !options.stop_when_waiting_after.empty() &&
                                  result.out.find(options.stop_when_waiting_after) != std::string::npos;
        const bool error_holds = !options.stop_when_error_holds.empty() &&
                                 result.err.find(options.stop_when_error_holds) != std::string::npos;
        if ((output_holds || error_holds) && waits_in_read(child)) {
            result.stopped_waiting = true;
            result.descriptors_when_stopped = descriptors_of(child);
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        if (out_fd < 0 && err_fd < 0) {
            pid_t done = wait4(child, &status, WNOHANG, &usage);
            exited = done == child;
        }
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0)
            close(fd);

    if (!result.timed_out && !result.stopped_waiting) {
        if (WIFEXITED(status))
            result.exit_status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    result.max_rss_kib = usage.ru_maxrss;
    return result;
}

int child_of(int parent, const std::string& program)
{
    for (;;) {
        // A tracer starts children of its own first, to look at the system.
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        int child = 0;
        while (children >> child) {
            std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
            std::string first;
            if (std::getline(command, first, '\0') && first == program)
                return child;
        }
        // Gone, or ended and not yet waited for.
        std::ifstream stat("/proc/" + std::to_string(parent) + "/stat");
        std::string pid;
        std::string name;
        std::string state;
        if (!(stat >> pid >> name >> state) || state == "Z")
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool waits_in_call(int pid, long call)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    return status >> number && number == std::to_string(call);
}
