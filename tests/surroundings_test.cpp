// Starts in which the process around the tool, not the answers, is unusual:
// closed standard streams, files that are not regular, a file-size limit and
// a disk that is full. Each edits the header as asked or leaves it alone.
#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "tool_run.h"

namespace {

const std::string queued = "bytes queued for the FIFO's reader\n";

// Mounts a small tmpfs on the folder given first, copies the SPC file given
// third into it, fills it, runs the command after them, and copies the SPC
// file back out to the second path.
const std::string on_a_full_disk =
    "mount=$1 copy=$2 source=$3; shift 3\n"
    "mount -t tmpfs -o size=128k ruvel-full \"$mount\" || exit 125\n"
    "cat \"$source\" > \"$mount/song.spc\"\n"
    "cat /dev/zero > \"$mount/filler\" 2>/dev/null\n"
    "\"$@\"\n"
    "status=$?\n"
    "cat \"$mount/song.spc\" > \"$copy\"\n"
    "exit $status\n";

class Surroundings : public SpcScratch {
protected:
    void TearDown() override
    {
        if (writer_ > 0) {
            kill(writer_, SIGKILL);
            waitpid(writer_, nullptr, 0);
        }
        SpcScratch::TearDown();
    }

    // Starts a process that opens `fifo` for writing, which blocks until a
    // reader opens it, and then writes `queued`. Returns once it waits in open.
    void start_fifo_writer(const std::string& fifo)
    {
        writer_ = fork();
        ASSERT_GE(writer_, 0);
        if (writer_ == 0) {
            int fd = open(fifo.c_str(), O_WRONLY);
            _exit(fd >= 0 && write(fd, queued.data(), queued.size()) == static_cast<ssize_t>(queued.size()) ? 0 : 1);
        }
        // /proc names the call a process waits in; where it cannot be read,
        // a pause has to do.
        const std::string waiting = std::to_string(SYS_openat) + " ";
        std::ifstream probe("/proc/" + std::to_string(writer_) + "/syscall");
        if (!probe.good()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return;
        }
        std::string call;
        for (int i = 0; i < 200; ++i) {
            probe.clear();
            probe.seekg(0);
            std::getline(probe, call);
            if (call.compare(0, waiting.size(), waiting) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the writer never reached open(): " << call;
    }

    // The writer is still blocked, and its bytes reach the reader that comes.
    void expect_fifo_untouched(const std::string& fifo)
    {
        EXPECT_EQ(waitpid(writer_, nullptr, WNOHANG), 0) << "the FIFO's writer was let go";
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        int status = -1;
        ASSERT_EQ(waitpid(writer_, &status, 0), writer_);
        writer_ = 0;
        EXPECT_EQ(status, 0);
        char data[256];
        ssize_t n = read(fd, data, sizeof data);
        close(fd);
        EXPECT_EQ(std::string(data, n > 0 ? static_cast<std::size_t>(n) : 0), queued);
    }

    pid_t writer_ = 0;
};

// A start, and what it must leave: the status, the output, and every byte of
// the file that the tool was, or would have been, writing.
struct Start {
    bool native_only;  // descriptors, size limits and mounts are the native process's own
    std::string what;
    std::string spc;      // the path the tool is given
    RunOptions options;
    int status;
    std::string out;      // after the banner
    std::string reason;   // on standard error, after the file's name; "" for no line
    std::string checked;  // the file whose bytes are checked afterwards
    Bytes after;
    bool banner = true;   // false for a run that stops before its banner
};

// Each start is a case of its own, named here, so that one that cannot run
// is reported as skipped, with its reason.
class EachStart : public Surroundings, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachStart, WritesTheSevenBytesOrNothing)
{
    // The fields, and the extended tag added after the sound memory.
    const Bytes written = with_bytes(before_, 169, fields_180_10000) + chunk_180_10000;
    const std::string asked = song_prompt + fade_prompt;
    const RunOptions answered{"180\n10000\n"};

    // Read as its own answers after its header, the file would get 7 and 8
    // written.
    const std::string numbers_first = path("numbers-first.spc");
    const Bytes numbers = with_bytes(before_, 256, "7 8 ");
    write_file(numbers_first, numbers);
    RunOptions no_input = answered;
    no_input.close_input = true;

