// SPDX-License-Identifier: MIT
// The serial lines on Linux, against pseudo-terminals that a temporary folder's "ttyS<n>"
// links make reachable as COM<n+1>, or that TARVIK_COMn names: opening, exclusivity,
// settings, DCD and descriptors.
#include "portlines/serial_lines.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "portlines/port_text.h"
#include "support/pseudo_terminal.h"

namespace portlines {
namespace {

using tarvik_test::PseudoTerminal;

// The descriptors this process holds: every entry of /proc/self/fd but the one that the
// listing itself opens.
std::vector<std::string> openDescriptorTargets() {
    std::vector<std::string> targets;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return targets;
    }
    // This descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately.
    const int ownFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Leaving out the listing's own descriptor keeps the count equal to what the process held
        // before the call.
        if (name == "." || name == ".." || name == std::to_string(ownFd)) {
            continue;
        }
        std::error_code error;
        // The target is the name of the open device, such as a pseudo-terminal's slave path. When
        // the link cannot be read, the error code prevents an exception and an empty name is
        // added, so the descriptor still counts.
        targets.push_back(std::filesystem::read_symlink("/proc/self/fd/" + name, error));
    }
    closedir(dir);
    return targets;
}

// Compared before and after an action, this shows a leak on whatever device or file it happened.
std::size_t openDescriptorCount() {
    return openDescriptorTargets().size();
}

// How many descriptors of this process are open on the device.
int descriptorsOn(const std::string& devicePath) {
    // Compares the text of the paths. The kernel shows the device itself and not the link it was
    // opened through, so callers pass the slave's path and not the folder's "ttyS0".
    int count = 0;
    for (const std::string& target : openDescriptorTargets()) {
        count += target == devicePath ? 1 : 0;
    }
    return count;
}

// With C linkage this names the C library's own variable, even though it is declared inside a
// namespace.
extern "C" char** environ;

// Unsets every TARVIK_COMn of this process, so that the tests see the ports the prefix names
// whatever the environment they are run in.
void clearPortVariables() {
    // The names are gathered first and unset afterwards, because unsetenv changes the very array
    // that the loop walks through.
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        if (variable.rfind("TARVIK_COM", 0) == 0) {
            // Keeps what stands before the equals sign: "TARVIK_COM2=/dev/null" gives
            // "TARVIK_COM2".
            names.push_back(variable.substr(0, variable.find('=')));
        }
    }
    for (const std::string& name : names) {
        unsetenv(name.c_str());
    }
}

