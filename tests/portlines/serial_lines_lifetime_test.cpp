// SPDX-License-Identifier: MIT
// The serial lines on Linux over a port's life, on pseudo-terminals: a device that went away
// or hung up given up when the port is chosen again, by path kind, by how it went and by
// user; the terminal given back as it was found; and devices that are no serial line, or
// this program's own terminal, refused without being opened.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "portlines/port_text.h"
#include "portlines/serial_lines.h"
#include "support/pseudo_terminal.h"

namespace portlines {
namespace {

// Whether the lines opened the port, whatever the reason when they did not.
bool opens(SerialLines& lines, const PortSettings& settings) {
    return lines.open(settings) == OpenResult::Opened;
}

using tarvik_test::PseudoTerminal;

constexpr uid_t kNobody = 65534;

// Every descriptor this process holds, but the listing's own.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        count += name != "." && name != ".." && name != std::to_string(dirfd(dir)) ? 1U : 0U;
    }
    closedir(dir);
    return count;
}

PortSettings com(int portNumber) {
    PortSettings settings;
    settings.portNumber = portNumber;
    return settings;
}

// Runs body in a child process, as nobody when asked to (and run as root), and gives what it
// reported as failing; the body gives an empty text when all went well.
std::string inChild(bool unprivileged, const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return std::string("no pipe: ") + std::strerror(errno);
    }
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string failure;
        if (unprivileged && getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            failure = "cannot become nobody";
        } else {
            failure = body();
        }
        const ssize_t written = write(pipeFds[1], failure.data(), failure.size());
        _exit(written == static_cast<ssize_t>(failure.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string failure;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        failure.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        failure += " (the child did not end normally)";
    }
    return failure;
}

bool exclusiveFlagSet(const std::string& slavePath) {
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int exclusive = 0;
    const bool set = fd >= 0 && ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return set;
}

// Unsets every TARVIK_COMn, so that each case sets only its own.
void clearPortVariables() {
    for (int n = 1; n <= 4; ++n) {
        unsetenv(SerialLines::environmentVariable(n).c_str());
    }
}

class LifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearPortVariables();
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-lifetime-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr) << std::strerror(errno);
        folder_ = name.data();
        ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);  // for the unprivileged cases
    }
    void TearDown() override {
        clearPortVariables();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string prefix() const { return folder_ + "/ttyS"; }

    std::string folder_;
};

// --- A device that goes away, hangs up or is replaced, then the port chosen again -----------

enum class PathKind { DefaultPath, VariableToPty, VariableToLink };
// HungUpThenClosed: the port is closed after the hang-up, not chosen again.
enum class How { MasterClosed, MasterClosedAndComesBack, HungUp, HungUpThenClosed, LinkRepointed };

struct VanishCase {
    const char* name;
    PathKind path;
    How how;
    bool unprivileged;
    bool opensAgain;
};

