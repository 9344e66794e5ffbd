// A pseudo-terminal behind a temporary "ttyS0" link; everything is removed again on exit.
#include "pty_device.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace bench {

PtyDevice::PtyDevice() {
    masterFd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (masterFd_ < 0 || grantpt(masterFd_) != 0 || unlockpt(masterFd_) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        return;
    }
    const char* slave = ptsname(masterFd_);
    if (slave == nullptr) {
        error_ = "pseudo-terminal: no slave name";
        return;
    }
    slavePath_ = slave;

    const std::string pattern =
        (std::filesystem::temp_directory_path() / "tarvik-bench-XXXXXX").string();
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) {
        error_ = std::string("temporary folder: ") + std::strerror(errno);
        return;
    }
    folder_ = folder.data();
    linkPath_ = devicePrefix() + "0";
    if (symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) {
        error_ = std::string("device link: ") + std::strerror(errno);
        linkPath_.clear();
        return;
    }
    ok_ = true;
}

PtyDevice::~PtyDevice() {
    if (!linkPath_.empty()) {
        unlink(linkPath_.c_str());
    }
    if (!folder_.empty()) {
        rmdir(folder_.c_str());
    }
    if (masterFd_ >= 0) {
        close(masterFd_);
    }
}

}  // namespace bench