// Sets an environment variable for its lifetime, and unsets it afterwards.
class ScopedVariable {
public:
    // The last argument lets setenv replace a value that is already there. The destructor does not
    // bring that earlier value back, so users clear the port variables first.
    ScopedVariable(const std::string& name, const std::string& value) : name_(name) {
        setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() { unsetenv(name_.c_str()); }
    // A copy would unset the variable a second time, and too early for the object that remains.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
};

// The other settings keep the defaults of PortSettings, so a test sets only what it is about.
PortSettings com(int portNumber) {
    PortSettings settings;
    settings.portNumber = portNumber;
    return settings;
}

// Gives each test a pseudo-terminal and a private folder in which COM1 is already a link to it.
// Further ports are added by linkPort.
class SerialLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because a variable for COM1 would take the place of the link made below.
        clearPortVariables();
        ASSERT_TRUE(pty_.ok()) << "no pseudo-terminal: " << std::strerror(errno);
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-serial-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer that
        // ends in a null character.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr) << std::strerror(errno);
        folder_ = name.data();
        linkPort(1, pty_.slavePath());
    }

    void TearDown() override {
        // TearDown runs even when SetUp stopped early, and then there may be no folder yet to
        // remove.
        if (!folder_.empty()) {
            std::error_code ignored;
            // Links are removed without following them, so the devices they name are left alone.
            // The error code keeps a failed removal from throwing.
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    std::string prefix() const { return folder_ + "/ttyS"; }
    std::string devicePath(int portNumber) const {
        // Ports count from one and device names from zero: COM1 is "ttyS0" and COM6 is "ttyS5".
        return prefix() + std::to_string(portNumber - 1);
    }
    void linkPort(int portNumber, const std::string& target) {
        // A link may name something that does not exist, which the dangling COM6 case relies on. A
        // failed assertion here leaves only this helper, and the test that called it goes on.
        ASSERT_EQ(symlink(target.c_str(), devicePath(portNumber).c_str()), 0)
            << std::strerror(errno);
    }

    // Its master side stays open for the whole test, which keeps the slave alive. The tests also
    // read the slave's terminal settings through it.
    PseudoTerminal pty_;
    std::string folder_;
};

TEST(SerialLinesPathTest, PortNumbersCountFromZeroAfterThePrefix) {
    clearPortVariables();
    // The folder does not exist: making the object and asking for paths touches no device.
    const SerialLines lines("/somewhere/ttyS");
    EXPECT_EQ(lines.devicePath(1), "/somewhere/ttyS0");
    EXPECT_EQ(lines.devicePath(2), "/somewhere/ttyS1");
    EXPECT_EQ(lines.devicePath(12), "/somewhere/ttyS11");
    EXPECT_FALSE(lines.isOpen());

    EXPECT_EQ(SerialLines::defaultDevicePrefix(), "/dev/ttyS");
    const SerialLines standard;  // constructing opens nothing
    EXPECT_EQ(standard.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(standard.devicePath(2), "/dev/ttyS1");
    EXPECT_FALSE(standard.isOpen());
}

// The variable for COM2 changes that port alone, while its neighbours COM1 and COM3 keep the
// prefix. devicePath gives /dev/null without judging whether it is a serial port, which is left to
// open.
TEST(SerialLinesPathTest, EnvironmentVariableNamesOnlyItsOwnPort) {
    clearPortVariables();
    EXPECT_EQ(SerialLines::environmentVariable(1), "TARVIK_COM1");
    EXPECT_EQ(SerialLines::environmentVariable(12), "TARVIK_COM12");
    const ScopedVariable com2("TARVIK_COM2", "/dev/null");
    const SerialLines standard;
    EXPECT_EQ(standard.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(standard.devicePath(2), "/dev/null");
    EXPECT_EQ(standard.devicePath(3), "/dev/ttyS2");
    EXPECT_FALSE(standard.isOpen());
}

// COM1's prefix link leads to a working pseudo-terminal throughout: a value that opens
// nothing must not fall back to it.
TEST_F(SerialLinesTest, EnvironmentVariableChoosesTheDevice) {
    PseudoTerminal named;
    ASSERT_TRUE(named.ok());
    const std::string byIdLink = folder_ + "/usb-Example_Serial_1234-if00-port0";
    ASSERT_EQ(symlink(named.slavePath().c_str(), byIdLink.c_str()), 0);
    // Made to lead to a working terminal, so that its refusal can only come from the path being
    // relative.
    ASSERT_EQ(symlink(named.slavePath().c_str(), (folder_ + "/relative-link").c_str()), 0);
    { std::ofstream(folder_ + "/file") << "not a device\n"; }
    ASSERT_EQ(mkdir((folder_ + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((folder_ + "/fifo").c_str(), 0600), 0);
    const std::string missing = folder_ + "/missing";

    // The result and the path go together. A value that names no character device gives an empty
    // path and NotFound, whereas /dev/null keeps its path and fails only as NotATerminal.
    struct Case {
        const char* name;
        std::string value;
        OpenResult result;
        std::string path;  // what devicePath gives
    };
    const Case cases[] = {
        {"a pseudo-terminal opens", named.slavePath(), OpenResult::Opened, named.slavePath()},
        {"a link to one, as in /dev/serial/by-id, opens", byIdLink, OpenResult::Opened, byIdLink},
        {"an empty value opens nothing", "", OpenResult::NotFound, ""},
        {"a relative path opens nothing, even one that leads to a terminal", "relative-link",
         OpenResult::NotFound, ""},
        {"a regular file opens nothing", folder_ + "/file", OpenResult::NotFound, ""},
        {"a directory opens nothing", folder_ + "/folder", OpenResult::NotFound, ""},
        {"a FIFO opens nothing", folder_ + "/fifo", OpenResult::NotFound, ""},
        {"a missing path opens nothing and is not created", missing, OpenResult::NotFound, ""},
        {"a character device that is not a terminal opens nothing", "/dev/null",
         OpenResult::NotATerminal, "/dev/null"},
    };
    // The working directory belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder_);  // where the relative path would lead
    // Taken with both pseudo-terminals already open, so that only descriptors left over by the
    // lines can change the count.
    const std::size_t descriptorsBefore = openDescriptorCount();
    for (const Case& c : cases) {
        // Declared before the lines, so the variable is still set when they are destroyed.
        const ScopedVariable variable("TARVIK_COM1", c.value);
        SerialLines lines(prefix());
        EXPECT_EQ(lines.devicePath(1), c.path) << c.name;
        EXPECT_EQ(lines.open(com(1)), c.result) << c.name;
        const bool opens = c.result == OpenResult::Opened;
        EXPECT_EQ(lines.isOpen(), opens) << c.name;
        // Exactly one descriptor after a success and none after a failure, counted on the slave
        // itself even when it was reached through the link.
        EXPECT_EQ(descriptorsOn(named.slavePath()), opens ? 1 : 0) << c.name;
        EXPECT_EQ(descriptorsOn(pty_.slavePath()), 0) << c.name << ": fell back to the prefix";
        lines.close();
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << c.name;
    }
    std::filesystem::current_path(workingFolder);
    // Opening must not create the file it fails to find.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/file"));

    // Unset again: COM1 is the prefix's device once more.
    SerialLines lines(prefix());
    // The loop's variable is gone by now, and new lines must see that: the path follows the
    // environment as it is, not as an earlier object found it.
    EXPECT_EQ(lines.devicePath(1), devicePath(1));
    EXPECT_EQ(lines.open(com(1)), OpenResult::Opened);
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 1);
}

// Unreadable modem lines do not make the open fail. The port opens, and dcd gives its idle value
// of 1 in place of a reading.
TEST_F(SerialLinesTest, ModemLinesOfAPseudoTerminalCannotBeRead) {
    SerialLines lines(prefix());
    EXPECT_FALSE(lines.modemLinesReadable()) << "no port open";
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    EXPECT_FALSE(lines.modemLinesReadable());
    EXPECT_EQ(lines.dcd(), 1);
}

TEST_F(SerialLinesTest, OpensAndCloses) {
    SerialLines lines(prefix());
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    EXPECT_TRUE(lines.isOpen());
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 1);
    lines.close();
    EXPECT_FALSE(lines.isOpen());
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 0);
}

TEST_F(SerialLinesTest, DestructorCloses) {
    {
        SerialLines lines(prefix());
        // There is no close here: leaving the block must release the descriptor by itself.
        ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    }
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 0);
}

// These ports are reached through the prefix, where a regular file or a directory gives
// NotATerminal. The same kinds of file named by a variable give NotFound in the test above.
TEST_F(SerialLinesTest, RefusesWhatItCannotOpenAsAPort) {
    { std::ofstream(devicePath(3)) << "not a device\n"; }
    linkPort(4, "/dev/null");
    ASSERT_EQ(mkdir(devicePath(5).c_str(), 0700), 0);
    linkPort(6, folder_ + "/nothing-here");

    struct Case {
        const char* reason;
        int portNumber;
        OpenResult result;
    };
    const Case cases[] = {
        {"missing device", 2, OpenResult::NotFound},
        {"regular file", 3, OpenResult::NotATerminal},
        {"character device that is not a terminal", 4, OpenResult::NotATerminal},
        {"directory", 5, OpenResult::NotATerminal},
        {"link to nothing", 6, OpenResult::NotFound},
    };
    // Some of these paths can be opened and are refused only after a look at what they are, so
    // every refusal is also checked for a descriptor left behind.
    const std::size_t descriptorsBefore = openDescriptorCount();
    for (const Case& c : cases) {
        SerialLines lines(prefix());
        EXPECT_EQ(lines.open(com(c.portNumber)), c.result) << c.reason;
        EXPECT_FALSE(lines.isOpen()) << c.reason;
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << c.reason;
    }
}

// Both objects live in one process, so the hold must tell two openings apart and not merely two
// processes.
TEST_F(SerialLinesTest, ATakenPortCannotBeOpenedAgainUntilItIsClosed) {
    SerialLines first(prefix());
    SerialLines second(prefix());
    ASSERT_EQ(first.open(com(1)), OpenResult::Opened);
    EXPECT_EQ(second.open(com(1)), OpenResult::Busy);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(first.isOpen());
    // The refused attempt must neither keep a descriptor of its own nor cost the first object its
    // port.
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 1);

    first.close();
    EXPECT_EQ(second.open(com(1)), OpenResult::Opened);
}

