// A run writes only into the file as it read it, and writes the whole change
// or none of it: a file changed while the answers were awaited is left
// alone, a failed write puts back what was written before it, two runs never
// mix their writes, and a stop lands before the first write or after the last.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expected_output.h"
#include "scratch.h"
#include "terminal.h"
#include "tool_run.h"

namespace {

constexpr std::size_t chunk_offset = 66048;

// A text tag with an intro and a fade item in its extended tag, and one in
// binary: every kind of field a run writes.
Bytes text_with_items()
{
    Bytes image = with_bytes(spc_image(), 35, "\x1A");
    image = with_bytes(image, 158, Bytes("01/23/2005\0" "060" "5000\0", 19));
    image = with_bytes(image, 210, Bytes(1, '\0'));
    return image + xid6_chunk(xid6_integer(0x30, 60 * 64000) + xid6_integer(0x33, 5000 * 64));
}

Bytes binary_with_items()
{
    return with_bytes(spc_image(), 169, Bytes("\x3C\x00\x00" "\x88\x13\x00\x00", 7)) +
           xid6_chunk(xid6_integer(0x30, 60 * 64000) + xid6_integer(0x33, 5000 * 64));
}

// The file after the answers 180 and 10000.
Bytes text_written(const Bytes& before)
{
    const Bytes fields = with_bytes(before, 169, Bytes("180" "10000", 8));
    return with_bytes(with_bytes(fields, chunk_offset + 12, little_endian(180 * 64000, 4)), chunk_offset + 20,
                      little_endian(10000 * 64, 4));
}

Bytes binary_written(const Bytes& before)
{
    const Bytes fields = with_bytes(before, 169, fields_180_10000);
    return with_bytes(with_bytes(fields, chunk_offset + 12, little_endian(180 * 64000, 4)), chunk_offset + 20,
                      little_endian(10000 * 64, 4));
}

// The tool on a terminal, its file changed in place while it waits.
class ChangedMeanwhile : public Terminal {
protected:
    void SetUp() override
    {
        Terminal::SetUp();
        spc_path_ = path("song.spc");
    }
    const Bytes before_ = text_with_items();
    std::string spc_path_;

public:
    struct Change {
        std::string what;
        Bytes now;  // what the file holds when the answers come
    };

protected:
    // The run on `before`, changed in place to `c.now` while it waits, writes
    // nothing and says so.
    void expect_left_alone(const Bytes& before, const Change& c)
    {
        SCOPED_TRACE(c.what);
        const bool windows = ruvel_is_windows();
        write_file(spc_path_, before);
        start(ruvel_command({spc_path_}), windows);
        ASSERT_TRUE(wait_to_show(song_prompt)) << "shown: " << shown();
        write_file(spc_path_, c.now);  // in place: the same file, new bytes
        type(windows ? "180\r10000\r" : "180\n10000\n");
        EXPECT_TRUE(wait_to_show(write_failed)) << "shown: " << shown();
        EXPECT_EQ(exit_status_past_its_window(windows, text::press_enter), 1);
        EXPECT_TRUE(shows_unwrapped(reason_line(spc_path_, "Changed while the answers were awaited")))
            << "shown: " << shown();
        EXPECT_EQ(difference(read_file(spc_path_), c.now), "");
    }
};
using Change = ChangedMeanwhile::Change;

TEST_F(ChangedMeanwhile, NothingIsWrittenIntoAFileThatNoLongerHoldsWhatWasRead)
{
    const Change changes[] = {
        {"another file copied over it", with_bytes(binary_with_items(), 46, "another song")},
        {"emptied", ""},
        {"cut after its header", before_.substr(0, 256)},
        {"its signature overwritten", with_bytes(before_, 0, "SNES-SPC700 Sound File Dat!")},
        {"a byte of its header changed", with_bytes(before_, 46, "X")},
        {"an extended item's value changed", with_bytes(before_, chunk_offset + 12, little_endian(1, 4))},
        {"an item added to the extended tag, the size the same",
         with_bytes(before_, chunk_offset + 16, Bytes("\x30\x04\x04\x00", 4))},
        {"grown by a byte", before_ + "x"},
        {"an APE tag appended", before_ + ape_tag({ape_item("Spc_length", "1000")})},
    };
    for (const Change& c : changes)
        expect_left_alone(before_, c);
}

TEST_F(ChangedMeanwhile, NothingIsWrittenWhenTheApeTagChanged)
{
    const Bytes ape = ape_tag({ape_item("Title", "t"), ape_item("Spc_length", "83000"), ape_item("Spc_fade", "7000")});
    const Bytes before = before_ + ape;
    const std::size_t tag = before_.size();
    const Change changes[] = {
        {"a time's value changed", with_bytes(before, tag + ape.find("83000"), "83001")},
        {"a key changed", with_bytes(before, tag + ape.find("Title"), "Tithe")},
        {"the header's count changed", with_bytes(before, tag + 16, little_endian(9, 4))},
    };
    for (const Change& c : changes)
        expect_left_alone(before, c);
    // A value the change neither reads nor writes may change: the run writes
    // only what it read under its lock, and the new title stays.
    const bool windows = ruvel_is_windows();
    write_file(spc_path_, before);
    start(ruvel_command({spc_path_}), windows);
    ASSERT_TRUE(wait_to_show(song_prompt)) << "shown: " << shown();
    const std::size_t title = tag + ape.find('t', ape.find("Title") + 5);
    write_file(spc_path_, with_bytes(before, title, "u"));
    type(windows ? "180\r10000\r" : "180\n10000\n");
    EXPECT_EQ(exit_status_past_its_window(windows, text::press_enter), 0);
    EXPECT_EQ(difference(read_file(spc_path_),
                         text_written(before_) + ape_tag({ape_item("Title", "u"), ape_item("Spc_length", "180000"),
                                                          ape_item("Spc_fade", "10000")})),
              "");
}

// Runs the tool under strace with its writes into the file, from the
// `first`-th to the `last`-th, made to fail with ENOSPC: the ID666 fields are
// the first, each extended item one more, then what puts them back.
RunResult run_with_failing_writes(const std::string& spc, int first, int last)
{
    RunOptions options{"180\n10000\n"};
    options.through = with_failing_calls(spc, "pwrite64", "ENOSPC", std::to_string(first) + ".." + std::to_string(last));
    return run_ruvel({spc}, options);
}

class FailedWrite : public SpcScratch {
protected:
    void SetUp() override
    {
        SpcScratch::SetUp();
        if (!calls_can_fail())
            GTEST_SKIP() << "strace is not installed, or would count qemu's calls";
    }
};

struct FailedCase {
    std::string what;
    Bytes before;
    int first;  // the write that fails first
    int last;
};

TEST_F(FailedWrite, PutsBackEveryFieldWrittenBeforeIt)
{
    const std::string asked = song_prompt + fade_prompt + write_failed;
    const std::string reason = reason_line(spc_path_, "No space left on device");
    const FailedCase cases[] = {
        {"the ID666 fields of a text tag", text_with_items(), 1, 1},
        {"the intro item, after the ID666 fields", text_with_items(), 2, 2},
        {"the fade item, after the intro", binary_with_items(), 3, 3},
        {"the extended tag added after the sound memory", spc_image(), 2, 2},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(spc_path_, c.before);
        expect_output(run_with_failing_writes(spc_path_, c.first, c.last), 1, banner + asked, reason);
        EXPECT_EQ(difference(read_file(spc_path_), c.before), "");
    }
}

// A failing call, and what the run tells of it.
struct Told {
    std::string what;
    Bytes before;
    std::string call;   // made to fail with `error`, the `when`-th time
    std::string error;
    std::string when;
    bool asked;         // the failure comes after the answers
    std::string reason;
};

TEST_F(FailedWrite, EachFailureIsToldAsItIs)
{
    const Bytes ape = spc_image() + ape_tag({ape_item("Spc_length", "83000")});
    Bytes items;
    for (int i = 0; i < 17; ++i)
        items += xid6_integer(0x30, 60 * 64000);
    const Bytes many_items = spc_image() + xid6_chunk(items);
    // wine passes the kernel's EFBIG on to ruvel.exe as a device's failure.
    const std::string too_large = ruvel_is_windows() ? "Input/output error" : "File too large";
    const Told cases[] = {
        {"an input/output error on the ID666 fields", spc_image(), "pwrite64", "EIO", "1", true, "Input/output error"},
        {"a file too large for the extended tag added", spc_image(), "pwrite64", "EFBIG", "2", true, too_large},
        {"a read error in the check before writing", spc_image(), "pread64", "EIO", "2", true, "Input/output error"},
        {"a read error in the APE tag", ape, "pread64", "EIO", "2", false, "Input/output error"},
        {"a read error in the walk that writes the items, where a chunk has more than the read keeps",
         many_items, "pread64", "EIO", "5", true, "Input/output error"},
        // Nothing of the change reached the file, though putting it back
        // failed as well: no part of it is there.
        {"every write failing, the ones that put the earlier back too", binary_with_items(), "pwrite64", "EIO",
         "1+", true, "Input/output error"},
        {"every write failing, in an APE tag", ape, "pwrite64", "EIO", "1+", true, "Input/output error"},
        // Told once, not waited on for ever.
        {"a lock that cannot be had", binary_with_items(), "flock", "ENOLCK", "1+", true, "No locks available"},
    };
    for (const Told& c : cases) {
        SCOPED_TRACE(c.what);
        if (ruvel_is_windows() && c.call == "flock")
            continue;  // wine locks through its server
        write_file(spc_path_, c.before);
        RunOptions options{"180\n10000\n"};
        options.through = with_failing_calls(spc_path_, c.call, c.error, c.when);
        expect_output(run_ruvel({spc_path_}, options), 1,
                      banner + (c.asked ? song_prompt + fade_prompt + write_failed : open_failed),
                      reason_line(spc_path_, c.reason));
        EXPECT_EQ(difference(read_file(spc_path_), c.before), "");
    }
    // A write that comes back short is a failure too. (On Windows the C
    // library writes the rest itself.)
    if (ruvel_is_windows())
        return;
    write_file(spc_path_, spc_image());
    RunOptions short_write{"180\n10000\n"};
    short_write.through = with_injected_calls(spc_path_, {{"pwrite64", "retval=1:when=1"}});
    expect_output(run_ruvel({spc_path_}, short_write), 1, banner + song_prompt + fade_prompt + write_failed,
                  reason_line(spc_path_, "No space left on device"));
    EXPECT_EQ(difference(read_file(spc_path_), spc_image()), "");
}

TEST_F(FailedWrite, AReadErrorOnTheAnswersIsTold)
{
    const std::string answers = path("answers.txt");
    for (const std::string when : {"1", "2"}) {
        SCOPED_TRACE("read " + when);
        write_file(spc_path_, spc_image());
        // The fade length is read by a second read where the first ends with
        // the song length (and by a third under wine, whose second finds the
        // end): every read from then on fails.
        write_file(answers, when == "1" ? "180 10000\n" : "180\n");
        RunOptions options;
        options.input_path = answers;
        options.through = with_failing_calls(answers, "read", "EIO", when + "+");
        const std::string asked = when == "1" ? song_prompt + rejected_line(text::song_rejected, 16777215)
                                              : song_prompt + fade_prompt + rejected_line(text::fade_rejected, 2147483647);
        expect_output(run_ruvel({spc_path_}, options), 1, banner + asked, reason_line(spc_path_, "Input/output error"));
        EXPECT_EQ(difference(read_file(spc_path_), spc_image()), "");
    }
}

TEST_F(FailedWrite, AnApeTagWrittenInPlacePutsBackItsOldBytes)
{
    // Two time values far apart, each written where it stands: the second
    // write fails, and the first is put back.
    const Bytes cover = ape_item("Cover Art (Front)", Bytes(8192, '\x89'), 2);
    const Bytes before = binary_with_items() +
                         ape_tag({ape_item("Spc_length", "0083000"), cover, ape_item("Spc_fade", "0007000")});
    write_file(spc_path_, before);
    expect_output(run_with_failing_writes(spc_path_, 5, 5), 1, banner + song_prompt + fade_prompt + write_failed,
                  reason_line(spc_path_, "No space left on device"));
    EXPECT_EQ(difference(read_file(spc_path_), before), "");
    // With them all, both are written.
    expect_output(run_ruvel({spc_path_}, {"180\n10000\n"}), 0, banner + song_prompt + fade_prompt);
    EXPECT_EQ(difference(read_file(spc_path_),
                         binary_written(binary_with_items()) +
                             ape_tag({ape_item("Spc_length", "0180000"), cover, ape_item("Spc_fade", "0010000")})),
              "");
}

// A write that fails, and a part of putting it back that fails too: what the
// file holds then, and the run says so.
struct PartlyCase {
    std::string what;
    Bytes before;
    std::vector<std::string> through;
    Bytes after;
    bool under_wine;  // false where wine's server makes the failing call, out of strace's reach
};

TEST_F(FailedWrite, SaysSoWhenPuttingBackFailsToo)
{
    const Bytes items = binary_with_items();
    const Bytes cover = ape_item("Cover Art (Front)", Bytes(8192, '\x89'), 2);
    const auto in_place = [&](const std::string& song) {
        return items + ape_tag({ape_item("Spc_length", song), cover, ape_item("Spc_fade", "0007000")});
    };
    // The tag grows: the extended tag goes in before it, in one write with it.
    const Bytes grows = spc_image() + ape_tag({ape_item("Spc_length", "83000"), ape_item("Spc_fade", "7000")});
    const std::vector<std::string> cut_fails =
        with_injected_calls(spc_path_, {{"pwrite64", "error=ENOSPC:when=2"}, {"ftruncate", "error=EIO"}});
    // More intro items than the undo keeps the old values of (1024): the
    // last one's write fails, and those past the kept ones stay written.
    Bytes many_before;
    Bytes many_after;
    for (int i = 0; i < 1100; ++i) {
        many_before += xid6_integer(0x30, 60 * 64000);
        many_after += xid6_integer(0x30, (i >= 1024 && i < 1099 ? 180 : 60) * 64000);
    }
    const PartlyCase cases[] = {
        // Then the ID666 fields are put back, and the messages come after.
        {"the fade item's write, and those that put it and the intro back", items,
         with_failing_calls(spc_path_, "pwrite64", "ENOSPC", "3..5"),
         with_bytes(items, chunk_offset + 12, little_endian(180 * 64000, 4)), true},
        {"the APE fade's write in place, and the one that puts the song back", in_place("0083000"),
         with_failing_calls(spc_path_, "pwrite64", "ENOSPC", "5..7+2"), in_place("0180000"), true},
        {"the last of 1100 intro items", spc_image() + xid6_chunk(many_before),
         with_failing_calls(spc_path_, "pwrite64", "ENOSPC", "1101"), spc_image() + xid6_chunk(many_after), true},
    };
    for (const PartlyCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (ruvel_is_windows() && !c.under_wine)
            continue;
        write_file(spc_path_, c.before);
        RunOptions options{"180\n10000\n"};
        options.through = c.through;
        expect_output(run_ruvel({spc_path_}, options), 1, banner + song_prompt + fade_prompt + write_failed,
                      reason_line(spc_path_, "No space left on device; the file holds part of the change"));
        EXPECT_EQ(difference(read_file(spc_path_), c.after), "");
    }
    // The grown APE tag's write fails, and so does the cut back to the old
    // end; but the tag never reached the file, nor did it grow: no part of
    // the change is there, and none is told.
    if (ruvel_is_windows())
        return;
    write_file(spc_path_, grows);
    RunOptions options{"180\n10000\n"};
    options.through = cut_fails;
    expect_output(run_ruvel({spc_path_}, options), 1, banner + song_prompt + fade_prompt + write_failed,
                  reason_line(spc_path_, "No space left on device"));
    EXPECT_EQ(difference(read_file(spc_path_), grows), "");
}

TEST_F(FailedWrite, AReadErrorInTheExtendedTagWritesNothing)
{
    // The header is the first read of the file, the chunk the second.
    const Bytes before = binary_with_items();
    write_file(spc_path_, before);
    RunOptions options{"180\n10000\n"};
    options.through = with_failing_calls(spc_path_, "pread64", "EIO", "2");
    expect_output(run_ruvel({spc_path_}, options), 1, banner + open_failed,
                  reason_line(spc_path_, "Input/output error"));
    EXPECT_EQ(difference(read_file(spc_path_), before), "");
}

TEST(ReadError, IsToldByARunAndByShow)
{
    // The process's own memory reads as a regular file whose first page
    // cannot be read.
    if (ruvel_is_windows() || !ruvel_launcher().empty())
        GTEST_SKIP() << "/proc/self/mem would be the launcher's, or is not there";
    expect_output(run_ruvel({"--show", "/proc/self/mem"}, {}), 1, "",
                  reason_line("/proc/self/mem", "Input/output error"));
    expect_output(run_ruvel({"/proc/self/mem"}, {"180 10000\n"}), 1, banner + open_failed,
                  reason_line("/proc/self/mem", "Input/output error"));
}

// A disk that is really full: a small tmpfs of the test's own, where the
// tests may mount one (as root), so that a write fails as it does for a
// user, under wine too, where no call of the tool can be made to fail.
class FullDisk : public Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        disk_ = path("disk");
        if (!mount_tmpfs("disk", "256k"))
            GTEST_SKIP() << "a full disk needs a tmpfs of its own, which only root may mount";
    }
    // Fills what is left of the disk.
    void fill()
    {
        const int fd = open((disk_ + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        (void)close(fd);
    }
    std::string disk_;
};

TEST_F(FullDisk, AGrowingWriteIsToldAndTheFileIsPutBackAndCut)
{
    // The extended tag added goes in front of the APE tag, which moves 24
    // bytes on: past the end of the file's last page, which the disk cannot
    // give. The file's 69,622 bytes leave 10 of its 17th page, so that the
    // write comes back short having grown the file, and the undo must cut it.
    Bytes before;
    for (std::size_t filler = 3000; before.size() != 69622; filler += 69622 - before.size())
        before = spc_image() + ape_tag({ape_item("Spc_length", "83000"), ape_item("Comment", Bytes(filler, 'c'))});
    const std::string spc = disk_ + "/song.spc";
    write_file(spc, before);
    fill();
    expect_output(run_ruvel({spc}, RunOptions{"180\n10000\n"}), 1, banner + song_prompt + fade_prompt + write_failed,
                  reason_line(spc, "No space left on device"));
    EXPECT_EQ(difference(read_file(spc), before), "");
}

class WholeChange : public SpcScratch {
protected:
    void SetUp() override
    {
        SpcScratch::SetUp();
        if (!ruvel_launcher().empty())
            GTEST_SKIP() << "locks and signals are those of the native process";
    }
};

TEST_F(WholeChange, WaitsForAnotherHoldersLockBeforeWriting)
{
    const Bytes before = binary_with_items();
    write_file(spc_path_, before);
    const int held = open(spc_path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string answers = path("answers.txt");
    write_file(answers, "180\n10000\n");
    const pid_t tool = start_quietly({spc_path_}, answers);
    ASSERT_GT(tool, 0);
    // Until the tool waits for the lock, or has ended without waiting.
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && !waits_in_call(tool, SYS_flock)) {
        ended = waitpid(tool, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ended, 0) << "the run ended without waiting for the lock";
    EXPECT_EQ(difference(read_file(spc_path_), before), "") << "written while another held the lock";
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    if (ended == 0) {
        ASSERT_EQ(waitpid(tool, &status, 0), tool);
    }
    close(held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(difference(read_file(spc_path_), binary_written(before)), "");
}

// The ID666 fields and both extended items of `file` say the same answers:
// those of `a` or those of `b`.
bool one_run_wrote(const Bytes& file, const Bytes& a, const Bytes& b)
{
    const auto same_fields = [&](const Bytes& other) {
        return file.compare(169, 8, other, 169, 8) == 0 && file.compare(chunk_offset, 28, other, chunk_offset, 28) == 0;
    };
    return same_fields(a) || same_fields(b);
}

TEST_F(WholeChange, AStopLandsBeforeTheFirstWriteOrAfterTheLast)
{
    const std::string answers = path("answers.txt");
    write_file(answers, "180\n10000\n");
    unsigned seed = 20261222;
    int mixed = 0;
    for (const bool text : {true, false}) {
        const Bytes before = text ? text_with_items() : binary_with_items();
        const Bytes after = text ? text_written(before) : binary_written(before);
        for (int i = 0; i < 150; ++i) {
            for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
                write_file(spc_path_, before);
                const pid_t child = start_quietly({spc_path_}, answers);
                ASSERT_GT(child, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(rand_r(&seed) % 1500));
                kill(child, stop);
                ASSERT_EQ(waitpid(child, nullptr, 0), child);
                const Bytes file = read_file(spc_path_);
                if (!one_run_wrote(file, before, after))
                    ++mixed;
                EXPECT_EQ(file.size(), before.size());
            }
        }
    }
    EXPECT_EQ(mixed, 0) << "runs that left the ID666 fields and the extended items from different answers";
    // A stop that surely lands during the writes, while the first is held
    // back, ends the run after the last.
    if (!calls_can_fail())
        return;
    const Bytes before = binary_with_items();
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(stop);
        write_file(spc_path_, before);
        const pid_t tracer =
            start_quietly({spc_path_}, answers, with_delayed_call(spc_path_, "pwrite64", 200000, 1));
        ASSERT_GT(tracer, 0);
        const pid_t tool = child_of(tracer, ruvel_command({})[0]);
        ASSERT_GT(tool, 0);
        while (!waits_in_call(tool, SYS_pwrite64) && kill(tool, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(tool, stop);
        int status = 0;
        ASSERT_EQ(waitpid(tracer, &status, 0), tracer);
        // strace ends by the signal that ended the tool, or with 128 and it.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == stop) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + stop))
            << status;
        EXPECT_EQ(difference(read_file(spc_path_), binary_written(before)), "");
    }
}

TEST_F(WholeChange, TwoRunsAtOnceNeverMixTheirWrites)
{
    const std::string first = path("first.txt");
    const std::string second = path("second.txt");
    write_file(first, "180\n10000\n");
    write_file(second, "95\n8000\n");
    const Bytes before = binary_with_items();
    const Bytes by_first = binary_written(before);
    const Bytes by_second = with_bytes(
        with_bytes(with_bytes(before, 169, Bytes("\x5F\x00\x00" "\x40\x1F\x00\x00", 7)), chunk_offset + 12,
                   little_endian(95 * 64000, 4)),
        chunk_offset + 20, little_endian(8000 * 64, 4));
    int mixed = 0;
    for (int i = 0; i < 300; ++i) {
        write_file(spc_path_, before);
        const pid_t a = start_quietly({spc_path_}, first);
        const pid_t b = start_quietly({spc_path_}, second);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        int status_a = 0;
        int status_b = 0;
        ASSERT_EQ(waitpid(a, &status_a, 0), a);
        ASSERT_EQ(waitpid(b, &status_b, 0), b);
        // Either run may find the file changed by the other, and refuse.
        if (!one_run_wrote(read_file(spc_path_), by_first, by_second))
            ++mixed;
    }
    EXPECT_EQ(mixed, 0) << "pairs whose fields came from both runs";
}

} // namespace