    // A build that binds lazily has the dynamic loader write to standard
    // error while the tool runs; FileNeverTakesAClosedStandardDescriptor
    // looks at the descriptor itself.
    RunOptions no_error = answered;
    no_error.close_error = true;
    no_error.through = {"env", "LD_DEBUG=bindings"};

    const std::string fifo = path("pipe.spc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    const std::string link = path("link.spc");
    ASSERT_EQ(symlink(spc_path_.c_str(), link.c_str()), 0);

    RunOptions limit_0 = answered;
    limit_0.file_size_limit = 0;
    RunOptions limit_172 = answered;
    limit_172.file_size_limit = 172;  // within the fields: the write would be cut in two
    RunOptions limit_176 = answered;
    limit_176.file_size_limit = 176;  // just past the fields, short of the added extended tag
    RunOptions limit_short = answered;
    limit_short.file_size_limit = 66048 + 23;  // one byte short of the added extended tag
    RunOptions limit_end = answered;
    limit_end.file_size_limit = 66048 + 24;

    const std::string mount = path("full");
    const std::string copy = path("full-copy.spc");
    ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
    RunOptions full_disk = answered;
    const std::string source = path("source.spc");
    write_file(source, before_);
    full_disk.through = {"unshare", "-m", "sh", "-c", on_a_full_disk, "sh", mount, copy, source};
    const bool can_mount = run_program({"unshare", "-m", "mount", "-t", "tmpfs", "tmpfs", mount}, {}).exit_status == 0;

    RunOptions no_input_missing = answered;
    no_input_missing.close_input = true;
    RunOptions no_output_nor_error = answered;
    no_output_nor_error.close_output = true;
    no_output_nor_error.close_error = true;
    // The extended tag's intro item ends at 66,068: a limit short of it
    // would cut its write, after the ID666 fields were written.
    const std::string items = path("items.spc");
    const Bytes with_items = before_ + xid6_chunk(xid6_integer(0x30, 60 * 64000));
    write_file(items, with_items);
    RunOptions limit_item = answered;
    limit_item.file_size_limit = 66060;
    // A mount namespace of the run's own, with the scratch folder read-only
    // in it, or with an empty /dev, so that no null device can be opened.
    const char* read_only = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 125\n"
                            "shift; exec \"$@\"\n";
    RunOptions on_read_only = answered;
    on_read_only.through = {"unshare", "-m", "sh", "-c", read_only, "sh", dir_};
    const char* no_dev = "mount -t tmpfs ruvel-dev /dev || exit 125\nexec \"$@\"\n";
    RunOptions without_dev_null = answered;
    without_dev_null.through = {"unshare", "-m", "sh", "-c", no_dev, "sh"};
    without_dev_null.close_error = true;

    // wine cannot look at a FIFO or a device of the host's and finds no
    // file there; NUL names no file on Linux, and a device on Windows.
    const std::string device_reason = ruvel_is_windows() ? "No such file or directory" : "Not a regular file";
    const std::string windows_null_reason = "No such file or directory";
    const Start starts[] = {
        {true, "standard input closed", numbers_first, no_input, 1, song_prompt + song_rejected,
         "No answer before the end of input", numbers_first, numbers},
        {true, "standard error closed", spc_path_, no_error, 0, asked, "", spc_path_, written},
        {false, "a FIFO with a writer waiting", fifo, answered, 1, open_failed, device_reason, spc_path_, before_},
        {false, "/dev/null", "/dev/null", answered, 1, open_failed, device_reason, spc_path_, before_},
        {false, "/dev/zero", "/dev/zero", answered, 1, open_failed, device_reason, spc_path_, before_},
        {false, "the Windows null device", "NUL", answered, 1, open_failed, windows_null_reason, spc_path_, before_},
        {false, "a directory", dir_, answered, 1, open_failed, "Is a directory", spc_path_, before_},
        {true, "a file-size limit of 0", spc_path_, limit_0, 1, asked + write_failed, "File too large", spc_path_, before_},
        {true, "a file-size limit of 172", spc_path_, limit_172, 1, asked + write_failed, "File too large", spc_path_, before_},
        {true, "a file-size limit of 176", spc_path_, limit_176, 1, asked + write_failed, "File too large", spc_path_,
         before_},
        {true, "a file-size limit one byte short of the extended tag added", spc_path_, limit_short, 1,
         asked + write_failed, "File too large", spc_path_, before_},
        {true, "a file-size limit at the extended tag's end", spc_path_, limit_end, 0, asked, "", spc_path_, written},
        {false, "a symbolic link to a regular file", link, answered, 0, asked, "", spc_path_, written},
        {true, "standard input closed and a missing file", path("missing.spc"), no_input_missing, 1, open_failed,
         "No such file or directory", spc_path_, before_},
        {true, "standard output and error closed", spc_path_, no_output_nor_error, 1, "", "", spc_path_, before_,
         false},
        {true, "a file-size limit short of an extended item", items, limit_item, 1, asked + write_failed,
         "File too large", items, with_items},
        {true, "a read-only mount", spc_path_, on_read_only, 1, open_failed, "Read-only file system", spc_path_,
         before_},
        {true, "no null device for a closed standard error", spc_path_, without_dev_null, 1, "", "", spc_path_,
         before_, false},
        // Written in place, the fields take no new space.
        {true, "a full disk", mount + "/song.spc", full_disk, 0, asked, "", copy, written},
    };
    const Start* found = nullptr;
    for (const Start& start : starts)
        if (start.what == GetParam())
            found = &start;
    ASSERT_NE(found, nullptr) << "no start named " << GetParam();
    const Start& start = *found;
    if (start.native_only && !ruvel_launcher().empty())
        GTEST_SKIP() << "under a launcher, descriptors, size limits and mounts are the launcher's";
    if ((start.checked == copy || !start.options.through.empty()) && !can_mount)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (this needs root)";
    if (start.spc == fifo)
        start_fifo_writer(fifo);
    write_file(spc_path_, before_);
    expect_output(run_ruvel({start.spc}, start.options), start.status, (start.banner ? banner : "") + start.out,
                  start.reason.empty() ? "" : reason_line(start.spc, start.reason));
    EXPECT_EQ(difference(read_file(start.checked), start.after), "");
    if (start.spc == fifo)
        expect_fifo_untouched(fifo);
}

// A test name from a start's own: its letters and digits, the rest as _.
std::string start_name(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name;
    for (const char* c = info.param; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Surroundings, EachStart,
                         ::testing::Values("standard input closed", "standard error closed",
                                           "a FIFO with a writer waiting", "/dev/null", "/dev/zero",
                                           "the Windows null device", "a directory", "a file-size limit of 0",
                                           "a file-size limit of 172", "a file-size limit of 176",
                                           "a file-size limit one byte short of the extended tag added",
                                           "a file-size limit at the extended tag's end",
                                           "a symbolic link to a regular file", "a full disk",
                                           "standard input closed and a missing file",
                                           "standard output and error closed",
                                           "a file-size limit short of an extended item", "a read-only mount",
                                           "no null device for a closed standard error"),
                         start_name);

TEST_F(Surroundings, FileNeverTakesAClosedStandardDescriptor)
{
    if (!ruvel_launcher().empty())
        GTEST_SKIP() << "under a launcher: /proc shows the launcher's descriptors, not the tool's";
    // Seen while the tool waits for its first answer, where anything written
    // to standard error would otherwise land in the header.
    RunOptions no_error;
    no_error.keep_input_open = true;
    no_error.close_error = true;
    no_error.stop_when_waiting_after = banner + song_prompt;
    RunResult run = run_ruvel({spc_path_}, no_error);
    ASSERT_TRUE(run.stopped_waiting) << "the tool did not wait for its answer";
    ASSERT_EQ(run.descriptors_when_stopped.size(), 3U);
    EXPECT_EQ(run.descriptors_when_stopped[2], "/dev/null");
    EXPECT_EQ(difference(read_file(spc_path_), before_), "");
}

} // namespace