// The terminal's exclusive flag keeps out unprivileged openers that do not lock; a pseudo-
// terminal would keep it after the close while its master side is open.
TEST_F(SerialLinesTest, ExclusiveFlagIsHeldWhileOpenAndDroppedOnClose) {
    SerialLines lines(prefix());
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test program.
    const int whileOpen = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (whileOpen >= 0) {  // only a privileged process gets past the flag
        // Starts at the value that would fail the check, as its counterpart after the close does,
        // so that only a flag really read can pass.
        int exclusive = 0;
        ASSERT_EQ(ioctl(whileOpen, TIOCGEXCL, &exclusive), 0);
        EXPECT_NE(exclusive, 0);
        ::close(whileOpen);
    } else {
        // For an ordinary user the flag shows itself as this refusal, and it cannot be read
        // because there is no descriptor.
        EXPECT_EQ(errno, EBUSY);
    }
    lines.close();

    const int afterClose = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // For an ordinary user this open succeeds only if the flag was dropped, while the check below
    // shows the same to a privileged one.
    ASSERT_GE(afterClose, 0) << std::strerror(errno);
    int exclusive = 1;
    ASSERT_EQ(ioctl(afterClose, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(afterClose);
}

TEST_F(SerialLinesTest, ATakenPortCannotBeOpenedByAnotherProgram) {
    SerialLines lines(prefix());
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    const std::string path = prefix();

    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // The child inherits the parent's descriptor, but this object opens the device anew and is
        // judged by that attempt.
        SerialLines other(path);
        // _exit ends the child at once, without running the parent's exit handlers or going on
        // with the tests. Status 1 means that the port was opened, which is the failure.
        _exit(other.open(com(1)) == OpenResult::Opened ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other program opened the taken port";
}

TEST_F(SerialLinesTest, FailedOpenKeepsTheOldPortOpenAndWorking) {
    { std::ofstream(devicePath(3)) << "not a device\n"; }
    linkPort(4, "/dev/null");
    PortSettings settings = com(1);
    // A speed chosen for this port, by which the check further down can tell that its settings
    // were left alone.
    settings.baud = 1200;
    SerialLines lines(prefix());
    ASSERT_EQ(lines.open(settings), OpenResult::Opened);

    // A missing device, a regular file and a character device that is no terminal: three ways to
    // fail, and none may give up COM1 before its successor is open.
    for (const int portNumber : {2, 3, 4}) {
        EXPECT_NE(lines.open(com(portNumber)), OpenResult::Opened) << "COM" << portNumber;
        EXPECT_TRUE(lines.isOpen()) << "COM" << portNumber;
        EXPECT_EQ(descriptorsOn(pty_.slavePath()), 1) << "COM" << portNumber;
    }

    // Still the same port with its settings, and still held against other openers.
    termios mode{};
    // The master side reports the slave's settings, so they can be read without opening the held
    // port.
    ASSERT_EQ(tcgetattr(pty_.master(), &mode), 0);
    EXPECT_EQ(cfgetospeed(&mode), B1200);
    SerialLines other(prefix());
    EXPECT_NE(other.open(com(1)), OpenResult::Opened);
    lines.close();
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 0);
}

// Choosing the same port twice must not report it as taken by this very program.
TEST_F(SerialLinesTest, OpeningTheOpenPortAgainAppliesTheNewSettings) {
    SerialLines lines(prefix());
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    PortSettings settings = com(1);
    settings.baud = 1200;
    // The second choice must succeed although the port is held, because the holder is this same
    // object. One descriptor afterwards shows that no second opening was kept beside the first.
    EXPECT_EQ(lines.open(settings), OpenResult::Opened);
    EXPECT_TRUE(lines.isOpen());
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 1);
    termios mode{};
    ASSERT_EQ(tcgetattr(pty_.master(), &mode), 0);
    EXPECT_EQ(cfgetospeed(&mode), B1200);

    SerialLines other(prefix());
    EXPECT_NE(other.open(com(1)), OpenResult::Opened) << "still held against other openers";
    lines.close();
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 0);
    // The refusal a few lines above came from the hold alone: once the port is closed, the same
    // object opens it.
    EXPECT_EQ(other.open(com(1)), OpenResult::Opened);
}

