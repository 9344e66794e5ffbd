// SPDX-License-Identifier: MIT
// The kernel IR device on Linux: the LIRC interface's ioctls and reads on a descriptor.
#include <fcntl.h>
#include <grp.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <vector>

#include "capture/lirc.h"

namespace capture {

static_assert(kLircValueMask == LIRC_VALUE_MASK && kLircTypeMask == LIRC_MODE2_MASK);
static_assert(kLircSpaceWord == LIRC_MODE2_SPACE && kLircPulseWord == LIRC_MODE2_PULSE &&
              kLircFrequencyWord == LIRC_MODE2_FREQUENCY &&
              kLircTimeoutWord == LIRC_MODE2_TIMEOUT && kLircOverflowWord == LIRC_MODE2_OVERFLOW);
static_assert(kLircCanSendPulse == LIRC_CAN_SEND_PULSE && kLircCanSendMask == LIRC_CAN_SEND_MASK &&
              kLircCanRecMode2 == LIRC_CAN_REC_MODE2 &&
              kLircCanRecScancode == LIRC_CAN_REC_SCANCODE &&
              kLircCanMeasureCarrier == LIRC_CAN_MEASURE_CARRIER &&
              kLircCanSetRecTimeout == LIRC_CAN_SET_REC_TIMEOUT &&
              kLircCanGetRecResolution == LIRC_CAN_GET_REC_RESOLUTION &&
              kLircModeMode2 == LIRC_MODE_MODE2);
static_assert(kLircCanSetSendCarrier == LIRC_CAN_SET_SEND_CARRIER &&
              kLircCanSetSendDutyCycle == LIRC_CAN_SET_SEND_DUTY_CYCLE &&
              kLircCanSetTransmitterMask == LIRC_CAN_SET_TRANSMITTER_MASK &&
              kLircModePulse == LIRC_MODE_PULSE);

namespace {

constexpr int kUsPerMs = 1'000;

// The name of the group that owns the device node; empty when there is none to name.
std::string groupOf(const std::string& path) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        return {};
    }
    if (node.st_gid == 0) {
        return "root";  // known without the group database, which a static program may lack
    }
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(std::size_t{16} * 1024);
    if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::to_string(node.st_gid);
    }
    return found->gr_name;
}

class LinuxLircDevice final : public LircDevice {
public:
    LinuxLircDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~LinuxLircDevice() override { ::close(fd_); }
    LinuxLircDevice(const LinuxLircDevice&) = delete;
    LinuxLircDevice& operator=(const LinuxLircDevice&) = delete;

    int query(LircQuery what, std::uint32_t& value) override {
        unsigned long request = 0;
        switch (what) {
            case LircQuery::Features:
                request = LIRC_GET_FEATURES;
                break;
            case LircQuery::RecMode:
                request = LIRC_GET_REC_MODE;
                break;
            case LircQuery::RecResolution:
                request = LIRC_GET_REC_RESOLUTION;
                break;
            case LircQuery::RecTimeout:
                request = LIRC_GET_REC_TIMEOUT;
                break;
            case LircQuery::MinRecTimeout:
                request = LIRC_GET_MIN_TIMEOUT;
                break;
            case LircQuery::MaxRecTimeout:
                request = LIRC_GET_MAX_TIMEOUT;
                break;
        }
        __u32 answer = 0;
        if (::ioctl(fd_, request, &answer) != 0) {
            return errno;
        }
        value = answer;
        return 0;
    }

    int set(LircSetting what, std::uint32_t value) override {
        unsigned long request = 0;
        switch (what) {
            case LircSetting::RecMode:
                request = LIRC_SET_REC_MODE;
                break;
            case LircSetting::RecTimeout:
                request = LIRC_SET_REC_TIMEOUT;
                break;
            case LircSetting::RecTimeoutReports:
                request = LIRC_SET_REC_TIMEOUT_REPORTS;
                break;
        }
        __u32 argument = value;
        return ::ioctl(fd_, request, &argument) == 0 ? 0 : errno;
    }

    int readWords(std::span<std::uint32_t> words, std::size_t& count, int waitUs) override {
        count = 0;
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, (waitUs + kUsPerMs - 1) / kUsPerMs);
        if (polled < 0) {
            return errno == EINTR ? 0 : errno;
        }
        if (polled == 0) {
            return 0;
        }
        // A device that went away reports POLLHUP or POLLERR; the read says why.
        const ssize_t got = ::read(fd_, words.data(), words.size_bytes());
        if (got < 0) {
            return errno == EAGAIN || errno == EINTR ? 0 : errno;
        }
        if (got == 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) {
            return ENODEV;
        }
        count = static_cast<std::size_t>(got) / sizeof(std::uint32_t);
        return 0;
    }

    std::int64_t nowNs() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
    }

    const std::string& path() const override { return path_; }

private:
    static constexpr std::int64_t kNsPerSecond = 1'000'000'000;

    std::string path_;
    int fd_;
};

}  // namespace

std::unique_ptr<LircDevice> openLircDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        throw LircError(lircOpenFailure(path, error, groupOf(path)));
    }
    struct stat node {};
    if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode)) {
        ::close(fd);
        throw LircError(path + ": not a kernel IR (lirc) device: not a character device");
    }
    return std::make_unique<LinuxLircDevice>(path, fd);
}

bool kernelIrAvailable() {
    return true;
}

}  // namespace capture