void PrintTo(const VanishCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceVanishTest : public LifetimeTest, public ::testing::WithParamInterface<VanishCase> {};

TEST_P(DeviceVanishTest, ChoosingThePortAgainGivesUpWhatWentAwayAndOpensWhatIsThere) {
    const VanishCase& c = GetParam();
    std::optional<PseudoTerminal> before(std::in_place);
    PseudoTerminal after;
    ASSERT_TRUE(before->ok() && after.ok());
    const std::string oldSlave = before->slavePath();
    for (const std::string& slave : {oldSlave, after.slavePath()}) {
        ASSERT_EQ(chmod(slave.c_str(), 0666), 0);
    }
    // The name COM1 is reached by: the prefix's link, the variable naming the slave itself,
    // or the variable naming a link (as /dev/serial/by-id has).
    const std::string link = c.path == PathKind::DefaultPath ? prefix() + "0" : folder_ + "/by-id";
    if (c.path != PathKind::VariableToPty) {
        ASSERT_EQ(symlink(oldSlave.c_str(), link.c_str()), 0);
    }
    if (c.path != PathKind::DefaultPath) {
        setenv("TARVIK_COM1", c.path == PathKind::VariableToPty ? oldSlave.c_str() : link.c_str(),
               1);
    }

    // The child holds the port; the parent makes the device go while it does.
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(toParent, O_CLOEXEC), 0);
    const std::string folderPrefix = prefix();
    const std::string newSlave = after.slavePath();
    const bool master = c.how == How::MasterClosed || c.how == How::MasterClosedAndComesBack;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        before.reset();  // the parent's master is the only one
        if (c.unprivileged && getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(10);
        }
        SerialLines lines(folderPrefix);
        const std::size_t descriptorsBefore = openDescriptorCount();
        char go = opens(lines, com(1)) ? 'o' : 'x';
        if (write(toParent[1], &go, 1) != 1 || read(toChild[0], &go, 1) != 1) {
            _exit(11);
        }
        PortSettings settings = com(1);
        settings.baud = 1200;
        const bool opened = c.how != How::HungUpThenClosed && opens(lines, settings);
        if (c.how != How::HungUpThenClosed &&
            (opened != c.opensAgain || lines.isOpen() != c.opensAgain)) {
            _exit(12);
        }
        // Nothing of the old device is held: the new port's descriptor at most.
        if (c.how != How::HungUpThenClosed &&
            openDescriptorCount() != descriptorsBefore + (opened ? 1 : 0)) {
            _exit(13);
        }
        lines.close();
        if (openDescriptorCount() != descriptorsBefore) {
            _exit(14);
        }
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'o') << "the first open failed";
    if (master) {
        before.reset();  // the slave side hangs up, and its device is gone
    }
    if (c.how == How::HungUp || c.how == How::HungUpThenClosed) {
        const int other = ::open(oldSlave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(ioctl(other, TIOCVHANGUP), 0) << std::strerror(errno);
        ::close(other);
    }
    if (c.how == How::MasterClosedAndComesBack || c.how == How::LinkRepointed) {
        if (c.path == PathKind::VariableToPty) {
            setenv("TARVIK_COM1", newSlave.c_str(), 1);  // unused: the child has its copy
        } else {
            ASSERT_EQ(::unlink(link.c_str()), 0);
            ASSERT_EQ(symlink(newSlave.c_str(), link.c_str()), 0);
        }
    }
    const char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (const int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) {
        ::close(fd);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 no nobody, 11 pipe, 12 the choice gave the wrong answer, 13 a descriptor of the "
           "old device still held, 14 a descriptor left after the close";

    // What the child held is given back: neither device keeps the exclusive flag, and an
    // unprivileged program opens each one that still exists.
    std::vector<std::string> living = {newSlave};
    if (!master) {
        living.push_back(oldSlave);
    }
    for (const std::string& slave : living) {
        EXPECT_FALSE(exclusiveFlagSet(slave)) << slave;
        const std::string direct = slave;
        EXPECT_EQ(inChild(true,
                          [direct] {
                              setenv("TARVIK_COM3", direct.c_str(), 1);
                              SerialLines other("/nonexistent/ttyS");
                              return opens(other, com(3)) ? std::string()
                                                        : "an unprivileged open failed";
                          }),
                  "")
            << slave;
    }
}

// A pseudo-terminal named by the variable directly cannot come back under its name while the
// old one is held; once given up, a new one may get its number, which is not foreseeable on a
// shared machine: "comes back" is shown through the links. A hang-up that leaves the device
// (another side still open) is made by a privileged program only, and its exclusive flag can
// then be cleared by a privileged one only: those cases are root's.
const VanishCase kVanishCases[] = {
    {"DefaultPath_MasterClosed_Root", PathKind::DefaultPath, How::MasterClosed, false, false},
    {"DefaultPath_MasterClosed_Unprivileged", PathKind::DefaultPath, How::MasterClosed, true,
     false},
    {"DefaultPath_ComesBackAsAnotherDevice_Unprivileged", PathKind::DefaultPath,
     How::MasterClosedAndComesBack, true, true},
    {"DefaultPath_LinkRepointed_Unprivileged", PathKind::DefaultPath, How::LinkRepointed, true,
     true},
    {"DefaultPath_HungUp_Root", PathKind::DefaultPath, How::HungUp, false, true},
    {"VariableToPty_MasterClosed_Root", PathKind::VariableToPty, How::MasterClosed, false, false},
    {"VariableToPty_MasterClosed_Unprivileged", PathKind::VariableToPty, How::MasterClosed, true,
     false},
    {"VariableToPty_HungUp_Root", PathKind::VariableToPty, How::HungUp, false, true},
    {"VariableToLink_MasterClosed_Unprivileged", PathKind::VariableToLink, How::MasterClosed, true,
     false},
    {"VariableToLink_ComesBackAsAnotherDevice_Root", PathKind::VariableToLink,
     How::MasterClosedAndComesBack, false, true},
    {"VariableToLink_ComesBackAsAnotherDevice_Unprivileged", PathKind::VariableToLink,
     How::MasterClosedAndComesBack, true, true},
    {"VariableToLink_LinkRepointed_Root", PathKind::VariableToLink, How::LinkRepointed, false,
     true},
    {"VariableToLink_LinkRepointed_Unprivileged", PathKind::VariableToLink, How::LinkRepointed,
     true, true},
    {"VariableToLink_HungUp_Root", PathKind::VariableToLink, How::HungUp, false, true},
    {"DefaultPath_HungUpThenClosed_Root", PathKind::DefaultPath, How::HungUpThenClosed, false,
     false},
    {"VariableToPty_HungUpThenClosed_Root", PathKind::VariableToPty, How::HungUpThenClosed, false,
     false},
};

INSTANTIATE_TEST_SUITE_P(ByPathHowAndUser, DeviceVanishTest, ::testing::ValuesIn(kVanishCases),
                         [](const ::testing::TestParamInfo<VanishCase>& param) {
                             return std::string(param.param.name);
                         });

// --- The terminal given back as it was found ------------------------------------------------

TEST_F(LifetimeTest, CloseGivesTheTerminalItsSettingsBackExactly) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(symlink(pty.slavePath().c_str(), (prefix() + "0").c_str()), 0);
    termios cooked{};
    ASSERT_EQ(tcgetattr(pty.master(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    cooked.c_cc[VMIN] = 3;
    cooked.c_cc[VTIME] = 7;
    cfsetispeed(&cooked, B4800);
    cfsetospeed(&cooked, B4800);
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &cooked), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(pty.master(), &found), 0);

    const auto sameMode = [](const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
               cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
    };
    // Opened, chosen again with other settings, then closed: as found, every time.
    SerialLines lines(prefix());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(opens(lines, com(1)));
        termios raw{};
        ASSERT_EQ(tcgetattr(pty.master(), &raw), 0);
        EXPECT_FALSE(sameMode(raw, found)) << "the open set nothing";
        PortSettings settings = com(1);
        settings.baud = 1200;
        ASSERT_TRUE(opens(lines, settings));
        lines.close();
        termios back{};
        ASSERT_EQ(tcgetattr(pty.master(), &back), 0);
        EXPECT_TRUE(sameMode(back, found)) << "round " << round;
    }
    {
        SerialLines destroyed(prefix());
        ASSERT_TRUE(opens(destroyed, com(1)));
    }
    termios back{};
    ASSERT_EQ(tcgetattr(pty.master(), &back), 0);
    EXPECT_TRUE(sameMode(back, found)) << "after the destructor";
}