// A port whose device went away while it was open: a pseudo-terminal's slave side is hung up
// for good when its master side closes, and its device is gone; a new pseudo-terminal gets
// another device, which the port's path (a link here, as a renamed or re-plugged device would
// be) may be made to name. Choosing the port again must give up the old descriptor and open
// whatever the path names now; an unchanged, working port is only given its new settings.
TEST_F(SerialLinesTest, ChoosingAPortAgainAfterItsDeviceHungUpOrWasReplacedOpensItAfresh) {
    struct Case {
        const char* name;
        bool closeOtherSide;  // the master side of the open port's pseudo-terminal closes
        bool relink;          // the port's path is made to name a new pseudo-terminal
        bool opens;
    };
    const Case cases[] = {
        {"hung up, then the path names a new device", true, true, true},
        {"hung up, and the device is gone", true, false, false},
        {"still working, but the path names a new device", false, true, true},
        {"unchanged and working", false, false, true},
    };
    for (const Case& c : cases) {
        // Held in an optional so that its master side can be closed at a chosen moment, while the
        // lines still have the slave open.
        std::optional<PseudoTerminal> before(std::in_place);
        ASSERT_TRUE(before->ok()) << c.name;
        const std::string oldSlave = before->slavePath();
        const std::string path = devicePath(2);
        // Clears the link left by the case before, since symlink fails on a name that exists. In
        // the first case there is nothing to remove.
        std::filesystem::remove(path);
        linkPort(2, oldSlave);
        const std::size_t descriptorsBefore = openDescriptorCount();

        SerialLines lines(prefix());
        ASSERT_EQ(lines.open(com(2)), OpenResult::Opened) << c.name;
        // Made while the first pseudo-terminal still exists, so it cannot be given the same device
        // name.
        PseudoTerminal after;
        ASSERT_TRUE(after.ok()) << c.name;
        if (c.closeOtherSide) {
            before.reset();
        }
        if (c.relink) {
            // The path changes under the open port. The lines still hold the old device and can
            // find the change only when they are told to open again.
            std::filesystem::remove(path);
            linkPort(2, after.slavePath());
        }

        PortSettings settings = com(2);
        settings.baud = 1200;
        EXPECT_EQ(lines.open(settings) == OpenResult::Opened, c.opens) << c.name;
        EXPECT_EQ(lines.isOpen(), c.opens) << c.name;
        // Only the last case, unchanged and working, keeps its descriptor on the old device. With
        // a new link or a device that is gone, it must be given up.
        EXPECT_EQ(descriptorsOn(oldSlave), c.relink || !c.opens ? 0 : 1) << c.name;
        if (c.opens) {
            // The old master is used only where nothing was relinked and the port opens, which is
            // the last case. There it was not closed, so the optional still holds it.
            const int nowOn = c.relink ? after.master() : before->master();
            EXPECT_EQ(descriptorsOn(c.relink ? after.slavePath() : oldSlave), 1) << c.name;
            termios mode{};
            ASSERT_EQ(tcgetattr(nowOn, &mode), 0) << c.name;
            EXPECT_EQ(cfgetospeed(&mode), B1200) << c.name;
            SerialLines other(prefix());
            EXPECT_NE(other.open(com(2)), OpenResult::Opened)
                << c.name << ": not held against other openers";
        }
        lines.close();
        // Does nothing in the cases that closed it already. Starting from n descriptors, the lines
        // and the new master make n + 2, and closing the lines and the old master leads back to n.
        before.reset();
        // The new pseudo-terminal's master in place of the old one's, and nothing else.
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << c.name;
    }
}

