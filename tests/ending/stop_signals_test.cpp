// SPDX-License-Identifier: MIT
// A program ended from outside closes its port: a child process holds a pseudo-terminal as
// COM1 through StoppingPort, busy on the line or idle in its loop, and is sent SIGTERM, SIGINT
// or SIGHUP; afterwards the port is free for an unprivileged program, its exclusive flag is
// off, its settings are as they were, and the child ended by that signal.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ending/stop_signals.h"
#include "ending/stopping_port.h"
#include "portlines/port_text.h"
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "support/pseudo_terminal.h"

namespace ending {
namespace {

using tarvik_test::PseudoTerminal;

constexpr uid_t kNobody = 65534;
constexpr const char* kPortText = "COM1: baud=9600 data=8 parity=N stop=1";

enum class Busy { PollingTheLine, IdleInItsLoop };

struct StopCase {
    const char* name;
    int signal;
    Busy busy;
    bool unprivileged;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopSignalsTest : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        unsetenv("TARVIK_COM1");
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-stop-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name.data();
        ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
        ASSERT_TRUE(pty_.ok());
        ASSERT_EQ(chmod(pty_.slavePath().c_str(), 0666), 0);
        ASSERT_EQ(symlink(pty_.slavePath().c_str(), (folder_ + "/ttyS0").c_str()), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    PseudoTerminal pty_;
};

// Whether an unprivileged program (nobody, when run as root) opens COM1.
bool unprivilegedOpens(const std::string& prefix) {
    const pid_t child = fork();
    if (child == 0) {
        if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(2);
        }
        portlines::SerialLines lines(prefix);
        portlines::SystemPort port(lines);
        _exit(port.OPENCOM(kPortText) != 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_P(StopSignalsTest, TheSignalClosesThePortAndEndsTheProgramByIt) {
    const StopCase& c = GetParam();
    termios found{};
    ASSERT_EQ(tcgetattr(pty_.master(), &found), 0);
    const std::string prefix = folder_ + "/ttyS";
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (c.unprivileged && getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(10);
        }
        StopSignals stop;  // first, as in a program's main
        portlines::SerialLines lines(prefix);
        portlines::SystemPort system(lines);
        StoppingPort port(system, stop);
        std::atomic<bool> quit{false};
        stop.onStop([&quit] { quit.store(true); });  // as a window's event loop is asked
        if (port.OPENCOM(kPortText) == 0) {
            _exit(11);
        }
        port.TXD(1);
        const char go = 'r';
        if (write(ready[1], &go, 1) != 1) {
            _exit(12);
        }
        if (c.busy == Busy::PollingTheLine) {
            for (;;) {
                port.DCD();  // a decode or a trace: ends at the call after the signal
            }
        }
        while (!quit.load()) {
            usleep(1'000);  // an event loop, with nothing to do
        }
        port.CLOSECOM();  // the window as it goes
        _exit(13);        // not reached: the close after a stop ends the program
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1) << "the child did not open the port";
    ::close(ready[0]);
    EXPECT_TRUE(std::filesystem::exists(pty_.slavePath()));
    ASSERT_EQ(kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status)
                                     << " (10 no nobody, 11 no port, 12 pipe, 13 went on)";
    EXPECT_EQ(WTERMSIG(status), c.signal);

    int exclusive = 1;
    const int probe = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    ::close(probe);
    EXPECT_EQ(exclusive, 0) << "the exclusive flag was left on";
    termios now{};
    ASSERT_EQ(tcgetattr(pty_.master(), &now), 0);
    EXPECT_EQ(now.c_lflag, found.c_lflag) << "the settings were not given back";
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found)) << "the settings were not given back";
    EXPECT_TRUE(unprivilegedOpens(prefix)) << "an unprivileged program cannot open the port";
}

const StopCase kStopCases[] = {
    {"Term_Polling_Root", SIGTERM, Busy::PollingTheLine, false},
    {"Term_Polling_Unprivileged", SIGTERM, Busy::PollingTheLine, true},
    {"Term_Idle_Unprivileged", SIGTERM, Busy::IdleInItsLoop, true},
    {"Int_Polling_Unprivileged", SIGINT, Busy::PollingTheLine, true},
    {"Int_Idle_Root", SIGINT, Busy::IdleInItsLoop, false},
    {"Hup_Polling_Unprivileged", SIGHUP, Busy::PollingTheLine, true},
    {"Hup_Idle_Unprivileged", SIGHUP, Busy::IdleInItsLoop, true},
};

INSTANTIATE_TEST_SUITE_P(BySignalWhereAndUser, StopSignalsTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

// Without a stop signal nothing changes: the calls pass on and finish gives the status.
TEST(StopSignalsQuietTest, NoSignalNoStop) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StopSignals stop;
        bool asked = false;
        stop.onStop([&asked] { asked = true; });
        _exit(stop.stopRequested() || asked || stop.signalNumber() != 0 ? 1 : stop.finish(7));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Started with SIGHUP ignored, as nohup starts a program: a hang-up of its terminal does not
// stop it, SIGTERM still does.
TEST(StopSignalsQuietTest, ASignalIgnoredAtTheStartStaysIgnored) {
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGHUP, SIG_IGN);
        StopSignals stop;
        const char go = 'r';
        if (write(ready[1], &go, 1) != 1) {
            _exit(12);
        }
        for (;;) {
            if (stop.stopRequested()) {
                stop.endProgram();
            }
            usleep(1'000);
        }
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(kill(child, SIGHUP), 0);
    usleep(50'000);  // would have been taken by now; either way SIGTERM must be what ends it
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace ending
