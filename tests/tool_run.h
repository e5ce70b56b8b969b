#ifndef RUVEL_TESTS_TOOL_RUN_H
#define RUVEL_TESTS_TOOL_RUN_H

#include <string>
#include <utility>
#include <vector>

// How an output file is opened: anew, for update in place (as the shell's
// `1<>` does) or for appending (`>>`).
enum class OutputMode { truncate, update, append };

// How the tool is started for one run.
struct RunOptions {
    RunOptions(std::string answers = "") : input(std::move(answers)) {}
    std::string input;               // written to standard input through a pipe
    bool keep_input_open = false;    // leave the pipe open after `input`, so a wait shows as a timeout
    std::string input_path;          // when set, standard input is this file instead
    std::string output_path;         // when set, standard output goes to this file instead
    std::string error_path;          // when set, standard error goes to this file instead
    OutputMode output_mode = OutputMode::truncate;  // how either file is opened
    bool close_output = false;       // start with standard output closed
    bool close_input = false;        // start with standard input closed
    bool close_error = false;        // start with standard error closed
    long long file_size_limit = -1;  // when not -1, the soft and hard RLIMIT_FSIZE, in bytes
    long long open_files_limit = -1; // when not -1, the soft and hard RLIMIT_NOFILE
    std::vector<std::string> through;  // a command that starts the tool, its arguments after it
    std::string working_dir;         // when set, the run starts in this directory
    // When set, the run is stopped once standard output holds this text and
    // the tool then waits in a read of its standard input, as /proc shows.
    std::string stop_when_waiting_after;
    // The same for standard error holding this text.
    std::string stop_when_error_holds;
    double timeout_seconds = 20;
};

// What the run left behind.
struct RunResult {
    int exit_status = -1;  // -1 unless the tool exited on its own
    int signal = 0;        // the signal that ended it, if one did
    bool timed_out = false;
    bool stopped_waiting = false;  // stopped as `stop_when_waiting_after` asks
    std::string out;
    std::string err;
    long max_rss_kib = 0;
    // Where descriptors 0, 1 and 2 of a run that timed out or was stopped
    // waiting pointed just before it was stopped, as /proc shows them.
    std::vector<std::string> descriptors_when_stopped;
};

// The tool under test: $RUVEL_BINARY, or the one this build made.
std::string ruvel_binary();
// A program that starts it, such as an emulator, with any arguments of its
// own: $RUVEL_LAUNCHER, split at spaces, or "" for none.
std::string ruvel_launcher();
// The same split into the program and its arguments.
std::vector<std::string> ruvel_launcher_command();
// The command line that starts the tool with `args`.
std::vector<std::string> ruvel_command(const std::vector<std::string>& args);
// True when the tool under test is a Windows build.
bool ruvel_is_windows();
// The tool's console text as the tool under test writes it: "\r\n" line ends
// from a Windows build, "\n" otherwise.
std::string console_text(const std::string& text);

// A command that starts the tool with its calls on the file `path` changed by
// strace's fault injection, as each injection says: `call` (pread64,
// pwrite64, read, ftruncate; named as the native build makes them), and what
// strace does to it ("error=EIO:when=2", "retval=1:when=1"). strace follows
// the launcher's processes too. LeakSanitizer, in a sanitized build, cannot
// work under a tracer, and is turned off.
struct Injection {
    std::string call;
    std::string what;
};
std::vector<std::string> with_injected_calls(const std::string& path, const std::vector<Injection>& injections);
// The tool with its `call`s on `path`, counted from 1, failing with `error`
// as `when` says ("2", "3..5", "2+").
std::vector<std::string> with_failing_calls(const std::string& path, const std::string& call, const std::string& error,
                                            const std::string& when);
// The same with the `when`-th call held back `microseconds` before it is made.
std::vector<std::string> with_delayed_call(const std::string& path, const std::string& call, int microseconds,
                                           int when);
// Whether with_failing_calls reaches the tool under test: strace is here, and
// the tool runs natively or under wine, whose calls on the file are all the
// tool's (qemu's are its own).
bool calls_can_fail();

// Starts the tool with `args` after its name, its standard input from the
// file `input`, its output and errors to the null device, and returns its
// process without waiting, for a test that stops it or runs it beside
// another.
// With `through`, the command that starts the tool (see RunOptions).
int start_quietly(const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::string>& through = {});

// The process that `parent` started that runs `program`, once it runs it;
// -1 where `parent` ends first.
int child_of(int parent, const std::string& program);

// True when `pid` waits in the system call numbered `call`, as /proc shows.
bool waits_in_call(int pid, long call);

// Runs the tool with `args` after its name.
RunResult run_ruvel(const std::vector<std::string>& args, const RunOptions& options = {});

// `argv` as execvp takes it: pointers into the strings, then a null.
std::vector<char*> exec_arguments(const std::vector<std::string>& argv);

// Starts `argv` with the given standard streams and waits for it.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options);

#endif