TEST_F(SerialLinesTest, OpeningAnotherPortClosesTheOldOne) {
    PseudoTerminal secondPty;
    ASSERT_TRUE(secondPty.ok());
    linkPort(2, secondPty.slavePath());

    SerialLines lines(prefix());
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    // No close comes in between: opening COM2 must itself release COM1 once the new port is open.
    ASSERT_EQ(lines.open(com(2)), OpenResult::Opened);
    EXPECT_TRUE(lines.isOpen());
    EXPECT_EQ(descriptorsOn(pty_.slavePath()), 0);
    EXPECT_EQ(descriptorsOn(secondPty.slavePath()), 1);

    // A second object can take COM1 only if its hold was dropped together with its descriptor.
    SerialLines other(prefix());
    EXPECT_EQ(other.open(com(1)), OpenResult::Opened) << "the old port is still held";
}

TEST_F(SerialLinesTest, DcdIsIdleWithNoPortAndWhenTheModemLinesCannotBeRead) {
    SerialLines lines(prefix());
    EXPECT_EQ(lines.dcd(), 1);

    // A pseudo-terminal has no modem lines to read.
    {
        const int slave = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        int status = 0;
        // Confirms what the test builds on: the request for the modem lines fails on this device,
        // so the 1 expected below cannot be a real reading.
        EXPECT_NE(ioctl(slave, TIOCMGET, &status), 0);
        ::close(slave);
    }
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    EXPECT_EQ(lines.dcd(), 1);
    lines.close();
    // Closing brings back the state without a port, again with the idle value.
    EXPECT_EQ(lines.dcd(), 1);
}

