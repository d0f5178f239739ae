// pty: devices: bytes unchanged both ways, carrier with the child, hang-up by DTR, failed starts,
// no zombies, and the port's reads and writes over a pty at full speed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/headless/headless.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "tests/support/comm_reading.h"

namespace {

bool wait_carrier_gone(CommDevice &d, int ms)
{
    uint32_t start = get_tick_count();
    // The unsigned difference stays right when the tick counter wraps. Without a descriptor or
    // direction to wait for, the call in the loop serves as a 10 ms pause.
    while (d.carrier() && get_tick_count() - start < uint32_t(ms))
        wait_comm_device(-1, false, false, 10);
    // Asks once more, so a carrier that drops right at the deadline still counts as gone.
    return !d.carrier();
}

// Children of this process that have ended but were not reaped.
int zombie_children()
{
    int zombies = 0;
    DIR *proc = opendir("/proc");
    while (dirent *e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        // Entries of /proc that are not processes have no readable stat file, nor has a process
        // that vanished during the walk.
        if (!std::getline(stat, line))
            continue;
        // The command name stands in parentheses and may itself hold spaces or ')', so the last
        // ')' is the only sure end. The state letter and the parent's id follow it after one
        // space.
        auto close = line.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos && sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2
            && ppid == getpid() && state == 'Z')
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

}  // namespace

TEST(PtyDevice, EveryByteValuePassesUnchangedBothWays)
{
    // Starts at 1 so that the check for 0 proves the open has set it.
    int error = 1;
    auto d = open_comm_device("pty:cat", error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(d->carrier());
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Makes 512 bytes with every value twice. Values such as 3 and 4 would be acted on by a
    // terminal in its usual mode, so they come back only from a raw one.
    all += all;
    ASSERT_EQ(d->write({reinterpret_cast<const uint8_t *>(all.data()), all.size()}), int(all.size()));
    EXPECT_EQ(read_for(*d, all.size(), 3000), all);
}

TEST(PtyDevice, CommandWithArgumentsAndQuotesRunsThroughTheShell)
{
    int error = 0;
    // printf repeats its format for each argument, so the output shows that the quoted "a b"
    // arrived as one argument and c as another.
    auto d = open_comm_device("pty:printf '%s|' \"a b\" c", error);
    ASSERT_TRUE(d);
    EXPECT_EQ(read_for(*d, 6, 3000), "a b|c|");
    EXPECT_TRUE(wait_carrier_gone(*d, 3000)) << "carrier stays after the command ended";
}

TEST(PtyDevice, DroppingDtrHangsTheCommandUp)
{
    int error = 0;
    // "up" is printed after the trap is set, so reading it proves that the hang-up will be caught.
    // The sleeps are short because a shell runs a trap only once the current command has ended.
    auto d = open_comm_device("pty:trap 'echo hup; exit 0' HUP; echo up; while :; do sleep 0.05; done", error);
    ASSERT_TRUE(d);
    EXPECT_EQ(read_for(*d, 3, 3000), "up\n");     // raw line: no CR added
    EXPECT_TRUE(d->carrier());
    d->set_dtr(false);
    // Searches instead of comparing, so other output around the trap's text does no harm.
    EXPECT_NE(read_for(*d, 11, 3000).find("hup\n"), std::string::npos);   // the trap ran
    EXPECT_TRUE(wait_carrier_gone(*d, 3000));
}

TEST(PtyDevice, TheCommandSeesTheWindowSizeItIsTold)
{
    int error = 0;
    // The command prints its size at start and again on every SIGWINCH.
    auto d = open_comm_device("pty:trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done", error);
    ASSERT_TRUE(d);
    EXPECT_EQ(read_for(*d, 6, 3000), "24 80\n");
    // Each size differs from the one before, since an unchanged size would raise no SIGWINCH. stty
    // prints rows first, then columns.
    for (auto [rows, cols, text] : {std::tuple{24, 132, "24 132\n"}, std::tuple{48, 100, "48 100\n"}}) {
        SCOPED_TRACE(text);
        d->set_window_size(rows, cols);
        EXPECT_EQ(read_for(*d, std::strlen(text), 3000), text);
    }
}

TEST(PtyDevice, CommandThatCannotStartIsAFailedOpen)
{
    // A missing program, a file that is not executable and an empty command must all fail in the
    // open itself, not later as a lost carrier.
    for (const char *spec : {"pty:/nonexistent/program", "pty:/etc/passwd", "pty:"}) {
        SCOPED_TRACE(spec);
        int error = 0;
        EXPECT_EQ(open_comm_device(spec, error), nullptr);
        EXPECT_LT(error, 0);
    }
    EXPECT_EQ(zombie_children(), 0);
}

TEST(PtyDevice, ClosingEndsAndReapsTheCommand)
{
    // The first command ends on a hang-up, the second ignores it and passes that on to its sleep,
    // so closing needs a stronger means, and the third may have ended already.
    for (const char *spec : {"pty:sleep 30", "pty:trap '' HUP; sleep 30", "pty:true"}) {
        SCOPED_TRACE(spec);
        int error = 0;
        auto d = open_comm_device(spec, error);
        ASSERT_TRUE(d);
        uint32_t start = get_tick_count();
        // Destroying the device must both end the child and collect it; the limit of two seconds
        // shows that it does not wait out the sleep.
        d.reset();
        EXPECT_LT(get_tick_count() - start, 2000u);
    }
    EXPECT_EQ(zombie_children(), 0);
}

TEST(PtyPort, MegabytesPassThroughThePortUnchanged)
{
    headless::reset();
    settings = default_settings();
    settings.flow = 2;
    setenv("ORX_COM1", "pty:cat", 1);        // the far end sends back what it got
    ASSERT_EQ(OpenPort(no_window), 1);
    // There is no fixture here to clean up, so this guard closes the global port even when an
    // ASSERT leaves the test early.
    struct ClosedAtEnd { ~ClosedAtEnd() { close_port(); } } closed_at_end;
    port_dcb.f_null = false;                  // as for a transfer: NULs are data
    // Changing port_dcb alone does not alter the open port; the new value has to be handed over.
    ASSERT_EQ(set_comm_state(comm_id, port_dcb), 0);
    std::string data(1 << 20, '\0');
    // i * 131 repeats every 256 bytes; mixing in i >> 9 makes the pattern change every 512, so
    // lost or swapped blocks are noticed.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    std::string echoed;
    uint8_t buf[4096];
    auto read_echo_up_to = [&](size_t size) {
        // The five seconds start anew with each call, so they bound one wait and not the whole
        // transfer.
        for (uint32_t start = get_tick_count(); echoed.size() < size && get_tick_count() - start < 5000;) {
            comm_wait(comm_id, 100);
            for (int n; (n = comm_read(buf, sizeof buf)) > 0;)
                echoed.append(reinterpret_cast<char *>(buf), size_t(n));
        }
    };
    // A window of one block in flight, as a protocol keeps: a pty holds little in each direction.
    const size_t block = 4096;
    for (size_t at = 0; at < data.size(); at += block) {
        ASSERT_EQ(port_write(reinterpret_cast<const uint8_t *>(data.data()) + at, int(block)), 1);
        // Waits for the blocks before this one: after writing the block at 8192 it needs 8192
        // bytes back, so about one block stays under way.
        read_echo_up_to(at);
    }
    read_echo_up_to(data.size());
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not a megabyte of
    // data.
    EXPECT_TRUE(echoed == data) << "echoed " << echoed.size() << " of " << data.size();
    EXPECT_TRUE(carrier_detect());
    EXPECT_TRUE(headless::message_boxes().empty());
}
