// SPDX-License-Identifier: MIT
// Serial lines on Linux: COMn is a terminal device opened exclusively and set raw, the
// output lines are driven by the break condition and the modem control bits, and DCD is
// read from the modem status.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "portlines/serial_lines.h"

namespace portlines {

// The terminal settings a port had before this program set it up, given back on close.
struct SerialLines::SavedSettings {
    termios mode{};
};

namespace {

// Device numbers that tell what a terminal device is without opening it.
constexpr unsigned kLegacyPtyMasterMajor = 2;
constexpr unsigned kLegacyPtySlaveMajor = 3;
constexpr unsigned kPtySlaveFirstMajor = 136;  // Unix98 pseudo-terminal slaves: 136-143
constexpr unsigned kPtySlaveLastMajor = 143;

int toFd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

std::optional<speed_t> speedFor(std::int32_t baud) {
    switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return std::nullopt;
    }
}

tcflag_t characterSizeFlag(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t parityFlags(Parity parity) {
    switch (parity) {
        case Parity::Even:
            return PARENB;
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
        case Parity::None:
            break;
    }
    return 0;
}

// CSTOPB gives two stop bits, and one and a half with five data bits, as the UART does.
tcflag_t stopBitsFlag(StopBits stopBits) {
    return stopBits == StopBits::One ? 0 : CSTOPB;
}

// Sets a terminal's mode without ever stopping on SIGTTOU: a background program that changes
// a terminal's settings is stopped unless it blocks that signal (the controlling terminal is
// refused before it gets here; this is for any terminal the check could not tell).
bool setMode(int fd, const termios& mode) {
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    const bool set = tcsetattr(fd, TCSANOW, &mode) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return set;
}

// Raw mode with the port text's character format, and local mode, so that the carrier line
// is only read and never hangs the port up. Refuses a speed that the driver did not take.
bool applySettings(int fd, const PortSettings& settings) {
    const std::optional<speed_t> speed = speedFor(settings.baud);
    termios mode{};
    if (!speed || tcgetattr(fd, &mode) != 0) {
        return false;
    }
    cfmakeraw(&mode);
    if (cfsetispeed(&mode, *speed) != 0 || cfsetospeed(&mode, *speed) != 0) {
        return false;
    }
    mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    mode.c_cflag |= characterSizeFlag(settings.dataBits) | parityFlags(settings.parity) |
                    stopBitsFlag(settings.stopBits) | CLOCAL | CREAD;
    if (!setMode(fd, mode)) {
        return false;
    }
    // tcsetattr succeeds when the driver took any part of the settings.
    termios taken{};
    return tcgetattr(fd, &taken) == 0 && cfgetospeed(&taken) == *speed &&
           cfgetispeed(&taken) == *speed;
}

// A terminal device, not shared: flock keeps out every other opener that locks as well
// (root included), TIOCEXCL every other open of the device by an unprivileged program.
OpenResult takeExclusively(int fd) {
    if (isatty(fd) != 1) {
        return OpenResult::NotATerminal;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        return OpenResult::Busy;
    }
    return OpenResult::Opened;
}

// Why open(2) failed.
OpenResult openFailure(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenResult::NoPermission;
        case EBUSY:
            return OpenResult::Busy;  // another program holds the terminal's exclusive flag
        case EISDIR:
            return OpenResult::NotATerminal;
        default:
            return OpenResult::NotFound;
    }
}

// Whether the open descriptor still works: a terminal that was hung up (its device went away,
// or a pseudo-terminal lost its other side) reports a hang-up and refuses its settings.
bool stillWorking(int fd) {
    pollfd hangUp{fd, 0, 0};  // POLLHUP is reported whatever is asked for
    if (poll(&hangUp, 1, 0) < 0 || (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    termios mode{};
    return tcgetattr(fd, &mode) == 0;
}

// Whether path (still) leads to the device that the descriptor is open on.
bool namesDevice(const std::string& path, int fd) {
    struct stat held {};
    struct stat named {};
    return !path.empty() && fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_rdev == named.st_rdev && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The device number of this process's controlling terminal, from /proc/self/stat (field 7,
// after the command name in parentheses, which may itself hold blanks and parentheses).
std::optional<dev_t> controllingTerminal() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 512> block{};
    ssize_t got = 0;
    while ((got = ::read(fd, block.data(), block.size())) > 0) {
        text.append(block.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    // After the name: the state (one letter), then the parent, the process group, the session
    // and the terminal.
    const char* cursor = text.c_str() + nameEnd + 1;
    while (*cursor == ' ') {
        ++cursor;
    }
    if (*cursor == '\0') {
        return std::nullopt;
    }
    ++cursor;
    long terminal = 0;
    for (int field = 0; field < 4; ++field) {
        char* end = nullptr;
        terminal = std::strtol(cursor, &end, 10);
        if (end == cursor) {
            return std::nullopt;
        }
        cursor = end;
    }
    if (terminal == 0) {
        return std::nullopt;
    }
    const auto number = static_cast<unsigned long>(terminal);
    return makedev((number >> 8) & 0xfffU, (number & 0xffU) | ((number >> 12) & 0xfff00U));
}

// Whether the device is a terminal this program uses itself: its controlling terminal, or the
// terminal of one of its standard streams.
bool ownTerminal(dev_t device) {
    if (controllingTerminal() == device) {
        return true;
    }
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (isatty(fd) == 1 && fstat(fd, &stream) == 0 && S_ISCHR(stream.st_mode) &&
            stream.st_rdev == device) {
            return true;
        }
    }
    return false;
}

// Whether a character device is a serial line, told without opening it, since opening some
// devices acts (a pseudo-terminal master device makes a new pseudo-terminal): a pseudo-
// terminal slave by its major number, any other line by sysfs, where a serial line is a device
// of the class tty with hardware behind it. That leaves out /dev/tty, /dev/console, /dev/ptmx
// and the virtual consoles, which are of that class but have none, and pseudo-terminal masters.
bool serialLine(dev_t device) {
    const unsigned deviceMajor = major(device);
    if (deviceMajor == kLegacyPtyMasterMajor) {
        return false;
    }
    if (deviceMajor == kLegacyPtySlaveMajor ||
        (deviceMajor >= kPtySlaveFirstMajor && deviceMajor <= kPtySlaveLastMajor)) {
        return true;
    }
    const std::string entry =
        "/sys/dev/char/" + std::to_string(deviceMajor) + ":" + std::to_string(minor(device));
    char subsystem[PATH_MAX] = {};
    const ssize_t length =
        readlink((entry + "/subsystem").c_str(), subsystem, sizeof subsystem - 1);
    if (length <= 0) {
        return false;
    }
    const std::string link(subsystem, static_cast<std::size_t>(length));
    struct stat hardware {};
    return link.size() >= 4 && link.compare(link.size() - 4, 4, "/tty") == 0 &&
           ::stat((entry + "/device").c_str(), &hardware) == 0;
}

// Gives a terminal back as it was found: its settings, no break, and no exclusive flag.
// A hung-up descriptor refuses all of that; the flag, which would keep every unprivileged
// opener out for as long as the device lives (a pseudo-terminal's other side stays open), is
// then cleared on a fresh descriptor of the same device, which only a privileged program gets
// past the flag.
void release(int fd, const termios* saved) {
    ioctl(fd, TIOCCBRK);
    if (saved != nullptr) {
        setMode(fd, *saved);
    }
    if (ioctl(fd, TIOCNXCL) != 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int fresh = ::open(self.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat held {};
        struct stat reopened {};
        if (fresh >= 0) {
            if (fstat(fd, &held) == 0 && fstat(fresh, &reopened) == 0 &&
                held.st_rdev == reopened.st_rdev) {
                if (saved != nullptr) {
                    setMode(fresh, *saved);
                }
                ioctl(fresh, TIOCNXCL);
            }
            ::close(fresh);
        }
    }
    ::close(fd);  // also drops the lock
}

void setModemLine(int fd, int line, bool on) {
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

SerialLines::SerialLines(std::string devicePrefix) : devicePrefix_(std::move(devicePrefix)) {}

SerialLines::~SerialLines() {
    close();
}

std::string SerialLines::defaultDevicePrefix() {
    return "/dev/ttyS";
}

std::string SerialLines::environmentVariable(int portNumber) {
    return "TARVIK_COM" + std::to_string(portNumber);
}

// A path from the environment is taken only if it is absolute and leads (through any links,
// as /dev/serial/by-id/ has) to a character device, so that opening it can neither block on
// a FIFO nor touch a file; whether that device is a serial line is told before the open.
std::string SerialLines::devicePath(int portNumber) const {
    const char* named = std::getenv(environmentVariable(portNumber).c_str());
    if (named == nullptr) {
        return devicePrefix_ + std::to_string(portNumber - 1);
    }
    std::string path = named;
    struct stat target {};
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &target) != 0 ||
        !S_ISCHR(target.st_mode)) {
        return {};  // opens nothing
    }
    return path;
}

OpenResult SerialLines::open(const PortSettings& settings) {
    const std::string path = devicePath(settings.portNumber);
    // A hung-up descriptor is of no use on any path, and its lock would keep out a fresh open
    // of its device.
    if (isOpen() && !stillWorking(toFd(handle_))) {
        close();
    }
    if (isOpen() && (settings.portNumber == openPortNumber_ || path == openPath_)) {
        if (namesDevice(path, toFd(handle_))) {
            // This program holds the port's lock itself: a second open would be refused.
            return applySettings(toFd(handle_), settings) ? OpenResult::Opened
                                                          : OpenResult::SettingsRefused;
        }
        // The name no longer leads to the held device (it went away or was replaced): give it
        // up, so that its number is free when it comes back.
        close();
    }
    struct stat target {};
    if (path.empty() || ::stat(path.c_str(), &target) != 0) {
        return OpenResult::NotFound;
    }
    if (!S_ISCHR(target.st_mode)) {
        return OpenResult::NotATerminal;
    }
    if (!serialLine(target.st_rdev) || ownTerminal(target.st_rdev)) {
        return OpenResult::NotATerminal;
    }
    // Not blocking on carrier, and never the controlling terminal of this program.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return openFailure(errno);
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_rdev != target.st_rdev) {
        ::close(fd);  // replaced between the look and the open
        return OpenResult::NotFound;
    }
    const OpenResult taken = takeExclusively(fd);
    if (taken != OpenResult::Opened) {
        release(fd, nullptr);
        return taken;
    }
    auto saved = std::make_unique<SavedSettings>();
    if (tcgetattr(fd, &saved->mode) != 0 || !applySettings(fd, settings)) {
        release(fd, &saved->mode);
        return OpenResult::SettingsRefused;
    }
    close();
    handle_ = fd;
    openPath_ = path;
    openPortNumber_ = settings.portNumber;
    saved_ = std::move(saved);
    return OpenResult::Opened;
}

void SerialLines::close() {
    if (!isOpen()) {
        return;
    }
    release(toFd(handle_), saved_ ? &saved_->mode : nullptr);
    handle_ = kNoHandle;
    openPath_.clear();
    openPortNumber_ = 0;
    saved_.reset();
    failure_.clear();
}

void SerialLines::setTxd(bool on) {
    if (isOpen()) {
        ioctl(toFd(handle_), on ? TIOCSBRK : TIOCCBRK);
    }
}

void SerialLines::setRts(bool on) {
    if (isOpen()) {
        setModemLine(toFd(handle_), TIOCM_RTS, on);
    }
}

void SerialLines::setDtr(bool on) {
    if (isOpen()) {
        setModemLine(toFd(handle_), TIOCM_DTR, on);
    }
}

bool SerialLines::modemLinesReadable() const {
    int status = 0;
    return isOpen() && ioctl(toFd(handle_), TIOCMGET, &status) == 0;
}

std::int16_t SerialLines::dcd() {
    int status = 0;
    if (!isOpen() || ioctl(toFd(handle_), TIOCMGET, &status) != 0) {
        // A device without modem lines (a pseudo-terminal) answers ENOTTY or EINVAL from the
        // start; anything else is a line that stopped working: a hung-up terminal gives EIO.
        if (isOpen() && failure_.empty() && errno != ENOTTY && errno != EINVAL) {
            failure_ = std::strerror(errno);
        }
        return 1;  // the idle line, so that every wait ends by its own limit
    }
    return (status & TIOCM_CAR) != 0 ? 1 : 0;
}

}  // namespace portlines