// A line whose other side went away reads idle as before, and says why; a pseudo-terminal's
// unreadable modem lines are no failure, and closing forgets it.
TEST_F(SerialLinesTest, ALineThatWentAwaySaysWhy) {
    std::optional<PseudoTerminal> other(std::in_place);
    ASSERT_TRUE(other->ok());
    linkPort(2, other->slavePath());
    SerialLines lines(prefix());
    EXPECT_EQ(lines.failure(), "") << "no port open";
    ASSERT_EQ(lines.open(com(2)), OpenResult::Opened);
    EXPECT_EQ(lines.dcd(), 1);
    EXPECT_EQ(lines.failure(), "") << "modem lines that cannot be read are no failure";
    other.reset();
    EXPECT_EQ(lines.dcd(), 1);
    EXPECT_EQ(lines.failure(), "Input/output error");
    EXPECT_EQ(lines.dcd(), 1);
    EXPECT_EQ(lines.failure(), "Input/output error");
    lines.close();
    EXPECT_EQ(lines.failure(), "");
}

TEST_F(SerialLinesTest, CloseAndOutputsWithNothingOpenAreHarmless) {
    const std::size_t descriptorsBefore = openDescriptorCount();
    SerialLines lines(prefix());
    lines.close();
    lines.close();
    // The outputs are set with no port, and must neither open one nor fail.
    lines.setTxd(true);
    lines.setRts(true);
    lines.setDtr(false);
    EXPECT_FALSE(lines.isOpen());
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);

    // A second close must not close whatever now has the number of the port's descriptor.
    ASSERT_EQ(lines.open(com(1)), OpenResult::Opened);
    lines.close();
    // A new descriptor gets the lowest free number, which is normally the one the port has just
    // released. If the lines still remembered that number, the next close would hit this file.
    const int unrelated = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(unrelated, 0);
    lines.close();
    lines.close();
    lines.setTxd(false);
    // F_GETFD only asks about the descriptor and gives -1 when the number is no longer open.
    EXPECT_NE(fcntl(unrelated, F_GETFD), -1) << "an unrelated descriptor was closed";
    ::close(unrelated);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// A pseudo-terminal keeps the speed, the stop bits, the kind of parity (PARODD, CMSPAR) and
