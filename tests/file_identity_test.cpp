// The file the tool writes is the one named, from the open to the write: not
// a FIFO or device swapped in for it, not its own standard output or error,
// not a copy left behind when the name was given to another file.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "terminal.h"
#include "tool_run.h"

namespace {

class FileIdentity : public SpcScratch {};

// Points `name` at `target` and back at `regular` as fast as it can, each
// step one rename of a fresh symbolic link, until told to stop.
void swap_until(const std::atomic<bool>& stop, const std::string& name, const std::string& regular,
                const std::string& target)
{
    const std::string fresh = name + ".next";
    for (bool to_target = true; !stop; to_target = !to_target) {
        (void)unlink(fresh.c_str());
        if (symlink(to_target ? target.c_str() : regular.c_str(), fresh.c_str()) == 0)
            (void)rename(fresh.c_str(), name.c_str());
    }
}

// Swapped with a FIFO, or with /dev/null.
class SwappedPath : public FileIdentity, public ::testing::WithParamInterface<bool> {};

TEST_P(SwappedPath, NeverOpensTheFifoOrTheDevice)
{
    // A writer waits in open() on the FIFO; a run that opened the FIFO for
    // reading or writing would let it go, and one that opened /dev/null
    // would find no SPC file in it. Each run edits the regular file,
    // refuses the name, or refuses to write when the name has moved on by
    // then; which one is left to the race.
    const std::string fifo = path("pipe");
    const std::string regular = path("regular.spc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string edited_out = console_text(banner + song_prompt + fade_prompt);
    const std::string refused_out = console_text(banner + open_failed);
    const std::string moved_out = console_text(banner + song_prompt + fade_prompt + write_failed);
    const std::string target = GetParam() ? fifo : std::string("/dev/null");
    // Windows keeps its pipes apart from files, where no file's path leads.
    if (target == fifo && ruvel_is_windows())
        GTEST_SKIP() << "under wine, asking what a path names opens a Unix FIFO";
    write_file(regular, before_);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    std::atomic<bool> stop{false};
    std::thread swapper(swap_until, std::cref(stop), spc_path_, regular, target);
    // Far more runs than a tool that checks the path and then opens it
    // needs to lose the race (about one run in six here).
    const int runs = ruvel_launcher().empty() ? 300 : 40;
    int edited = 0;
    int moved = 0;
    int refused = 0;
    bool released = false;
    bool other = false;
    for (int i = 0; i < runs && !released && !other; ++i) {
        RunOptions options{"180\n10000\n"};
        options.timeout_seconds = 10;
        const RunResult run = run_ruvel({spc_path_}, options);
        if (run.exit_status == 0 && run.out == edited_out)
            ++edited;
        else if (run.exit_status == 1 && run.out == refused_out)
            ++refused;
        else if (run.exit_status == 1 && run.out == moved_out)
            ++moved;
        else
            other = true;
        EXPECT_FALSE(other) << "run " << i << ": status " << run.exit_status << ", output " << run.out;
        released = waitpid(writer, nullptr, WNOHANG) == writer;
    }
    stop = true;
    swapper.join();
    if (!released) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    EXPECT_FALSE(released) << "a run opened the FIFO and let its writer go";
    if (released || other)
        return;
    EXPECT_GT(edited + moved, 0) << "no run reached the regular file";
    EXPECT_GT(refused, 0) << "no run met the other file";
    EXPECT_EQ(difference(read_file(regular), edited > 0 ? with_bytes(before_, 169, fields_180_10000) + chunk_180_10000 : before_),
              "");
}

INSTANTIATE_TEST_SUITE_P(FileIdentity, SwappedPath, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithAFifo" : "WithDevNull");
                         });

struct StreamCase {
    std::string what;
    bool on_error;  // standard error rather than standard output
    OutputMode mode;
};

TEST_F(FileIdentity, StandardOutputOrErrorOnTheFileStopsBeforeTheBanner)
{
    // Under wine a descriptor handed down from a Unix shell has no file
    // index; the tool compares the final path names there.
    const StreamCase cases[] = {
        {"standard output for update, 1<>", false, OutputMode::update},
        {"standard output appending, >>", false, OutputMode::append},
        {"standard error appending, 2>>", true, OutputMode::append},
        {"standard error for update, 2<>", true, OutputMode::update},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(spc_path_, before_);
        RunOptions options{"180 10000\n"};
        (c.on_error ? options.error_path : options.output_path) = spc_path_;
        options.output_mode = c.mode;
        const RunResult run = run_ruvel({spc_path_}, options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(difference(read_file(spc_path_), before_), "");
    }
    if (ruvel_is_windows())
        return;  // a symbolic link is made by the Unix side, which wine does not follow as Windows would
    // A link to the file is the same file.
    const std::string link = path("link.spc");
    ASSERT_EQ(symlink(spc_path_.c_str(), link.c_str()), 0);
    RunOptions options{"180 10000\n"};
    options.output_path = spc_path_;
    options.output_mode = OutputMode::append;
    EXPECT_EQ(run_ruvel({link}, options).exit_status, 1);
    EXPECT_EQ(difference(read_file(spc_path_), before_), "");
}

// Only the same file on the same file system is the tool's own output: not
// a file that merely shares its number with the null device the output
// goes to, on a file system of its own.
TEST_F(FileIdentity, AFileThatSharesItsNumberWithTheOutputIsWritten)
{
    struct stat null_device {};
    const std::string disk = path("disk");
    if (stat("/dev/null", &null_device) != 0 || !mount_tmpfs("disk", "1m"))
        GTEST_SKIP() << "a file system of the test's own is a tmpfs, which only root may mount";
    // A fresh tmpfs numbers its files from 2 on.
    std::string spc;
    for (int i = 0; i < 16 && spc.empty(); ++i) {
        const std::string name = disk + "/" + std::to_string(i) + ".spc";
        write_file(name, before_);
        struct stat file {};
        if (stat(name.c_str(), &file) == 0 && file.st_ino == null_device.st_ino)
            spc = name;
    }
    if (spc.empty())
        GTEST_SKIP() << "no file on the tmpfs got the null device's number";
    RunOptions options{"180 10000\n"};
    options.output_path = "/dev/null";
    expect_output(run_ruvel({spc}, options), 0, "", "");
    EXPECT_EQ(difference(read_file(spc), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000), "");
    write_file(spc, before_);
    RunOptions listed{"180 10000 " + spc + "\n"};
    listed.output_path = "/dev/null";
    expect_output(run_ruvel({"--list", "-"}, listed), 0, "", "");
    EXPECT_EQ(difference(read_file(spc), with_bytes(before_, 169, fields_180_10000) + chunk_180_10000), "");
}

TEST_F(FileIdentity, OpensAgainOnlyThroughTheKernelsOwnProc)
{
    // A tmpfs over /proc, in a mount namespace of the run's own, whose
    // /proc/self/fd/N lead to a FIFO that a writer waits on: opening one
    // would release the writer, or wait for one.
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "under a launcher, /proc is read by the launcher too";
    if (run_program({"unshare", "-m", "true"}, {}).exit_status != 0)
        GTEST_SKIP() << "no mount namespace can be made here (this needs root)";
#ifdef RUVEL_SANITIZED
    GTEST_SKIP() << "the sanitizers read /proc themselves";
#endif
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    const std::string over_proc =
        "mount -t tmpfs ruvel-proc /proc || exit 125\n"
        "mkdir -p /proc/self/fd\n"
        "for fd in 3 4 5 6 7 8 9; do ln -s \"$1\" /proc/self/fd/$fd; done\n"
        "shift; exec \"$@\"\n";
    std::vector<std::string> show = {"unshare", "-m", "sh", "-c", over_proc, "sh", fifo};
    for (const std::string& word : ruvel_command({"--show", spc_path_}))
        show.push_back(word);
    RunOptions options;
    options.timeout_seconds = 10;
    const RunResult run = run_program(show, options);
    const bool released = waitpid(writer, nullptr, WNOHANG) == writer;
    if (!released) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    if (run.exit_status == 125)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    expect_output(run, 1, "", reason_line(spc_path_, "Operation not supported"));
    EXPECT_FALSE(released) << "the FIFO's writer was let go";
}

// The tool on a terminal, its file replaced or removed while it waits.
class FileReplaced : public Terminal {
protected:
    void SetUp() override
    {
        Terminal::SetUp();
        spc_path_ = path("song.spc");
        write_file(spc_path_, before_);
        old_copy_ = path("old.spc");
        ASSERT_EQ(link(spc_path_.c_str(), old_copy_.c_str()), 0);  // to see the old file afterwards
        start(ruvel_command({spc_path_}), ruvel_is_windows());
        ASSERT_TRUE(wait_to_show(song_prompt)) << "shown: " << shown();
    }
    // Answers both questions and expects the write to be refused, for
    // `reason`.
    void expect_refused(const std::string& reason)
    {
        type(ruvel_is_windows() ? "180\r10000\r" : "180\n10000\n");
        EXPECT_TRUE(wait_to_show(write_failed)) << "shown: " << shown();
        EXPECT_EQ(exit_status_past_its_window(ruvel_is_windows(), text::press_enter), 1);
        EXPECT_TRUE(shows_unwrapped(reason_line(spc_path_, reason))) << "shown: " << shown();
        EXPECT_EQ(difference(read_file(old_copy_), before_), "");
    }
    const Bytes before_ = spc_image();
    std::string spc_path_;
    std::string old_copy_;
};

TEST_F(FileReplaced, ByAnEditorThatSavesByRename)
{
    const Bytes saved = with_bytes(before_, 46, "saved by an editor");
    const std::string temporary = path("song.spc~");
    write_file(temporary, saved);
    ASSERT_EQ(std::rename(temporary.c_str(), spc_path_.c_str()), 0);
    expect_refused("Replaced or renamed while the answers were awaited");
    EXPECT_EQ(difference(read_file(spc_path_), saved), "");
}

TEST_F(FileReplaced, ByRemovingIt)
{
    ASSERT_EQ(unlink(spc_path_.c_str()), 0);
    expect_refused("No such file or directory");
    EXPECT_FALSE(file_exists(spc_path_));
}

} // namespace