// --- Devices that are no serial line, and the program's own terminal -------------------------

// Opens seen on the nodes a test made, by inotify: a device refused must not be opened.
class OpenWatch {
public:
    OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watch(const std::string& path) {
        return inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    bool opened() {
        alignas(inotify_event) char buffer[4096];
        return read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

TEST_F(LifetimeTest, DevicesThatAreNoSerialLineAreRefusedUnopened) {
    if (getuid() != 0) {
        GTEST_SKIP() << "making device nodes needs root";
    }
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    struct Case {
        const char* name;
        dev_t device;
        bool opens;
    };
    const Case cases[] = {
        {"the controlling terminal's alias /dev/tty", makedev(5, 0), false},
        {"the console", makedev(5, 1), false},
        {"the pseudo-terminal master device /dev/ptmx, which would make a new one", makedev(5, 2),
         false},
        {"a virtual console", makedev(4, 1), false},
        {"an old-style pseudo-terminal master", makedev(2, 0), false},
        {"/dev/null", makedev(1, 3), false},
        {"/dev/zero", makedev(1, 5), false},
    };
    for (const Case& c : cases) {
        const std::string node = folder_ + "/node";
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0600, c.device), 0) << std::strerror(errno);
        OpenWatch watch;
        ASSERT_TRUE(watch.watch(node));
        setenv("TARVIK_COM1", node.c_str(), 1);
        SerialLines lines(prefix());
        EXPECT_EQ(opens(lines, com(1)), c.opens) << c.name;
        EXPECT_EQ(watch.opened(), c.opens) << c.name << ": opened or not, against the answer";
        lines.close();
        ASSERT_EQ(::unlink(node.c_str()), 0);
    }
    // A pseudo-terminal slave, told by its major number (it opens only where devpts has it).
    {
        OpenWatch watch;
        ASSERT_TRUE(watch.watch(pty.slavePath()));
        setenv("TARVIK_COM1", pty.slavePath().c_str(), 1);
        SerialLines lines(prefix());
        EXPECT_TRUE(opens(lines, com(1)));
        EXPECT_TRUE(watch.opened());
    }
    for (const char* path : {"/dev/tty", "/dev/ptmx", "/dev/console"}) {
        setenv("TARVIK_COM1", path, 1);
        SerialLines lines(prefix());
        EXPECT_FALSE(opens(lines, com(1))) << path;
    }
}

// A program started from a terminal, with TARVIK_COMn naming that terminal: it would leave it
// raw at 9600 baud, and in the background stop for ever on SIGTTOU.
TEST_F(LifetimeTest, TheProgramsOwnTerminalIsRefused) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const std::string slavePath = pty.slavePath();
    termios found{};
    ASSERT_EQ(tcgetattr(pty.master(), &found), 0);
    struct Case {
        const char* name;
        bool controlling;     // the terminal is the child's controlling terminal
        bool standardStream;  // it is the child's standard output
        bool background;      // the child runs in a process group of its own
        const char* variable;
    };
    const Case cases[] = {
        {"the controlling terminal by its name", true, false, false, nullptr},
        {"the controlling terminal as /dev/tty", true, false, false, "/dev/tty"},
        {"the controlling terminal from the background", true, false, true, nullptr},
        {"the terminal of standard output", false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string failure = inChild(false, [&] {
            if (c.controlling) {
                if (setsid() < 0) {
                    return std::string("no session");
                }
                const int terminal = ::open(slavePath.c_str(), O_RDWR | O_CLOEXEC);
                if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) {
                    return std::string("no controlling terminal");
                }
                if (c.background) {
                    if (setpgid(0, 0) != 0 && errno != EPERM) {
                        return std::string("no process group");
                    }
                    // A foreground group other than this one: a group of a child that waits.
                    const pid_t holder = fork();
                    if (holder == 0) {
                        setpgid(0, 0);
                        pause();
                        _exit(0);
                    }
                    setpgid(holder, holder);
                    if (tcsetpgrp(terminal, holder) != 0) {
                        return std::string("no foreground group: ") + std::strerror(errno);
                    }
                }
            }
            if (c.standardStream) {
                const int terminal = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
                if (terminal < 0 || dup2(terminal, STDOUT_FILENO) < 0) {
                    return std::string("no standard output on the terminal");
                }
            }
            setenv("TARVIK_COM1", c.variable != nullptr ? c.variable : slavePath.c_str(), 1);
            SerialLines lines("/nonexistent/ttyS");
            return opens(lines, com(1)) ? std::string("opened") : std::string();
        });
        EXPECT_EQ(failure, "") << c.name;
        termios now{};
        ASSERT_EQ(tcgetattr(pty.master(), &now), 0);
        EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found)) << c.name << ": settings changed";
        EXPECT_EQ(now.c_lflag, found.c_lflag) << c.name << ": settings changed";
    }
}

}  // namespace
}  // namespace portlines