// the modes, but always reports 8 data bits with parity disabled (PARENB off), whatever was
// set: the character size and whether parity is on can be seen only on a real UART.
TEST_F(SerialLinesTest, OpenAppliesTheSettingsInRawAndLocalMode) {
    struct Case {
        const char* name;
        std::int32_t baud;
        Parity parity;
        int dataBits;
        StopBits stopBits;
        // The termios constant for the rate, written out beside the number so that the expected
        // speed does not come from the code under test.
        speed_t speed;
        tcflag_t parityKind;  // PARODD and CMSPAR
        // termios has one flag for more than one stop bit, so both 1.5 and 2 stop bits expect it
        // set.
        bool cstopb;
    };
    // Mark and space parity share CMSPAR and differ in PARODD: mark expects both flags and space
    // CMSPAR alone. Odd parity is PARODD without CMSPAR, while even and none expect neither.
    const Case cases[] = {
        {"the program's 9600 8N1", 9600, Parity::None, 8, StopBits::One, B9600, 0, false},
        {"the short form's 1200 8N1", 1200, Parity::None, 8, StopBits::One, B1200, 0, false},
        {"even parity, 2 stop bits", 115200, Parity::Even, 7, StopBits::Two, B115200, 0, true},
        {"odd parity, 1.5 stop bits with 5 data bits", 300, Parity::Odd, 5, StopBits::OneAndHalf,
         B300, PARODD, true},
        {"mark parity", 230400, Parity::Mark, 6, StopBits::One, B230400, PARODD | CMSPAR, false},
        {"space parity", 50, Parity::Space, 8, StopBits::One, B50, CMSPAR, false},
    };
    for (const Case& c : cases) {
        // The terminal starts cooked, with every flag on that the settings might leave set.
        const int slave = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0) << c.name;
        termios cooked{};
        ASSERT_EQ(tcgetattr(slave, &cooked), 0);
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST;
        cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
        // Turns on what the first row must clear again, its parity kind, second stop bit and flow
        // control. Settings that were only added to the old flags would fail.
        cooked.c_cflag |= PARODD | CMSPAR | CSTOPB | CRTSCTS;
        // No row uses 4800 baud, so a speed left unchanged cannot pass for one that was applied.
        cfsetispeed(&cooked, B4800);
        cfsetospeed(&cooked, B4800);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);

        const PortSettings settings{1, c.baud, c.parity, c.dataBits, c.stopBits};
        SerialLines lines(prefix());
        ASSERT_EQ(lines.open(settings), OpenResult::Opened) << c.name;
        termios mode{};
        ASSERT_EQ(tcgetattr(slave, &mode), 0);
        EXPECT_EQ(cfgetospeed(&mode), c.speed) << c.name;
        EXPECT_EQ(cfgetispeed(&mode), c.speed) << c.name;
        EXPECT_EQ(mode.c_cflag & (PARODD | CMSPAR), c.parityKind) << c.name;
        EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.cstopb) << c.name;
        // With CLOCAL set the terminal ignores the carrier line.
        EXPECT_NE(mode.c_cflag & CLOCAL, 0u) << c.name << ": carrier obeyed";
        EXPECT_EQ(mode.c_cflag & CRTSCTS, 0u) << c.name << ": hardware flow control";
        // Line editing, echo, signals and extended input must all be off, so that characters are
        // handled as plain data.
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.name;
        EXPECT_EQ(mode.c_iflag & (ICRNL | IXON), 0u) << c.name;
        EXPECT_EQ(mode.c_oflag & OPOST, 0u) << c.name;
        lines.close();
        ::close(slave);
    }
}

