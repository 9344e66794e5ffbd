// SPDX-License-Identifier: MIT
// Serial lines on Linux: COMn is a terminal device opened exclusively and set raw, the
// output lines are driven by the break condition and the modem control bits, and DCD is
// read from the modem status.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "portlines/serial_lines.h"

namespace portlines {

namespace {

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
    if (tcsetattr(fd, TCSANOW, &mode) != 0) {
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

// Whether the open descriptor still is the working port that path names: a terminal that
// was hung up (its device went away, or a pseudo-terminal lost its other side) reports a
// hang-up and refuses its settings, and a path that now names another device was replaced.
bool stillWorking(int fd, const std::string& path) {
    pollfd hangUp{fd, 0, 0};  // POLLHUP is reported whatever is asked for
    if (poll(&hangUp, 1, 0) < 0 || (hangUp.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) {
        return false;
    }
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
           held.st_rdev == named.st_rdev && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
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
// a FIFO nor touch a file; whether that device is a terminal is checked once it is open.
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
    if (path.empty()) {
        return OpenResult::NotFound;
    }
    if (isOpen() && path == openPath_) {
        if (stillWorking(toFd(handle_), path)) {
            // This program holds the port's lock itself: a second open would be refused.
            return applySettings(toFd(handle_), settings) ? OpenResult::Opened
                                                          : OpenResult::SettingsRefused;
        }
        // Hung up or replaced: nothing can be done with the old descriptor, and its lock
        // would keep out the fresh open below.
        close();
    }
    // Not blocking on carrier, and never the controlling terminal of this program.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return openFailure(errno);
    }
    OpenResult result = takeExclusively(fd);
    if (result == OpenResult::Opened && !applySettings(fd, settings)) {
        result = OpenResult::SettingsRefused;
    }
    if (result != OpenResult::Opened) {
        ::close(fd);  // also drops the lock
        return result;
    }
    close();
    handle_ = fd;
    openPath_ = path;
    return OpenResult::Opened;
}

void SerialLines::close() {
    if (!isOpen()) {
        return;
    }
    const int fd = toFd(handle_);
    ioctl(fd, TIOCCBRK);
    // A pseudo-terminal keeps its exclusive flag while its other side stays open.
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    handle_ = kNoHandle;
    openPath_.clear();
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
        return 1;  // the idle line, so that every wait ends by its own limit
    }
    return (status & TIOCM_CAR) != 0 ? 1 : 0;
}

}  // namespace portlines
