// SPDX-License-Identifier: MIT
// The kernel IR transmitter on a descriptor: the ioctls and writes of the kernel's LIRC
// interface, here and nowhere else.
#include <fcntl.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "sending/lirc_output.h"

namespace sending {

namespace {

// The quiet between frames is slept in slices, so that a stop ends it soon.
constexpr std::uint32_t kWaitSliceUs = 10'000;
constexpr long kNsPerUs = 1'000;

class DescriptorTransmitter final : public LircTransmitter {
public:
    DescriptorTransmitter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~DescriptorTransmitter() override { ::close(fd_); }
    DescriptorTransmitter(const DescriptorTransmitter&) = delete;
    DescriptorTransmitter& operator=(const DescriptorTransmitter&) = delete;

    int features(std::uint32_t& value) override { return call(LIRC_GET_FEATURES, &value); }

    int set(LircSendSetting what, std::uint32_t value) override {
        switch (what) {
            case LircSendSetting::SendMode:
                return call(LIRC_SET_SEND_MODE, &value);
            case LircSendSetting::Carrier:
                return call(LIRC_SET_SEND_CARRIER, &value);
            case LircSendSetting::DutyCycle:
                return call(LIRC_SET_SEND_DUTY_CYCLE, &value);
        }
        return EINVAL;
    }

    int setTransmitters(std::uint32_t mask, std::uint32_t& transmitters) override {
        transmitters = 0;
        const int answer = ::ioctl(fd_, LIRC_SET_TRANSMITTER_MASK, &mask);
        if (answer < 0) {
            return errno;
        }
        transmitters = static_cast<std::uint32_t>(answer);
        return 0;
    }

    int write(std::span<const std::uint32_t> words) override {
        const std::size_t bytes = words.size_bytes();
        ssize_t written = -1;
        do {
            written = ::write(fd_, words.data(), bytes);
        } while (written < 0 && errno == EINTR);
        if (written < 0) {
            return errno;
        }
        return static_cast<std::size_t>(written) == bytes ? 0 : EIO;
    }

    void wait(std::uint32_t us, const std::atomic<bool>& stop) override {
        std::uint32_t left = us;
        while (left > 0 && !stop.load()) {
            const std::uint32_t slice = std::min(left, kWaitSliceUs);
            timespec pause{0, static_cast<long>(slice) * kNsPerUs};
            while (::nanosleep(&pause, &pause) != 0 && errno == EINTR && !stop.load()) {
            }
            left -= slice;
        }
    }

    const std::string& path() const override { return path_; }

private:
    int call(unsigned long request, std::uint32_t* value) {
        return ::ioctl(fd_, request, value) < 0 ? errno : 0;
    }

    int fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<LircTransmitter> openLircTransmitter(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw SendError(lircSendFailure(path, "opening it", errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        ::close(fd);
        throw SendError(path + " is not a kernel IR device (not a character device)");
    }
    return std::make_unique<DescriptorTransmitter>(fd, path);
}

}  // namespace sending