// Covers the three ways in which descriptors come and go: open and close, failed opens, and
// switching from one port to another.
TEST_F(SerialLinesTest, NoDescriptorLeaksOverManyOpensAndFailures) {
    PseudoTerminal secondPty;
    ASSERT_TRUE(secondPty.ok());
    linkPort(2, secondPty.slavePath());
    { std::ofstream(devicePath(3)) << "not a device\n"; }
    linkPort(4, "/dev/null");
    const std::size_t descriptorsBefore = openDescriptorCount();

    // Repeated so often that even a leak on some of the rounds would show in the count.
    constexpr int kCycles = 1000;
    SerialLines lines(prefix());
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(lines.open(com(1)), OpenResult::Opened) << "cycle " << i;
        lines.setTxd(true);
        lines.setRts(true);
        lines.setDtr(true);
        lines.dcd();
        lines.close();
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "after open and close";

    // A second object keeps COM1 taken, so that the refusal of a busy port is repeated along with
    // the other failures.
    SerialLines holder(prefix());
    ASSERT_EQ(holder.open(com(1)), OpenResult::Opened);
    // 250 rounds of four failures make 1000 failed opens, each of which may get a different
    // distance before it gives up.
    for (int i = 0; i < kCycles / 4; ++i) {
        EXPECT_NE(lines.open(com(1)), OpenResult::Opened);  // taken
        EXPECT_NE(lines.open(com(3)), OpenResult::Opened);  // a regular file
        EXPECT_NE(lines.open(com(4)), OpenResult::Opened);  // not a terminal
        EXPECT_NE(lines.open(com(5)), OpenResult::Opened);  // missing
    }
    // The holder's own descriptor has to go before the count is compared with the start.
    holder.close();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "after failed opens";

    for (int i = 0; i < kCycles / 4; ++i) {
        // The remainder alternates between 0 and 1, so the rounds open COM1, COM2, COM1 and so on,
        // and the single close after the loop has one port left to release.
        ASSERT_EQ(lines.open(com(1 + i % 2)), OpenResult::Opened)
            << "cycle " << i;  // closes the other one
    }
    lines.close();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "after switching ports";
}

// The reasons as a user reads them on this platform.
TEST(SerialLinesWordsTest, EachReasonInItsOwnWords) {
    struct Case {
        OpenResult result;
        // The start of the text only. The advice about permissions goes on after these words, and
        // its ending is left open here.
        const char* words;
    };
    const Case cases[] = {
        {OpenResult::NotFound, "there is no device /dev/ttyS9"},
        {OpenResult::NotATerminal, "/dev/ttyS9 is not a serial port"},
        {OpenResult::Busy, "/dev/ttyS9 is taken by another program"},
        {OpenResult::NoPermission, "no permission to open /dev/ttyS9 (add yourself to its group"},
        {OpenResult::SettingsRefused, "/dev/ttyS9 refused the settings"},
    };
    for (const Case& c : cases) {
        // Position 0 means that the text begins with the expected words. The whole text is printed
        // when it does not.
        EXPECT_EQ(SerialLines::openFailureText(c.result, "/dev/ttyS9").rfind(c.words, 0), 0u)
            << SerialLines::openFailureText(c.result, "/dev/ttyS9");
    }
    // An empty path is what devicePath gives for a variable that leads to no device, so the
    // message must make sense without a name. It is compared in full.
    EXPECT_EQ(SerialLines::openFailureText(OpenResult::NotFound, ""), "no device");
    // Compares the characters and not the pointers, as the call gives a C string.
    EXPECT_STREQ(SerialLines::modemStatusCall(), "TIOCMGET");
}

}  // namespace
}  // namespace portlines
